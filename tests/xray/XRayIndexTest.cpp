#include "ScriptedXRayTagger.h"
#include "xray/XRayIndex.h"

#include <gtest/gtest.h>

namespace {

constexpr auto person = NameType::personalName;
constexpr auto place = NameType::placeName;
constexpr auto organization = NameType::organizationName;

// name/type/introPage/pages/frequency
QString describedEntry(const XRayEntry& entry) {
  QStringList pages;
  for (int page : entry.allPages) pages.append(QString::number(page));
  return QStringLiteral("%1/%2/%3/[%4]/%5")
      .arg(entry.name, storedText(entry.entityType))
      .arg(entry.introPage)
      .arg(pages.join(u','))
      .arg(entry.frequency);
}

QStringList describedEntry(const QList<XRayEntry>& entries) {
  QStringList result;
  for (const XRayEntry& entry : entries) result.append(describedEntry(entry));
  return result;
}

const XRayEntry* entryNamed(const QList<XRayEntry>& entries, const QString& id) {
  for (const XRayEntry& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

}  // namespace

TEST(XRayIndexTest, JoinsWordsBrokenAcrossLinesAndCollapsesWhiteSpaceBeforeTagging) {
  const ScriptedXRayTagger tagger({{"Anna Weber", person}, {"Quellmoor", place}});
  const QList<XRayEntry> entries = XRayIndex::build(
      {QStringLiteral(
           "  Anna Weber founded an inter-\n  national guild of well-known\n\n printers\tin Quell-\n  moor.\n"),
       QStringLiteral("Anna Weber returned to Quellmoor.")},
      tagger);

  EXPECT_EQ(describedEntry(entries), (QStringList{"Anna Weber/person/1/[1,2]/2", "Quellmoor/place/1/[1,2]/2"}));
  for (const XRayEntry& entry : entries) {
    EXPECT_EQ(entry.introPassage,
              QStringLiteral("Anna Weber founded an international guild of well-known printers in Quellmoor."));
  }
}

TEST(XRayIndexTest, KeepsNamesOfTwoOrMorePagesCountingEachPageOnce) {
  const ScriptedXRayTagger tagger(
      {{"Ida Brenner", person}, {"Otto Lind", person}, {"Harlow Press", organization}, {"Lisbon", place}});
  const QStringList pages{
      QString(),
      QStringLiteral("The Harlow Press printed the first playbills of the season."),
      QStringLiteral("Ida Brenner joined the Harlow Press. Ida Brenner then sailed to Lisbon with the troupe."),
      QStringLiteral(" \n\t "),
      QStringLiteral("Otto Lind came alone, with a troupe of his own."),
      QStringLiteral("Nobody was named on this page at all."),
      QStringLiteral("Ida Brenner left the troupe in Lisbon the following spring."),
  };
  const QList<XRayEntry> entries = XRayIndex::build(pages, tagger);

  EXPECT_EQ(describedEntry(entries), (QStringList{"Harlow Press/organization/2/[2,3]/2", "Ida Brenner/person/3/[3,7]/2",
                                                  "Lisbon/place/3/[3,7]/2"}));
  EXPECT_EQ(entryNamed(entries, "ida brenner")->introPassage, QStringLiteral("Ida Brenner joined the Harlow Press."));
}

TEST(XRayIndexTest, AcceptsOnlyNamesThatPassEveryRule) {
  const QString fifty = u'A' + QString(49, u'b');
  const QString fiftyDecomposed = u'A' + QStringLiteral("e\u0301").repeated(49);  // 50 characters, 99 code units
  struct Case {
    QString name;
    std::optional<NameType> tag;
    bool accepted;
  };
  const Case cases[] = {
      {"Al", person, false},
      {"Ada", person, true},
      {QStringLiteral("Zoe\u0308"), person, true},
      {fifty, person, true},
      {fifty + u'b', person, false},
      {fiftyDecomposed, person, true},
      {fiftyDecomposed + u'b', person, false},
      {"Anna Maria Louisa Weber", person, true},
      {"Anna Maria Louisa Weber Hart", person, false},
      {"March", person, false},
      {"Monday", person, false},
      {"Chapter", organization, false},
      {"May", person, true},
      {"March Hare", person, true},
      {"NASA", organization, false},
      {"ROME", place, false},
      {"von Trapp", person, false},
      {"Quellmoor", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const ScriptedXRayTagger tagger({{c.name, c.tag}});
    const QList<XRayEntry> entries =
        XRayIndex::build({QStringLiteral("We heard that %1 was in town again.").arg(c.name),
                          QStringLiteral("Later %1 wrote a long letter home.").arg(c.name)},
                         tagger);
    EXPECT_EQ(entries.size(), c.accepted ? 1 : 0) << c.name.toStdString();
  }
}

TEST(XRayIndexTest, APageThatWritesANameInCapitalsDoesNotCount) {
  const ScriptedXRayTagger tagger({{"Paris", place}, {"PARIS", place}});
  const QList<XRayEntry> entries =
      XRayIndex::build({QStringLiteral("They reached Paris by night."), QStringLiteral("CHAPTER TWO: PARIS"),
                        QStringLiteral("Paris was cold that winter.")},
                       tagger);
  EXPECT_EQ(describedEntry(entries), (QStringList{"Paris/place/1/[1,3]/2"}));
}

TEST(XRayIndexTest, IntroPassageIsTheFirstLongEnoughSentenceNamingItElseThePageStart) {
  const QString filler =
      QStringLiteral("The rain fell on the fair for days and nobody came to the tents. ").repeated(4);
  const QString longSentence = QStringLiteral("Odo Vance ") + QString(390, u'x') + u'.';
  struct Case {
    QString page;
    QString passage;
  };
  const Case cases[] = {
      // "Odo Vance came." is too short to introduce him; the first long one naming him, in any case, does.
      {"Odo Vance came. It rained on the fair for days. Everyone cheered for ODO VANCE at last.",
       "Everyone cheered for ODO VANCE at last."},
      {"Odo Vance went home. It rained on the fair for days.", "Odo Vance went home."},  // 20 characters
      {"Odo Vance went out. It rained on the fair for days.", "Odo Vance went out. It rained on the fair for days."},
      {filler + "Ask Odo Vance.", filler.left(220)},
      {longSentence, longSentence.left(300)},
  };
  const ScriptedXRayTagger tagger({{"Odo Vance", person}});
  for (const Case& c : cases) {
    const QList<XRayEntry> entries = XRayIndex::build({c.page, QStringLiteral("Odo Vance again.")}, tagger);
    ASSERT_EQ(entries.size(), 1) << c.page.toStdString();
    EXPECT_EQ(entries[0].introPassage, c.passage);
  }
}

TEST(XRayIndexTest, NoPagesOrEmptyPagesGiveAnEmptyIndex) {
  const ScriptedXRayTagger tagger({{"Anna", person}});
  EXPECT_TRUE(XRayIndex::build({}, tagger).isEmpty());
  EXPECT_TRUE(XRayIndex::build({QString(), QStringLiteral(" \n\t ")}, tagger).isEmpty());
}

TEST(XRayEntryTest, FilterPrefersPrefixMatchesAndKeepsTheGivenOrder) {
  auto entry = [](const QString& name, int introPage) {
    return XRayEntry{name.toLower(), name, XRayEntityType::person, introPage, {}, {introPage, 9}, 2};
  };
  const QList<XRayEntry> annas{entry("Annette", 1), entry("Anna", 3), entry("Brian", 4)};
  const QList<XRayEntry> withNnamdi{entry("Annette", 1), entry("Anna", 3), entry("Nnamdi", 4)};
  auto names = [](const QList<XRayEntry>& entries) {
    QStringList result;
    for (const XRayEntry& e : entries) result.append(e.name);
    return result;
  };
  EXPECT_EQ(names(XRayEntry::filter(annas, " ann ")), (QStringList{"Annette", "Anna"}));
  EXPECT_EQ(names(XRayEntry::filter(annas, "ANN")), (QStringList{"Annette", "Anna"}));
  EXPECT_EQ(names(XRayEntry::filter(annas, "nna")), (QStringList{"Anna"}));
  EXPECT_EQ(names(XRayEntry::filter(withNnamdi, "nna")), (QStringList{"Nnamdi"}));
  EXPECT_EQ(names(XRayEntry::filter(annas, "zzz")), QStringList{});
  EXPECT_EQ(names(XRayEntry::filter(annas, "")), (QStringList{"Annette", "Anna", "Brian"}));
  EXPECT_EQ(names(XRayEntry::filter(annas, " \n\t")), (QStringList{"Annette", "Anna", "Brian"}));
}

// The pages are read twice: what one page spells out in full ("Amos Frost") lets the others find
// him by an ordinary word ("Frost"); a name that only ever names a thing after its bearer
// ("Newton's method") is no person of the document.
TEST(XRayIndexTest, TheDocumentsPeopleAreKnownByTheirShortNamesAndEponymsAreLeftOut) {
  const QList<XRayEntry> entries = XRayIndex::build(
      {QStringLiteral("Amos Frost said that he kept the old ledgers in the net loft behind the customs house."),
       QStringLiteral("Nobody argued with Frost, and the boat stayed in the harbour all winter."),
       QStringLiteral("In the spring the clerk went to see Frost about the mooring and the bill of sale."),
       QStringLiteral("The root is found with Newton's method, which converges quickly near the root."),
       QStringLiteral("Each step of Newton's method solves a linear system in the Jacobian matrix."),
       QStringLiteral("Use the Bessel function of the first kind for the radial part."),
       QStringLiteral("The order of the Bessel function must be real for these arguments.")},
      XRayLanguageTagger::shared());
  QStringList people;
  for (const XRayEntry& entry : entries) {
    if (entry.entityType == XRayEntityType::person) people << entry.name;
  }
  EXPECT_EQ(people, QStringList{"Frost"});
  const auto frost = std::ranges::find_if(entries, [](const XRayEntry& entry) { return entry.name == "Frost"; });
  ASSERT_NE(frost, entries.end());
  EXPECT_EQ(frost->allPages, (QList<int>{2, 3}));
}

// What the whole document shows of a name: a version after it makes a program of it on every page
// ("Monty Python" notwithstanding), someone named alone on two pages is that person on a third, and
// a name only ever before the noun of a thing named after its bearer is no person; a title before a
// name names that person elsewhere too.
TEST(XRayIndexTest, VersionsPeopleNamedAloneAndModifiersDecideAcrossPages) {
  const QList<XRayEntry> entries = XRayIndex::build(
      {QStringLiteral("The comedy of Monty Python was on the radio, and Python 2.0 shipped the same week."),
       QStringLiteral("The interpreter is small, and Python writes the bytes to the file quickly."),
       QStringLiteral("Nobody believed the story, but Python writes the log before it closes the file."),
       QStringLiteral("\"We shall see,\" said Harville, and he went out to the boat before the storm."),
       QStringLiteral("\"Not tonight,\" said Harville, who had seen the sky turning grey over the bay."),
       QStringLiteral("Poor Harville, sister! You know how much he wanted money after the war."),
       QStringLiteral("The scalar product uses a Montgomery ladder that runs in constant time."),
       QStringLiteral("Each curve of this kind has a Montgomery form and a faster Montgomery ladder.")},
      XRayLanguageTagger::shared());
  QStringList people;
  for (const XRayEntry& entry : entries) {
    if (entry.entityType == XRayEntityType::person) people << entry.name;
  }
  EXPECT_EQ(people, QStringList{"Harville"});
  const auto harville = std::ranges::find_if(entries, [](const XRayEntry& entry) { return entry.name == "Harville"; });
  ASSERT_NE(harville, entries.end());
  EXPECT_EQ(harville->allPages, (QList<int>{4, 5, 6}));

  // A title before one word names that person on the other pages too.
  const QList<XRayEntry> titled =
      XRayIndex::build({QStringLiteral("The note came from Mrs Penrose, who had written it in haste."),
                        QStringLiteral("Poor Penrose, sister! You know how much he wanted money after the war.")},
                       XRayLanguageTagger::shared());
  ASSERT_EQ(titled.size(), 1);
  EXPECT_EQ(titled.front().name, "Penrose");
  EXPECT_EQ(titled.front().entityType, XRayEntityType::person);
  EXPECT_EQ(titled.front().allPages, (QList<int>{1, 2}));

  // A word for someone after a name says who that is: no thing is named after them.
  const QList<XRayEntry> priest = XRayIndex::build(
      {QStringLiteral("And he gave him to wife Asenath the daughter of Potipherah priest of On, in the spring."),
       QStringLiteral("These are the sons which Asenath the daughter of Potipherah priest of On bare unto him.")},
      XRayLanguageTagger::shared());
  EXPECT_TRUE(std::ranges::any_of(priest, [](const XRayEntry& entry) {
    return entry.name == "Potipherah" && entry.entityType == XRayEntityType::person && entry.frequency == 2;
  }));

  // Without the version, the comedians' name makes someone of "Python".
  const QList<XRayEntry> comedy = XRayIndex::build(
      {QStringLiteral("The comedy of Monty Python was on the radio, and the same sketch ran all week."),
       QStringLiteral("The interpreter is small, and Python writes the bytes to the file quickly."),
       QStringLiteral("Nobody believed the story, but Python writes the log before it closes the file.")},
      XRayLanguageTagger::shared());
  EXPECT_TRUE(std::ranges::any_of(comedy, [](const XRayEntry& entry) {
    return entry.name == "Python" && entry.entityType == XRayEntityType::person;
  }));
}

// What the first reading shows of one word across the document: a word of the language named as
// someone on two pages and never written in lower case ("Simeon") is that person on every page, even
// opening a sentence, where one the document also writes as a word ("lot") is not; a word named as a
// place on two pages is that place on a third that says nothing of it.
TEST(XRayIndexTest, AWordOnlyEverANameIsOneOnEveryPage) {
  const QList<XRayEntry> entries =
      XRayIndex::build({QStringLiteral("1:1 And she called his name Simeon, and the child grew in the tent."),
                        QStringLiteral("1:2 And Reuben took Simeon his brother, and Lot his kinsman, to the field."),
                        QStringLiteral("1:3 The flocks of Simeon and of Lot were many, and the herdsmen were glad."),
                        QStringLiteral("1:4 Simeon is not here, and the men cast a lot for his coat by the gate."),
                        QStringLiteral("1:5 And she called his name Lot, for the lot fell upon him at the feast."),
                        QStringLiteral("1:6 And they came unto the land of Zemar, and rested there in the heat."),
                        QStringLiteral("1:7 And he built the city of Zemar in the plain by the great river."),
                        QStringLiteral("1:8 The people that dwelt there loved Zemar above all the lands about.")},
                       XRayLanguageTagger::shared());
  const XRayEntry* simeon = entryNamed(entries, QStringLiteral("simeon"));
  ASSERT_NE(simeon, nullptr);
  EXPECT_EQ(simeon->entityType, XRayEntityType::person);
  EXPECT_EQ(simeon->allPages, (QList<int>{1, 2, 3, 4}));
  const XRayEntry* lot = entryNamed(entries, QStringLiteral("lot"));
  ASSERT_NE(lot, nullptr);
  EXPECT_EQ(lot->allPages, (QList<int>{2, 5}));
  const XRayEntry* zemar = entryNamed(entries, QStringLiteral("zemar"));
  ASSERT_NE(zemar, nullptr);
  EXPECT_EQ(zemar->entityType, XRayEntityType::place);
  EXPECT_EQ(zemar->allPages, (QList<int>{6, 7, 8}));
}

// A word with a capital inside that the document shows acting as a site is an organization on every
// page; one it also writes as code stays code, whatever it is said to do.
TEST(XRayIndexTest, AFirmWithACapitalInsideIsToldFromCodeByTheWholeDocument) {
  const QList<XRayEntry> entries = XRayIndex::build(
      {QStringLiteral("In May the developers began using the tools made available by SourceForge for their code."),
       QStringLiteral("By moving the tree to SourceForge, it became possible to grant write access to more people."),
       QStringLiteral("The loop ends when the count provided by MaxIter is reached, whatever the tolerance says."),
       QStringLiteral("Call optimset (\"MaxIter\", 100) to change the limit of the loop, and MaxIter is kept.")},
      XRayLanguageTagger::shared());
  EXPECT_EQ(describedEntry(entries), QStringList{"SourceForge/organization/1/[1,2]/2"});
}

// A work cited by its authors' names ("Chambers & Hastie") is those people, no firm; a firm's name
// of two surnames nobody in the document bears stays one ("Wadsworth & Brooks").
TEST(XRayIndexTest, AuthorsJoinedByAnAmpersandAreNoFirm) {
  const QList<XRayEntry> entries = XRayIndex::build(
      {QStringLiteral("The language was designed by John M. Chambers and Trevor J. Hastie at the laboratory."),
       QStringLiteral("The models follow Chambers & Hastie (1992), printed by Wadsworth & Brooks in that year."),
       QStringLiteral("Later work by John M. Chambers and Trevor J. Hastie extended the models to smoothing."),
       QStringLiteral("See Chambers & Hastie (1992) again, whose second printing Wadsworth & Brooks made.")},
      XRayLanguageTagger::shared());
  QStringList organizations;
  for (const XRayEntry& entry : entries) {
    if (entry.entityType == XRayEntityType::organization) organizations << entry.name;
  }
  EXPECT_EQ(organizations, QStringList{"Wadsworth & Brooks"});
  EXPECT_TRUE(entryNamed(entries, "john m. chambers"));
}
