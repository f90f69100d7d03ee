/*
 * Follows a document's outline from raw page texts to a stored result. The first tests feed plain
 * strings to the inference and check which lines become headings, at which level and on which
 * page. The later ones ask for a whole document's outline, where the order is bookmarks, then the
 * cache, then inference, which writes its result to the cache. The cache tests share one folder
 * and keep their documents apart by key.
 */
#include "documents/DocumentStructureCache.h"
#include "documents/WebTextDriver.h"
#include "documents/text/HeadingInference.h"
#include "documents/text/PDFDriver.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
using Entries = QList<std::tuple<QString, int, int>>;

// Leaves out the section ids, which differ between an inferred outline and the same one read back
// from the cache.
Entries outlineEntries(const QList<Section>& sections) {
  Entries result;
  for (const Section& s : sections) result.append({s.title, s.pageIndex, s.level});
  return result;
}

// Distinct letters for each number, so generated titles do not repeat once digits are gone.
QString letters(int n) {
  // Counts in base 26 with "a" as zero: 0 gives "a", 25 gives "z", 26 gives "ba" and 999 gives
  // "bml". The loop tests at its end so that 0 still yields a letter.
  QString word;
  do {
    word.prepend(QChar(u'a' + n % 26));
    n /= 26;
  } while (n > 0);
  return word;
}

QString structureCacheFolder() { return QDir(TestEnvironment::cacheHome()).filePath("StructureTest"); }
}  // namespace

TEST(HeadingInference, LinesThatMakeHeadings) {
  // The cases come in near pairs around each limit. A number may have four parts but not five, and
  // its depth is the level. Capitals need more than one word and fewer than nine. The last two fix
  // the length: "4 " with 78 letters makes 80 characters and passes, while 81 does not.
  const struct {
    QString line;
    std::optional<int> level;
  } cases[] = {
      {"1 Introduction", 1},
      {"2.1 Methods", 2},
      {"2. Results", 1},
      {"3.2.1.4 Fine Print", 4},
      {"  4.1   Spaced Out  ", 2},
      {"1.2.3.4.5 Too Deep", std::nullopt},
      {"2.1 methods in lower case", std::nullopt},
      {"12 apples were counted", std::nullopt},
      {"Chapter 7", 1},
      {"APPENDIX B: Tables", 1},
      {"Section", 1},
      {"Partial results follow", std::nullopt},
      {"THE END", 1},
      {"ÜBER DIE MÖGLICHKEIT", 1},
      {"INTRODUCTION", std::nullopt},
      {"ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE", std::nullopt},
      {"NOT QUITE all capitals", std::nullopt},
      {"2.1 Methods, continued,", std::nullopt},
      {"3 The sentence ends here.", std::nullopt},
      {"4 " + QString(79, u'A'), std::nullopt},
      {"4 " + QString(78, u'A'), 1},
  };
  for (const auto& c : cases) {
    // The line stands between two body lines, so a heading is found by its own form and not by its
    // place on the page.
    const Entries found = outlineEntries(HeadingInference::inferSections({"body text\n" + c.line + "\nmore body"}));
    const Entries expected = c.level ? Entries{{c.line.simplified(), 0, *c.level}} : Entries{};
    EXPECT_EQ(found, expected) << c.line.toStdString();
  }
}

TEST(HeadingInference, RunningHeadsAreDroppedAndPagesGiveOneHeadingPerLevel) {
  QStringList pages;
  for (int i = 0; i < 10; ++i) {
    // The same head on every page, the foot with the page number: neither is a heading.
    pages.append(QStringLiteral("USER GUIDE FOR WIDGETS\nplain text on page %1\nPage %1 of 10").arg(i + 1));
  }
  // The second line is also level 1, and page 0 already has a heading of that level, so it is
  // dropped. "1.1 Scope" is level 2 and stays.
  pages[0] += "\n1 Introduction\n2 Not Here On The Same Page\n1.1 Scope";
  // "Chapter Two" comes first and takes level 1, so the line in capitals after it is left out.
  pages[3] += "\nChapter Two\nCHAPTER NOTES APPEAR\n2.1 Methods";
  pages[7] += "\nAPPENDIX A";
  // A numbered line on 4 of 10 pages also counts as running.
  for (const int i : {1, 2, 4, 5}) pages[i] += QStringLiteral("\n%1 Repeated Title").arg(i);

  EXPECT_EQ(outlineEntries(HeadingInference::inferSections(pages)), (Entries{{"1 Introduction", 0, 1},
                                                                             {"1.1 Scope", 0, 2},
                                                                             {"Chapter Two", 3, 1},
                                                                             {"2.1 Methods", 3, 2},
                                                                             {"APPENDIX A", 7, 1}}));
  // On a single page nothing can repeat, so nothing counts as a running head.
  EXPECT_EQ(outlineEntries(HeadingInference::inferSections({"USER GUIDE FOR WIDGETS"})),
            (Entries{{"USER GUIDE FOR WIDGETS", 0, 1}}));
  EXPECT_TRUE(HeadingInference::inferSections({}).isEmpty());
}

