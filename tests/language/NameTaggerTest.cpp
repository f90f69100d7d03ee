/*
 * Checks which stretches of a text are taken for people, places and organizations, and which
 * capitalised words are left alone. The tests hand short texts to names() and compare the names,
 * their types and their order. Evidence comes from the words around a name, from WordNet when
 * there is one, from the rest of the same page, and from a KnownNames argument that carries what
 * other pages showed. The last two tests cover the static scans of a page for firms, code words
 * and versioned things, which need no tagger object.
 */
#include "platform/language/NameTagger.h"

#include <gtest/gtest.h>

namespace {

// The surname also stands alone here, and the city appears both by itself and inside the name of a
// university, so one text tests both distinctions.
const QString curieParagraph = QStringLiteral(
    "Marie Curie was a physicist and chemist who conducted pioneering research on radioactivity. Born in "
    "Warsaw, she moved to Paris in 1891 to continue her studies. She later became the first woman to teach at "
    "the University of Paris, where Curie's laboratory drew students from across Europe.");

// Leaves out the ranges, so a comparison covers text, type and order. A name mentioned twice is
// listed twice.
QStringList described(const QList<NamedSpan>& names) {
  QStringList result;
  for (const NamedSpan& name : names) result.append(name.text + u'/' + nameTypeName(name.type));
  return result;
}

}  // namespace

TEST(NameTaggerTest, FindsThePersonPlaceAndOrganizationOfARealParagraph) {
  const NameTagger tagger;
  const QList<NamedSpan> names = tagger.names(curieParagraph);
  // The longer "University of Paris" wins over the place inside it, and the possessive is cut off,
  // so "Curie's" gives "Curie". "Born" and "She" have their capitals from the start of the
  // sentence and are no names.
  EXPECT_EQ(described(names),
            (QStringList{"Marie Curie/PersonalName", "Warsaw/PlaceName", "Paris/PlaceName",
                         "University of Paris/OrganizationName", "Curie/PersonalName", "Europe/PlaceName"}));
  // The range must cut exactly the name out of the text, so that a caller can mark it there.
  for (const NamedSpan& name : names) EXPECT_EQ(name.range.in(curieParagraph), name.text);
}

