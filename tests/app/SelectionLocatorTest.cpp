#include "app/AppState.h"
#include "documents/text/PDFDriver.h"
#include "support/TextPagesDriver.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using LocatedInPages = AppState::LocatedSelection;

std::optional<LocatedInPages> locateInPages(const QStringList& pages, const QString& selection, int currentPage,
                                            const std::optional<QString>& preceding = std::nullopt) {
  return AppState::locateSelectionInDocument(selection, currentPage, TextPagesDriver(pages, QStringLiteral("Pages")),
                                             preceding);
}

TEST(SelectionLocatorTest, TheBestPrecedingContextWinsThenTheNearerPageThenTheEarlierOccurrence) {
  const QStringList pages = {
      QStringLiteral("warm day, the red fox runs"),                         // 1
      QStringLiteral("cold night, the red fox runs home"),                   // 2
      QStringLiteral("nothing here"),                                        // 3
      QStringLiteral("warm day, the red fox runs. warm day, the red fox"),  // 4
      QStringLiteral("in the snow the red fox runs"),                        // 5
  };
  const struct {
    const char* name;
    int currentPage;
    std::optional<QString> preceding;
    std::optional<LocatedInPages> expected;
  } cases[] = {
      {"equal context: the current page over a farther one, its earlier occurrence", 4, QStringLiteral("warm day,"),
       LocatedInPages{4, "the red fox runs. warm day, the red fox"}},
      {"a better context on a farther page wins", 4, QStringLiteral("It was a cold night,"),
       LocatedInPages{2, "the red fox runs home"}},
      {"no preceding text: the nearest page", 2, std::nullopt, LocatedInPages{2, "the red fox runs home"}},
      {"equal distance: the lower page", 3, std::nullopt, LocatedInPages{2, "the red fox runs home"}},
      {"beyond the page count: the last page", 40, std::nullopt, LocatedInPages{5, "the red fox runs"}},
      {"before the first page: the first page", -3, std::nullopt, LocatedInPages{1, "the red fox runs"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(locateInPages(pages, QStringLiteral("  The RED fox\n"), row.currentPage, row.preceding), row.expected);
  }
}

TEST(SelectionLocatorTest, WordsAcrossOtherWhiteSpaceNeedThePatternPass) {
  const QStringList pages = {QStringLiteral("alpha beta"), QStringLiteral("one\ntwo  three"),
                             QStringLiteral("Café au lait"), QStringLiteral("a (b) [c]* d")};
  EXPECT_EQ(locateInPages(pages, QStringLiteral("two three"), 1), (LocatedInPages{2, "two  three"}));
  EXPECT_EQ(locateInPages(pages, QStringLiteral("ONE TWO"), 4), (LocatedInPages{2, "one\ntwo  three"}));
  // The words are literals, not pattern syntax.
  EXPECT_EQ(locateInPages(pages, QStringLiteral("(b)  [c]*"), 1), (LocatedInPages{4, "(b) [c]* d"}));
  EXPECT_EQ(locateInPages(pages, QStringLiteral("(b) .*"), 1), std::nullopt);
  // One word not found exactly is not looked for again.
  EXPECT_EQ(locateInPages(pages, QStringLiteral("gamma"), 1), std::nullopt);
  EXPECT_EQ(locateInPages(pages, QStringLiteral(" \n "), 1), std::nullopt);
  // Blind to case and accents.
  EXPECT_EQ(locateInPages(pages, QStringLiteral("CAFÉ"), 1), (LocatedInPages{3, "Café au lait"}));
  EXPECT_EQ(locateInPages(pages, QStringLiteral("cafe AU"), 1), (LocatedInPages{3, "Café au lait"}));
}

TEST(SelectionLocatorTest, ADocumentWithoutPagesCountsAsOneEmptyPage) {
  EXPECT_EQ(locateInPages({}, QStringLiteral("anything at all"), 7), std::nullopt);
  EXPECT_EQ(locateInPages({QStringLiteral("just one page")}, QStringLiteral("one page"), 0),
            (LocatedInPages{1, "one page"}));
}

TEST(SelectionLocatorTest, TrailingWordsAreComparedFromTheEndUpToTwenty) {
  QStringList twentyFive;
  for (int i = 0; i < 25; ++i) twentyFive << QStringLiteral("w%1").arg(i);
  const struct {
    std::optional<QString> preceding;
    QString text;
    int expected;
  } cases[] = {
      {std::nullopt, "anything", 0},
      {"", "anything", 0},
      {"The cat, SAT on", "a mat: the cat sat... on", 4},
      {"x one two", "y one two", 2},
      {"one two x", "one two y", 0},
      {"Grüße 42 mal", "grüsse 42 MAL", 2},  // lower case only: no folding of ß
      // A combining accent stays inside its word.
      {QString::fromUtf8("nai\u0308ve"), QString::fromUtf8("see nai\u0308ve"), 1},
      {"𝒜lpha beta", "x 𝒜lpha beta", 2},
      {twentyFive.join(' '), "start " + twentyFive.join(u','), 20},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text.toStdString());
    EXPECT_EQ(AppState::matchingTrailingWordCount(row.preceding, row.text), row.expected);
  }
}

// The long manual of the benchmarks, with its own page texts.
TEST(SelectionLocatorTest, OnTheManualTheContextPicksTheBodyPageOverTheTableOfContents) {
  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFile::exists(path)) GTEST_SKIP() << "octave-doc is not installed";
  const auto driver = PDFDriver::open(path);
  ASSERT_TRUE(driver) << driver.error().message.toStdString();
  // The heading of section 10.4 stands on page 200 and in the table of contents on page 6.
  const QString selection = QStringLiteral("The do-until Statement");
  const QString body = (*driver)->readableText(199, 199);
  const qsizetype at = body.indexOf(selection);
  ASSERT_GT(at, 0) << body.left(200).toStdString();
  ASSERT_TRUE((*driver)->readableText(5, 5).contains(selection));

  const auto withContext = AppState::locateSelectionInDocument(selection, 3, **driver, body.left(at));
  ASSERT_TRUE(withContext);
  EXPECT_EQ(withContext->page, 200);
  EXPECT_EQ(withContext->text, body.mid(at));
  const auto without = AppState::locateSelectionInDocument(selection, 3, **driver, std::nullopt);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->page, 6);
}

}  // namespace