TEST(HeadingInference, StopsAtTheSectionLimit) {
  QStringList pages;
  // Each page offers two headings, 2200 in all. The titles differ in letters, since titles
  // differing only in digits would be taken for running heads.
  for (int i = 0; i < 1100; ++i) pages.append(QStringLiteral("1 Topic %1\n1.1 Detail %1").arg(letters(i)));
  const QList<Section> sections = HeadingInference::inferSections(pages);
  ASSERT_EQ(sections.size(), HeadingInference::maximumSections);
  // Index 999 is the thousandth page, and its second heading is the 2000th section, so the cut
  // keeps the earliest ones.
  EXPECT_EQ(sections.last().title, "1.1 Detail " + letters(999));
}

TEST(HeadingInference, PageHeadingIsTheLastSectionStartedByThePage) {
  const QList<Section> sections = {Section::make("Intro", 2, 1), Section::make("Scope", 2, 2),
                                   Section::make("Methods", 5, 1)};
  const struct {
    // Page 2 starts both "Intro" and "Scope", and the later one wins. Page 4 starts nothing and
    // still belongs to "Scope", page 0 lies before the first section, and a page past the end gets
    // the last.
    int page;
    std::optional<QString> heading;
  } cases[] = {{0, std::nullopt}, {2, "Scope"}, {4, "Scope"}, {5, "Methods"}, {99, "Methods"}};
  for (const auto& c : cases) EXPECT_EQ(HeadingInference::pageHeading(sections, c.page), c.heading) << c.page;
  EXPECT_EQ(HeadingInference::pageHeading({}, 3), std::nullopt);
}

TEST(HeadingInference, BookmarksWinOverInferenceAndCache) {
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{300, 400}, PdfFixtureWriter::Page{300, 400}};
  // The page text and the texts passed below would both give headings by inference, so the result
  // shows that the bookmarks took precedence.
  writer.pages[0].texts = {{40, 360, 12, "1 Introduction"}};
  writer.outline = {{"Start", 0, 1}, {"Later", 1, 2}};
  const QString path = QDir(TestEnvironment::home()).filePath("marked.pdf");
  writer.write(path);
  auto driver = PDFDriver::open(path);
  ASSERT_TRUE(driver);

  const QList<Section> outline =
      HeadingInference::outlineForDocument("marked", **driver, {"1 Introduction", "2 Methods"}, structureCacheFolder());
  EXPECT_EQ(outlineEntries(outline), (Entries{{"Start", 0, 1}, {"Later", 1, 2}}));
  // An outline taken from bookmarks is not written to the cache.
  EXPECT_FALSE(QFile::exists(DocumentStructureCache(structureCacheFolder()).filePath("marked")));
}

TEST(HeadingInference, InferredOutlineIsCachedPerPageCount) {
  const QStringList texts = {"1 Introduction\nbody", "body", "2.1 Methods\nbody"};
  const WebTextDriver driver({.title = "plain", .docType = "txt", .pages = texts});
  const DocumentStructureCache cache(structureCacheFolder());
  const Entries inferred = {{"1 Introduction", 0, 1}, {"2.1 Methods", 2, 2}};

  const QList<Section> first = HeadingInference::outlineForDocument("plain", driver, texts, structureCacheFolder());
  EXPECT_EQ(outlineEntries(first), inferred);
  const auto stored = cache.read("plain", 3);
  ASSERT_TRUE(stored);
  EXPECT_EQ(outlineEntries(*stored), inferred);
  // Sections read from the cache get ids of their own, so an id must not be used to match them
  // with the inferred ones.
  EXPECT_NE(stored->first().id, first.first().id);

  // The cache answers before inference: other texts of the same length give the cached outline.
  const QStringList changed = {"9 Something Else", "", ""};
  EXPECT_EQ(outlineEntries(HeadingInference::outlineForDocument("plain", driver, changed, structureCacheFolder())),
            inferred);

  const struct {
    const char* name;
    QByteArray contents;
  } spoiled[] = {
      {"another page count", R"({"version":1,"pageCount":4,"sections":[]})"},
      {"another version", R"({"version":2,"pageCount":3,"sections":[]})"},
      {"a section past the end", R"({"version":1,"pageCount":3,"sections":[{"title":"x","pageIndex":3,"level":1}]})"},
      {"damaged bytes", R"({"version":1,"pageCount":3,"sec)"},
  };
  // Each round overwrites the good entry left by the one before. In the third case page index 3 is
  // out of range, since three pages are numbered 0 to 2.
  for (const auto& c : spoiled) {
    QFile file(cache.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.contents);
    // Closed before reading, so that the bytes are on disk and not still in the file's buffer.
    file.close();
    EXPECT_EQ(cache.read("plain", 3), std::nullopt) << c.name;
    EXPECT_EQ(outlineEntries(HeadingInference::outlineForDocument("plain", driver, texts, structureCacheFolder())),
              inferred)
        << c.name;
    // Rewritten by the inference.
    ASSERT_TRUE(cache.read("plain", 3)) << c.name;
  }
  EXPECT_EQ(DocumentStructureCache().folder(),
            QDir(TestEnvironment::cacheHome()).filePath("Tarnwick/DocumentStructure"));
}
