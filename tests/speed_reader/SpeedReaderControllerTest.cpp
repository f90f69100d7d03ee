/*
 * Runs the real SpeedReaderController against real stores, a small PDF written on the spot and a
 * viewer with a fake web view. A start is given either page arguments or a piece of text; the
 * controller turns them into units, fills the SpeedReaderStore, reports through the StatusStore
 * and opens the reader through the UIStore. The tests check that whole path, and that a start
 * which fails on its document, arguments or words leaves the session before it untouched. Page
 * ranges put a marker between pages, while plain text gets none.
 */
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PDFDriver.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderStore.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/ViewerTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Arguments = SpeedReaderController::Arguments;

// Expected word for word in the status whenever the arguments of an open document cannot be
// parsed.
const QString usage = QStringLiteral("Usage: :speedreader [p|page|a|all|start-end] [--wpm N]");

QStringList controllerRaws(const QList<SpeedReadWord>& words) {
  QStringList result;
  for (const SpeedReadWord& word : words) result.append(word.raw);
  return result;
}

// Shows how units are numbered: a marker takes the index of the token after it, so equal
// neighbours in this list point to markers.
QList<int> sourceStarts(const QList<SpeedReadWord>& words) {
  QList<int> result;
  for (const SpeedReadWord& word : words) result.append(word.sourceStartIndex);
  return result;
}

}  // namespace

class SpeedReaderControllerTest : public ::testing::Test {
 protected:
  // The runtime holds plain pointers to the fixture's own stores, so a test can set a store before
  // a start and read it afterwards.
  SpeedReaderControllerTest() : controller(&viewport) {
    runtime.documents = &documents;
    runtime.speedReader = &speedReader;
    runtime.ui = &ui;
    runtime.status = &status;
  }
  // The web view is declared after the viewport and so is destroyed before it; detaching it first
  // leaves the viewport no pointer to a dead view.
  ~SpeedReaderControllerTest() override { viewport.setWebView(nullptr); }

  // Six pages; the third, fifth and sixth hold no text.
  void openDocument() {
    PdfFixtureWriter writer;
    for (const char* text : {"Alpha beta.", "The quick brown fox", "", "over the lazy dog.", "", ""}) {
      PdfFixtureWriter::Page page;
      // An empty string still appends a page, only without text, so the page numbers stay as
      // listed.
      if (*text) page.texts = {{72, 700, 14, QString::fromLatin1(text)}};
      writer.pages.append(page);
    }
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("six.pdf"));
    writer.write(path);
    auto driver = PDFDriver::open(path);
    // A failed assertion returns from this helper, which must be void for that reason; the calling
    // test still goes on.
    ASSERT_TRUE(driver) << driver.error().message.toStdString();
    documents.setDriver(*driver);
  }

  // The viewer shows the page of `page` of `count` (a web document's logical pages).
  void showPage(int page, int count) {
    viewport.setWebView(&web);
    viewport.setWebPageCount(count);
    // Both ends of the visible span lie in the middle of the page, away from its borders: page 2
    // of 6 gives 1.5 / 6 = 0.25.
    viewport.updateWebViewport((page - 0.5) / count, (page - 0.5) / count);
  }

  TestViewportController viewport;
  FakeWebView web;
  SpeedReaderController controller;
  DocumentStore documents;
  SpeedReaderStore speedReader;
  UIStore ui;
  StatusStore status;
  SpeedReaderRuntime runtime;
};