TEST(NameTaggerTest, TitlesKindWordsAndSentenceStartsDecide) {
  const NameTagger tagger;
  struct Case {
    const char* text;
    QStringList names;
  };
  // A title is evidence for a person but not part of the name: "Dr. Okonkwo" gives "Okonkwo". A
  // kind word belongs to the name and sets its type, as River does for a place and Inc for an
  // organization. A comma before Inc stays in the name, the full stop after it does not. Evidence
  // also carries over to other mentions: "Quellmoor Project" makes the later "Quellmoor" an
  // organization, while in the "Zorvath smiled" row the same word has no evidence and is not
  // reported.
  const Case cases[] = {
      {"Yesterday the committee met in the hall.", {}},
      {"In January we met John Hartwell at the station.", {"John Hartwell/PersonalName"}},
      {"He consulted Dr. Okonkwo and Mrs Pemberton-Hale.", {"Okonkwo/PersonalName", "Pemberton-Hale/PersonalName"}},
      {"She works for Brightwater Widgets Inc in Leeds.",
       {"Brightwater Widgets Inc/OrganizationName", "Leeds/PlaceName"}},
      {"They camped beside the Kestrel River for a week.", {"Kestrel River/PlaceName"}},
      {"The French and the Americans signed; the DNA samples were lost.", {}},
      // A person needs evidence: a verb of speech or action after the name, a given name, a
      // surname no dictionary knows. A capitalised word without any is no name at all.
      {"Zorvath smiled. Later Zorvath left for Quellmoor.", {"Zorvath/PersonalName", "Zorvath/PersonalName"}},
      {"Use Emacs Speaks Statistics with Namespaces, Filepaths and Rhistory from Emacs.", {}},
      {"The function uses the Livermore Solver for equations, shown on a Debian Day each year.", {}},
      {"Later Wichert Akkerman led it; Bdale Garbee writes that Ian moved on.",
       {"Wichert Akkerman/PersonalName", "Bdale Garbee/PersonalName", "Ian/PersonalName"}},
      {"Section 5 covers Modified Source Versions in detail.", {}},
      {"Researchers at the Grenwald Institute of Technology met Ludwig van Beethoven.",
       {"Grenwald Institute of Technology/OrganizationName", "Ludwig van Beethoven/PersonalName"}},
      // Headings and page furniture that lose their line breaks run into the text around them.
      {"We read A Brief History of Warsaw twice.", {"Warsaw/PlaceName"}},
      {"Written by the Quellmoor Publicity Team This document may be copied.",
       {"Quellmoor Publicity Team/OrganizationName"}},
      {"The 9.x Releases Quellmoor 9 shipped. We met Brooks Atkinson and Nils Lohner there.",
       {"Brooks Atkinson/PersonalName", "Nils Lohner/PersonalName"}},
      {"Thanks to \u2022 Bill Mitchell Bill.Mitchell@pobox.com \u2022 Craig Small csmall@example.org",
       {"Bill Mitchell/PersonalName", "Craig Small/PersonalName"}},
      // Organization cues: a company form after a comma, a trailing "Project"; inner capitals name
      // a product or a conference, no group.
      {"She joined Brightwater Widgets, Inc. in Leeds.",
       {"Brightwater Widgets, Inc/OrganizationName", "Leeds/PlaceName"}},
      {"Zorvath founded the Quellmoor Project. Later Quellmoor grew, and the Project Leader spoke.",
       {"Zorvath/PersonalName", "Quellmoor Project/OrganizationName", "Quellmoor/OrganizationName"}},
      {"We met Steve McIntyre at DebConf and ported it to PowerPC.", {"Steve McIntyre/PersonalName"}},
  };
  for (const Case& c : cases) {
    // Rows with an empty list matter as much as the others: they fail as soon as a capital alone
    // is taken for a name.
    EXPECT_EQ(described(tagger.names(QString::fromUtf8(c.text))), c.names) << c.text;
  }
}

TEST(NameTaggerTest, TokensCarryNameTypesAndJoinNamesWhenAsked) {
  const NameTagger tagger;
  const QString text = QStringLiteral("She taught at the University of Paris in 1906.");

  QStringList joined;
  // The third option joins the tokens of a name into one. The result must keep the words outside
  // names as they were, in their order.
  for (const TaggedToken& token : tagger.tag(text, TagOptions{true, true, true})) {
    // A token outside a name has no type and is listed as its bare text.
    joined.append(token.text + (token.nameType ? u'/' + nameTypeName(*token.nameType) : QString()));
  }
  EXPECT_EQ(joined, (QStringList{"She", "taught", "at", "the", "University of Paris/OrganizationName", "in", "1906"}));

  QStringList separate;
  // Without joining, the words of a name stay apart, and each still carries the name's type.
  for (const TaggedToken& token : tagger.tag(text, TagOptions{true, true, false})) {
    if (token.nameType) separate.append(token.text);
  }
  // Even the small "of" has the type, because it lies inside the name. A caller can therefore put
  // the name together from neighbouring tokens.
  EXPECT_EQ(separate, (QStringList{"University", "of", "Paris"}));
}

TEST(NameTaggerTest, WorksFromCapitalsAndKindWordsWithoutWordNet) {
  // The null pointer takes WordNet away, so neither the city nor the given name can be looked up
  // there.
  const NameTagger tagger(nullptr);
  // "Later" has a capital too; without a dictionary it must still be seen as the opening of a
  // sentence.
  EXPECT_EQ(described(tagger.names(QStringLiteral("Later she joined the University of Paris with Pierre Curie."))),
            (QStringList{"University of Paris/OrganizationName", "Pierre Curie/PersonalName"}));
}