TEST_F(SpeedReaderControllerTest, ArgumentsNameOneRangeAndAnOptionalRate) {
  // Pages are clamped to 1 to 40 and put in order, so 55 becomes 40 and 12-9 becomes 9 to 12.
  // Rates are clamped to 120 to 900, but one that is no whole number or does not fit an integer is
  // refused. A rate needs a range beside it, though empty text alone means the current page.
  const QList<std::pair<QString, std::optional<Arguments>>> cases = {
      {"", Arguments{7, 7, 320}},
      {"  \n", Arguments{7, 7, 320}},
      {"all --wpm 1000", Arguments{1, 40, 900}},
      {"12-9 --wpm=250", Arguments{9, 12, 250}},
      {"--wpm 90 p", Arguments{7, 7, 120}},
      {"page   --wpm   +400", Arguments{7, 7, 400}},
      {"a", Arguments{1, 40, 320}},
      {"55", Arguments{40, 40, 320}},
      {"0", Arguments{1, 1, 320}},
      {"--wpm=--wpm=500 3", Arguments{3, 3, 500}},
      {"3 5", std::nullopt},
      {"p --wpm fast", std::nullopt},
      {"--wpm 400", std::nullopt},
      {"3 --wpm", std::nullopt},
      {"3 --wpm 4.5", std::nullopt},
      {"3 --wpm 99999999999999999999", std::nullopt},
      {"3 --wpm=", std::nullopt},
      {"--wpm=abc 3", std::nullopt},
      {"3\t5", std::nullopt},  // a tab separates nothing
      {"chapter", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // The document has 40 pages and the viewer stands on page 7, which is where the 7 in the
    // expected values comes from.
    EXPECT_EQ(SpeedReaderController::parseArguments(text, 40, 7), expected) << text.toStdString();
  }
}

TEST_F(SpeedReaderControllerTest, NoDocumentIsReportedBeforeTheArgumentsAreRead) {
  // A rate other than the default of 320 shows that a refused start does not touch it.
  speedReader.setWpm(500);
  for (const QString& arguments : {QString(), QStringLiteral("3 5")}) {
    controller.start(arguments, runtime);
    EXPECT_EQ(status.current(), "Open a document first");
  }
  EXPECT_TRUE(speedReader.words().isEmpty());
  EXPECT_EQ(speedReader.wpm(), 500);
  EXPECT_EQ(ui.activeModal(), std::nullopt);
}

TEST_F(SpeedReaderControllerTest, RangeWithAnEmptyPageKeepsItsMarkersAndCountsThem) {
  openDocument();
  // All three flags are on beforehand, to show that a start clears voice sync and leaves the other
  // two.
  speedReader.setVoiceSyncEnabled(true);
  speedReader.setAutoMode(true);
  speedReader.setContinuousEnabled(true);
  controller.start(QStringLiteral("2-4 --wpm 400"), runtime);

  // Page 3 is empty, so the markers before and after it stand side by side. The count reported is
  // 4 words + 2 markers + 4 words = 10.
  EXPECT_EQ(controllerRaws(speedReader.words()),
            QStringList({"The", "quick", "brown", "fox", "\u2022", "\u2022", "over", "the", "lazy", "dog."}));
  // Both markers carry 4, the index of "over". Markers use up no index, so the last word is 7
  // although ten units exist.
  EXPECT_EQ(sourceStarts(speedReader.words()), QList<int>({0, 1, 2, 3, 4, 4, 4, 5, 6, 7}));
  EXPECT_EQ(status.current(), "Speed reader ready (10 words)");
  ASSERT_FALSE(status.events().isEmpty());
  EXPECT_EQ(status.events().front().message, "Speed reader ready (10 words)");
  EXPECT_EQ(speedReader.wpm(), 400);
  EXPECT_EQ(speedReader.rangeLabel(), "p.2-4");
  EXPECT_EQ(speedReader.rangeStart(), 2);
  EXPECT_EQ(speedReader.rangeEnd(), 4);
  EXPECT_EQ(speedReader.sourceText(), "The quick brown fox\n\nover the lazy dog.");
  EXPECT_TRUE(speedReader.sourceIsPageRange());
  EXPECT_FALSE(speedReader.voiceSyncEnabled());
  EXPECT_TRUE(speedReader.autoMode()) << "the view's modes stay";
  EXPECT_TRUE(speedReader.continuousEnabled());
  EXPECT_EQ(ui.activeModal(), ActiveModal::speedReader);
}

TEST_F(SpeedReaderControllerTest, PagesWithoutWordsKeepThePreviousSession) {
  openDocument();
  controller.start(QStringLiteral("1"), runtime);
  // The first start opened the reader; clearing the modal makes it visible if a failed start opens
  // it again.
  ui.setActiveModal(std::nullopt);
  speedReader.setVoiceSyncEnabled(true);

  // A single empty page, and a range whose pages give markers only.
  for (const QString& arguments : {QStringLiteral("3"), QStringLiteral("5-6 --wpm 800")}) {
    controller.start(arguments, runtime);
    EXPECT_EQ(status.current(), "No words found in selected range") << arguments.toStdString();
    EXPECT_EQ(controllerRaws(speedReader.words()), QStringList({"Alpha", "beta."}));
    EXPECT_EQ(speedReader.rangeLabel(), "p.1");
    // The 800 from the second arguments must not reach the store: the rate is written only once
    // words have been found.
    EXPECT_EQ(speedReader.wpm(), 320);
    EXPECT_TRUE(speedReader.voiceSyncEnabled());
    EXPECT_EQ(ui.activeModal(), std::nullopt);
  }
  // A space does not make a range, so this fails on its form before the pages matter.
  controller.start(QStringLiteral("2 5"), runtime);
  EXPECT_EQ(status.current(), usage);
}

TEST_F(SpeedReaderControllerTest, TheCurrentPageIsTheViewersWithinThePageCount) {
  openDocument();
  showPage(2, 6);
  controller.start(QString(), runtime);
  EXPECT_EQ(speedReader.rangeLabel(), "p.2");
  EXPECT_EQ(controllerRaws(speedReader.words()), QStringList({"The", "quick", "brown", "fox"}));

  // The rate may stand before the page, and 90 is raised to 120.
  controller.start(QStringLiteral("--wpm 90 p"), runtime);
  EXPECT_EQ(speedReader.wpm(), 120);
  EXPECT_EQ(speedReader.rangeStart(), 2);

  // A viewer that stands beyond the document's pages reads its last page.
  showPage(9, 9);
  // The letter p stands for a whole range and cannot be one end of it.
  controller.start(QStringLiteral("1-p"), runtime);
  EXPECT_EQ(status.current(), usage);
  controller.start(QStringLiteral("page"), runtime);
  EXPECT_EQ(status.current(), "No words found in selected range") << "page 6 is empty";
}

TEST_F(SpeedReaderControllerTest, TextStartClampsTheRateAndNumbersItsTokensWithoutMarkers) {
  speedReader.setVoiceSyncEnabled(true);
  // The outer spaces go, while the form feed and line break inside stay in the source text. There
  // they merely separate tokens: unlike a page range, this gives no marker, and 1000 is lowered to
  // 900.
  controller.start(QStringLiteral("  end of one page\f\nstart of the next  "), QStringLiteral("from p.3"), 3, 1000,
                   runtime);
  EXPECT_EQ(status.current(), "Speed reader ready (8 words)");
  EXPECT_EQ(controllerRaws(speedReader.words()),
            QStringList({"end", "of", "one", "page", "start", "of", "the", "next"}));
  EXPECT_EQ(sourceStarts(speedReader.words()), QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(speedReader.wpm(), 900);
  EXPECT_EQ(speedReader.rangeLabel(), "from p.3");
  EXPECT_EQ(speedReader.rangeStart(), 3);
  EXPECT_EQ(speedReader.rangeEnd(), 3);
  EXPECT_EQ(speedReader.sourceText(), "end of one page\f\nstart of the next");
  EXPECT_FALSE(speedReader.sourceIsPageRange());
  EXPECT_FALSE(speedReader.voiceSyncEnabled());
  EXPECT_EQ(ui.activeModal(), ActiveModal::speedReader);

  // Without a page the range falls back to 1, and 50 is raised to 120.
  controller.start(QStringLiteral("Selection"), QStringLiteral("Selection"), std::nullopt, 50, runtime);
  EXPECT_EQ(speedReader.wpm(), 120);
  EXPECT_EQ(speedReader.rangeStart(), 1);
  EXPECT_EQ(speedReader.rangeEnd(), 1);

  // Blank text fails before anything is stored, so the label and the rate of 120 come from the
  // start before. The message speaks of a region, where page starts speak of a range.
  controller.start(QStringLiteral(" \n\t "), QStringLiteral("region p.2"), 2, 320, runtime);
  EXPECT_EQ(status.current(), "No words found in selected region");
  EXPECT_EQ(speedReader.rangeLabel(), "Selection");
  EXPECT_EQ(speedReader.wpm(), 120);
}

TEST_F(SpeedReaderControllerTest, StoreStartsIdleAndResetKeepsTheRate) {
  const SpeedReaderStore fresh;
  EXPECT_TRUE(fresh.words().isEmpty());
  EXPECT_EQ(fresh.wpm(), 320);
  EXPECT_EQ(fresh.rangeLabel(), "p.1");
  EXPECT_TRUE(fresh.sourceIsPageRange());
  EXPECT_FALSE(fresh.autoMode() || fresh.continuousEnabled() || fresh.voiceSyncEnabled());

  openDocument();
  // A rate of 500 tells keeping the rate apart from going back to the default.
  controller.start(QStringLiteral("2 --wpm 500"), runtime);
  speedReader.setAutoMode(true);
  speedReader.setContinuousEnabled(true);
  speedReader.setVoiceSyncEnabled(true);
  speedReader.reset();
  EXPECT_TRUE(speedReader.words().isEmpty());
  EXPECT_EQ(speedReader.wpm(), 500);
  EXPECT_EQ(speedReader.rangeLabel(), "p.1");
  EXPECT_TRUE(speedReader.sourceText().isEmpty());
  EXPECT_EQ(speedReader.rangeStart(), 1);
  EXPECT_EQ(speedReader.rangeEnd(), 1);
  EXPECT_TRUE(speedReader.sourceIsPageRange());
  EXPECT_FALSE(speedReader.autoMode() || speedReader.continuousEnabled() || speedReader.voiceSyncEnabled());
}

TEST_F(SpeedReaderControllerTest, ReadyCountOfTheOctaveManualHoldsTokensAndMarkers) {
  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  // The manual comes from the system, so a machine without it skips the test and does not fail.
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
  auto driver = PDFDriver::open(path);
  ASSERT_TRUE(driver) << driver.error().message.toStdString();
  documents.setDriver(*driver);

  qsizetype tokens = 0;
  // The driver counts pages from 0: indexes 9 to 11 are the pages 10 to 12 that the arguments
  // name.
  for (int index = 9; index <= 11; ++index) tokens += speedReadTokens((*driver)->text(index, index)).size();
  ASSERT_GT(tokens, 0);
  controller.start(QStringLiteral("10-12"), runtime);
  // Three pages have two borders, and the marker at each counts as a word in the message.
  EXPECT_EQ(status.current(), QStringLiteral("Speed reader ready (%1 words)").arg(tokens + 2));
  EXPECT_EQ(speedReader.words().size(), tokens + 2);
  // Source indexes count tokens alone, so the last one is below the number of tokens although two
  // more units exist.
  EXPECT_EQ(speedReader.words().back().sourceEndIndex, tokens - 1);
}