TEST(NameTaggerTest, NamesNeedOnlyTheKindsOfTokens) {
  const NameTagger tagger;
  // The texts mix numbers, number words, possessives, hyphens, quotes, brackets, abbreviations and
  // contractions, the places where two ways of splitting a text could most easily differ.
  const QString texts[] = {
      curieParagraph,
      QStringLiteral("In 1990 Seven Dwarfs met Twelve's crew and the 3rd Earl of Ross near Lake Geneva - "
                     "then \"Anna-Maria O'Neill\" (of Acme Corp.) wrote to Dr. Okonkwo."),
      QStringLiteral("Zorvath smiled. Later Zorvath left for Quellmoor; it isn't far from the Kestrel River."),
  };
  for (const QString& text : texts) {
    const QList<NamedSpan> fromSegments = tagger.names(text);
    // Two empty lists would be equal, so the comparison below proves something only if names were
    // found.
    EXPECT_FALSE(fromSegments.isEmpty());
    // Giving names() the fully tagged tokens must yield the same spans, ranges included, as
    // letting it work from the text alone. A change to how either way splits or classes tokens has
    // to keep them equal.
    EXPECT_EQ(fromSegments, tagger.names(text, tagger.lexicalTagger().tag(text))) << text.toStdString();
  }
}

// What keeps the words of references, instructions and things out of the people, and what lets a
// story's people be known by names that are words too.
TEST(NameTaggerTest, ReferencesThingsAndWordNamesAreToldApart) {
  const NameTagger tagger;
  struct Case {
    const char* text;
    QStringList names;
  };
  // The rows come in contrasts. "Will" before "owned" is someone, while "Will" before "you come"
  // opens a question. "Hope" is a person because she is the subject of "owes". "the Colonel"
  // stands for a man with no name given. In "In June Nadia Petrov" the month must not be drawn
  // into the name that follows it. Initials stay part of a name, but the single letter in
  // "integers in A." is no one.
  const Case cases[] = {
      // A cross-referenced section title, a cross-reference word, a label and an instruction.
      {"It is also the transpose operator (see Section 8.3 [Arithmetic Ops], page 161) here.", {}},
      {"The generator is long-lived (See M. Matsumoto and T. Nishimura, 1998).",
       {"M. Matsumoto/PersonalName", "T. Nishimura/PersonalName"}},
      {"Return the complement of integers in A. See also the other functions.", {}},
      {"Copies are allowed under the terms of the GNU General Public License in Appendix G of it.", {}},
      {"Fields in the structure are: name, size and class.", {}},
      {"The Debian Installer team released it with support for GNU Mach.", {}},
      {"Numbers: Inf Inf Inf follow the values.", {}},
      // A vocative, a title standing for the one who holds it, speech tags and given names that
      // are ordinary words.
      {"\"O Anna, be careful,\" said the old priest.", {"Anna/PersonalName"}},
      {"She told them that the Colonel had taken to walking on the wall.", {"Colonel/PersonalName"}},
      {"\"Then Hope owes you a shilling,\" said Anna.", {"Hope/PersonalName", "Anna/PersonalName"}},
      {"Will owned the cannery. Will you come with me?", {"Will/PersonalName"}},
      {"\"It's healing,\" replied Frost Halloran quietly.", {"Frost Halloran/PersonalName"}},
      {"In June Nadia Petrov declared her fit for sea.", {"Nadia Petrov/PersonalName"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(described(tagger.names(QString::fromUtf8(c.text))), c.names) << c.text;
  }

  // What the rest of the document says of its people: "Frost" alone, an ordinary word, names the
  // Amos Frost it knows; two first names of two people side by side are those two.
  const KnownNames known{{"Amos", "Frost", "Anna", "Lindqvist", "Jakob", "Brenner"}, {"Amos", "Anna", "Jakob"}};
  const QString frost = QStringLiteral("Nobody argued with Frost, not even the harbour master.");
  // Without that knowledge the page has too little to go on, so the next line shows that the sets
  // alone make the difference.
  EXPECT_EQ(described(tagger.names(frost)), QStringList{});
  EXPECT_EQ(described(tagger.names(frost, known)), QStringList{"Frost/PersonalName"});
  // A given name followed by a capitalised word would normally be one person. "Jakob" is in the
  // set of given names too, so "Anna Jakob" is split in two. "Soren" is in neither set and must be
  // found from the sentence.
  EXPECT_EQ(described(tagger.names(QStringLiteral("On the quay they said Anna Jakob and Soren in one breath."), known)),
            (QStringList{"Anna/PersonalName", "Jakob/PersonalName", "Soren/PersonalName"}));
}

// What the tagger reads as a name in old books, novels, manuals and release notes, one rule a case.
TEST(NameTaggerTest, EachRuleOfOldBooksNovelsAndManualsHoldsOnItsCase) {
  // One tagger serves the whole table. Evidence is gathered within one text and must not leak into
  // the next: "Lot" is no name in the row where Abram speaks to him, but is one in the last row.
  const NameTagger tagger;
  struct Case {
    // Printed on failure, so that a broken rule is named and not just the text that shows it.
    const char* rule;
    const char* text;
    // One entry for each mention, in text order. "Abram" is listed three times in the second row
    // because each of the three mentions has to be found.
    QStringList names;
  };
  // Some rules read only the nearest words, others the whole page. "land of Goshen" makes a place
  // of both mentions of Goshen. "Lot went" makes a name of "Lot" in "herdmen of Lot" too, but not
  // of "the Lot fell", where the article marks an ordinary word. Kind words decide between types:
  // "name of that place Penuel" gives a place, "his name was called Pharez" a person. A rule for
  // one row can easily take in the text of another, so the table has to pass as a whole.
  const Case cases[] = {
      {"a capital after a colon or opening speech after a verb of saying opens a sentence",
       "And the servant said, Behold Rebekah cometh: Therefore Laban ran out unto the well.",
       {"Rebekah/PersonalName", "Laban/PersonalName"}},
      {"older English pronouns and prepositions are no names, and the subject of \"went\" is someone",
       "And he said unto Abram, Thou shalt be blessed: Unto Abram and his seed shall it be given. Therefore Abram "
       "went forth.",
       {"Abram/PersonalName", "Abram/PersonalName", "Abram/PersonalName"}},
      {"older English adverbs and conjunctions open sentences as words",
       "Wherefore Abram said unto Lot, Let there be no strife between me and thee.",
       {"Abram/PersonalName"}},
      {"after a preposition a name is not what the verb after it is said of",
       "And the king of Sodom said unto them, Give me the persons.",
       {"Sodom/PlaceName"}},
      {"WordNet's people give the given names", "They walked to the gate with Louisa.", {"Louisa/PersonalName"}},
      {"a title alone stands for its holder",
       "And Pharaoh said unto Joseph, I have dreamed a dream.",
       {"Pharaoh/PersonalName", "Joseph/PersonalName"}},
      {"a title alone after a preposition too", "The steward brought the cup unto Pharaoh.", {"Pharaoh/PersonalName"}},
      {"a title after an article is a word", "He served as a Captain for years.", {}},
      {"two given names side by side before a possessive are two people",
       "He gave the ring to Mary John's sister.",
       {"Mary/PersonalName", "John/PersonalName"}},
      {"code, options and values are no organizations or places",
       "Set \"MaxIter\" to 100 and TolFun to 1e-6 for each NxN matrix; a NaN marks a gap.",
       {}},
      {"a place after \"at\", and an ordinary word WordNet knows as a place after \"to\"",
       "The lawyer stayed at Taunton, then drove on to Bath.",
       {"Taunton/PlaceName", "Bath/PlaceName"}},
      {"a house or a cottage ends a place's name",
       "She was set down at Uppercross Cottage and walked to the Great House.",
       {"Uppercross Cottage/PlaceName", "Great House/PlaceName"}},
      {"initials run together lead a name",
       "The article is by A.M. Kuchling and Moshe Zadka.",
       {"A.M. Kuchling/PersonalName", "Moshe Zadka/PersonalName"}},
      {"the one a work is by is a person",
       "The module was written by Barry Warsaw. (Contributed by Skip Montanaro.)",
       {"Barry Warsaw/PersonalName", "Skip Montanaro/PersonalName"}},
      {"a given name and a surname are a person, whatever the surname names",
       "On July 18th Steve Greenland died.",
       {"Steve Greenland/PersonalName"}},
      {"a name joined to a person's by \"and\" is a person's",
       "She rode in the back seat with Henrietta and Louisa.",
       {"Henrietta/PersonalName", "Louisa/PersonalName"}},
      {"two words opening a sentence before a verb of action are a name",
       "May 2013: Ray Dassen died.",
       {"Ray Dassen/PersonalName"}},
      {"someone's name and the place after \"of\" are two names",
       "They sent for Louisa of Uppercross and Anne.",
       {"Louisa/PersonalName", "Anne/PersonalName"}},
      {"a verse number opens a sentence whatever mark ended the verse before it",
       "24:40 And he said unto me, Thou shalt take a wife for my son: 24:41 Then shalt thou be clear from this "
       "oath. 24:50 Then Laban and Bethuel answered and said, The thing proceedeth from the LORD.",
       {"Laban/PersonalName", "Bethuel/PersonalName"}},
      {"kin beside a word makes someone of it, and so does the daughter or son it is of",
       "And Ozni took Zimri his brother, and Milcah the daughter of Haran.",
       {"Ozni/PersonalName", "Zimri/PersonalName", "Milcah/PersonalName", "Haran/PersonalName"}},
      {"a name given and a birth make someone",
       "And she bare Enoch, and called his name Irad; and her "
       "handmaid, whose name was Zillah, wept.",
       {"Enoch/PersonalName", "Irad/PersonalName", "Zillah/PersonalName"}},
      {"kin beside an ordinary noun makes a name of it",
       "They brought Gad his brother to the well.",
       {"Gad/PersonalName"}},
      {"what follows a speech to someone opens a sentence, and a verb is never someone's kin",
       "And Sarai said unto Abram, Behold, thy maid is in thy hand.",
       {"Sarai/PersonalName"}},
      {"a name given to a place makes a place, to someone a person, and kin with \"was\" someone",
       "And he called the name of that place Penuel: and the name of the city was called Zophar; therefore his "
       "name was called Pharez, and Lotan's sister was Timna.",
       {"Penuel/PlaceName", "Zophar/PlaceName", "Pharez/PersonalName", "Lotan/PersonalName", "Timna/PersonalName"}},
      {"a word called by its name is named, no one",
       "Virtually everyone thinks that the name Octave has something to do with music, but the file name Setup "
       "is long.",
       {}},
      {"a name in a list with a person's is a person's",
       "And Ozni begat Zimri, Hepher, and Jalon.",
       {"Ozni/PersonalName", "Zimri/PersonalName", "Hepher/PersonalName", "Jalon/PersonalName"}},
      {"those a list says are someone's kin are someone, opening a sentence or not",
       "46:9 And the sons of Reuben; Hanoch, and Phallu, and Hezron. And Uzal, and Jobab: all these were the sons "
       "of Joktan.",
       {"Reuben/PersonalName", "Hanoch/PersonalName", "Phallu/PersonalName", "Hezron/PersonalName", "Uzal/PersonalName",
        "Jobab/PersonalName", "Joktan/PersonalName"}},
      {"a word for someone beside a name makes someone of it",
       "And they sold him unto Potiphar, an officer of the guard, and Ephron the Hittite bought the field.",
       {"Potiphar/PersonalName", "Ephron/PersonalName"}},
      {"the land of a word makes a place of it on the whole page",
       "And they came unto the land of Goshen, and Goshen was fair.",
       {"Goshen/PlaceName", "Goshen/PlaceName"}},
      {"an ordinary word as the subject of a verb of action is a name on the whole page",
       "Abram went up, and Lot went with him; so the herdmen of Lot strove, and the Lot fell to him.",
       {"Abram/PersonalName", "Lot/PersonalName", "Lot/PersonalName"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(described(tagger.names(QString::fromUtf8(c.text))), c.names) << c.rule << ": " << c.text;
  }

  // What the rest of the document shows: "Monty Python" makes "Python" someone, unless a version
  // after it elsewhere shows a program; someone named by one word on other pages.
  const QString python = QStringLiteral("The interpreter is small, and Python writes the bytes to the file.");
  // The four sets are, in order, words from people's names, given names, people known by one word
  // alone, and words seen with a version number.
  const KnownNames monty{{"Monty", "Python"}, {"Monty"}, {}, {}};
  // The word is only a surname in the sets, yet that and "writes" after it are enough to make it a
  // person here.
  EXPECT_EQ(described(tagger.names(python, monty)), QStringList{"Python/PersonalName"});
  // The same sets with the word in the last one as well: having been seen with a version outweighs
  // being part of someone's name, so nothing is reported.
  EXPECT_EQ(described(tagger.names(python, KnownNames{{"Monty", "Python"}, {"Monty"}, {}, {"Python"}})), QStringList{});
  const QString harville = QStringLiteral("Poor Harville, sister! You know how much he wanted money.");
  // The page alone gives no name, so the result on the next line rests on the third set.
  EXPECT_EQ(described(tagger.names(harville)), QStringList{});
  // Only the third set is filled. Being known elsewhere by one word is enough, without a full name
  // or a given name.
  EXPECT_EQ(described(tagger.names(harville, KnownNames{{}, {}, {"Harville"}, {}})),
            QStringList{"Harville/PersonalName"});
  // What the page says of a word wins over whom the document names by it: "the land of Seir".
  EXPECT_EQ(described(tagger.names(QStringLiteral("They came unto the land of Seir, and dwelt in mount Seir."),
                                   KnownNames{{}, {}, {"Seir"}, {}})),
            (QStringList{"Seir/PlaceName", "Seir/PlaceName"}));
}

// What a page shows of a word with a capital inside: acting as a firm ("made available by", "sends")
// or written as code (quoted, before "=", after a dot); a possessive or a stop is prose.
TEST(NameTaggerTest, FirmsAndCodeAreToldByHowAPageWritesThem) {
  // "by" alone is not enough: the words after "stopped by" and "specified by" are left out, while
  // the one after "made available by" counts. Being the subject of "sends" is the other sign
  // accepted here.
  EXPECT_EQ(NameTagger::actingFirmsIn(QStringLiteral(
                "The tools made available by SourceForge, and GitHub sends mail; stopped by OutputFcn, specified by "
                "TolFun, and the MaxIter value.")),
            (QSet<QString>{"SourceForge", "GitHub"}));
  // One word for each sign: "TolFun" stands in quotes, "FaceColor" after a dot and "MaxIter"
  // before an equals sign. The dot must come before the word; the full stop that ends the last
  // sentence follows its word and makes no code of it. The possessive is written with a curly
  // apostrophe, which must be recognised as well.
  EXPECT_EQ(NameTagger::codeWordsIn(QStringLiteral(
                "Call optimset (\"TolFun\", 1e-8); set h.FaceColor and MaxIter=5. SourceForge\u2019s services moved to "
                "SourceForge.")),
            (QSet<QString>{"TolFun", "FaceColor", "MaxIter"}));
}

TEST(NameTaggerTest, ThingsAreNamesBeforeAVersion) {
  // A number after a capitalised word is not enough. "3:16" is a chapter and verse, "1973" reads
  // as a year and "1-3" as a range, while "2.0" and a plain "9" count as versions.
  const QSet<QString> things = NameTagger::thingsNamedIn(QStringLiteral(
      "Python 2.0 and Debian 9 shipped, but John 3:16, Knuth 1973, Mark 1-3 and \"Anne\" name no things."));
  // This is the kind of word that the last set of KnownNames holds, where it keeps a thing from
  // being reported as a person.
  EXPECT_EQ(things, (QSet<QString>{"Python", "Debian"}));
}
