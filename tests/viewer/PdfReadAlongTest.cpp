#include "ViewerTestSupport.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/PDFNoteService.h"
#include "support/ManualClockFixture.h"
#include "viewer/PdfTextRanges.h"

#include <QVariantMap>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Page 1: two words of very different length; page 2: a sentence broken over two lines; page 3:
// five short words; page 4: a line at the top and one near the bottom; page 5: one word.
QString readAlongPdf() {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page weights;
  weights.texts = {{72, 700, 14, QStringLiteral("in internationalization")}};
  PdfFixtureWriter::Page broken;
  broken.texts = {{72, 700, 14, QStringLiteral("The quick brown")}, {72, 680, 14, QStringLiteral("fox jumps over")}};
  PdfFixtureWriter::Page five;
  five.texts = {{72, 700, 14, QStringLiteral("aa bb cc dd ee")}};
  PdfFixtureWriter::Page far;
  far.texts = {{72, 740, 14, QStringLiteral("top")}, {72, 60, 14, QStringLiteral("bottom")}};
  PdfFixtureWriter::Page after;
  after.texts = {{72, 700, 14, QStringLiteral("after")}};
  writer.pages = {weights, broken, five, far, after};
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("read-along.pdf"));
  writer.write(path);
  return path;
}

class PdfReadAlongTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(820, 640);
    view = new PdfView(window.get());
    view->setGeometry(10, 20, 800, 600);
    window->show();
    path = readAlongPdf();
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document) << document.error().message.toStdString();
    view->setDocument(*document);
    view->setScaleFactor(1.0);
    controller.setPdfView(view);
  }
  void TearDown() override {
    controller.setPdfView(nullptr);
    window.reset();
    ManualClockTest::TearDown();
  }

  std::optional<QString> show(int page, double fraction, std::optional<FoldedString::Range> chunk = std::nullopt,
                              double chunkFraction = 0, std::optional<QString> selection = std::nullopt) {
    return controller.showKaraoke(page, page, selection, chunk, std::nullopt, fraction, chunkFraction);
  }
  QStringList tokenTexts() const {
    QStringList texts;
    for (const KaraokeToken& token : controller.karaokeTokens()) texts.append(token.text);
    return texts;
  }
  // The spoken word's middle in view coordinates.
  double wordMiddle() {
    const PdfSelectionRange range = controller.karaokeHighlight()->selection.ranges.first();
    return view
        ->convertRectFromPage(PdfTextRanges::bounds(*view->pageText(range.page), range.start, range.end, 792),
                              range.page)
        .center()
        .y();
  }

  TestViewportController controller;
  std::unique_ptr<QWidget> window;
  PdfView* view = nullptr;
  QString path;
};

TEST_F(PdfReadAlongTest, WordsAreWeighedByTheirLength) {
  // Weights 3 and 21: the first word holds the first 0.125 of the page.
  const struct {
    double fraction;
    const char* word;
  } cases[] = {{0.2, "internationalization"}, {0.125, "in"}, {0.1, "in"}, {-3, "in"}, {7, "internationalization"},
               {1, "internationalization"},   {0, "in"}};
  for (const auto& c : cases) EXPECT_EQ(show(1, c.fraction), c.word) << c.fraction;
  EXPECT_EQ(tokenTexts(), (QStringList{"in", "internationalization"}));
  EXPECT_DOUBLE_EQ(controller.karaokeTokens()[0].cumulativeWeight, 0.125);
  EXPECT_DOUBLE_EQ(controller.karaokeTokens()[1].cumulativeWeight, 1.0);

  // Drawn over the word, grown around it, in the read-along orange.
  const std::optional<PdfHighlight> drawn = controller.karaokeHighlight();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(view->highlights(), QList<PdfHighlight>{*drawn});
  EXPECT_EQ(drawn->color, DocumentViewportController::karaokeColor());
  EXPECT_EQ(drawn->outset, QSizeF(1.5, 1.0));
  EXPECT_EQ(view->selection().isEmpty(), true);
  EXPECT_EQ(PdfSelection{drawn->selection}.text([&](int page) { return view->pageText(page); }), "in");
}

TEST_F(PdfReadAlongTest, TheSameWordIsDrawnOnceAndClearingKeepsTheTokens) {
  ASSERT_EQ(show(3, 0.5), "cc");
  // Something else takes the view's highlights: a call for the same word does not draw again.
  view->setHighlights({});
  EXPECT_EQ(show(3, 0.55), "cc");
  EXPECT_TRUE(view->highlights().isEmpty());
  EXPECT_EQ(show(3, 0.7), "dd");
  EXPECT_EQ(view->highlights().size(), 1);

  const QList<KaraokeToken> tokens = controller.karaokeTokens();
  controller.clearKaraoke();
  EXPECT_TRUE(view->highlights().isEmpty());
  EXPECT_FALSE(controller.karaokeTokenIndex());
  EXPECT_EQ(controller.karaokeTokens(), tokens);
  EXPECT_EQ(show(3, 0.7), "dd") << "the word is drawn again after clearing";
  EXPECT_EQ(view->highlights().size(), 1);
}

TEST_F(PdfReadAlongTest, AChunkMovesThroughItsOwnWords) {
  // "aa bb cc dd ee": words at 0, 3, 6, 9, 12, each weighing 3.
  const struct {
    int start;
    int length;
    double chunkFraction;
    const char* word;
  } cases[] = {
      {3, 8, 0.01, "bb"},  // bb..dd: its first word
      {3, 8, 0.99, "dd"},  // the end of the chunk
      {3, 8, 0.5, "cc"},   // the middle
      {13, 2, 0.01, "aa"}, // starts after the last word's start: from the first word
      {13, 2, 1.0, "ee"},  // ... to the last
      {0, 1, 0.1, "aa"},   // ends before every word's end: the last word is its end
      {0, 1, 0.5, "cc"},   // ... so the whole page is the chunk
      {0, 1, 1.0, "ee"},   {6, 2, 9.0, "cc"},   // chunk fractions clamp
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(3, 0.0, FoldedString::Range{c.start, c.start + c.length}, c.chunkFraction), c.word)
        << c.start << "+" << c.length << " at " << c.chunkFraction;
  }
  EXPECT_EQ(show(3, 0.0, FoldedString::Range{6, 8}, -4), show(3, 0.0, FoldedString::Range{6, 8}, 0));
}

TEST_F(PdfReadAlongTest, ASelectionIsFoundAcrossOtherLineBreaksOrByItsFirstWord) {
  // The page breaks the line after "brown"; the selection has a space there.
  EXPECT_EQ(show(2, 0.0, std::nullopt, 0, QStringLiteral("  quick brown fox \n")), "quick");
  EXPECT_EQ(tokenTexts(), (QStringList{"quick", "brown", "fox"}));
  // Chunk offsets of a selection count from its first word.
  EXPECT_EQ(show(2, 0.0, FoldedString::Range{6, 11}, 0.5, QStringLiteral("quick brown fox")), "brown");
  EXPECT_EQ(controller.karaokeTokens()[1].location, 10);

  EXPECT_EQ(show(2, 0.9, std::nullopt, 0, QStringLiteral("BROWN zebra giraffe")), "brown");
  EXPECT_EQ(tokenTexts(), QStringList{"brown"}) << "only the first word matched";
  EXPECT_EQ(show(2, 0.9, std::nullopt, 0, QStringLiteral("zebra giraffe")), std::nullopt);
  EXPECT_TRUE(controller.karaokeTokens().isEmpty());
  // A literal match, blind to case: tokens start where the selection does.
  EXPECT_EQ(show(2, 0.0, std::nullopt, 0, QStringLiteral("JUMPS over")), "jumps");
  EXPECT_EQ(tokenTexts(), (QStringList{"jumps", "over"}));
}

TEST_F(PdfReadAlongTest, PagesOutsideTheDocumentGiveNoWord) {
  EXPECT_EQ(controller.showKaraoke(6, 7, std::nullopt, std::nullopt, std::nullopt, 0.5, 0), std::nullopt);
  EXPECT_TRUE(controller.karaokeTokens().isEmpty());
  // A range reaching past the end keeps the pages inside it, weighed together.
  EXPECT_EQ(controller.showKaraoke(3, 9, std::nullopt, std::nullopt, std::nullopt, 1, 0), "after");
  EXPECT_EQ(tokenTexts(), (QStringList{"aa", "bb", "cc", "dd", "ee", "top", "bottom", "after"}));
  controller.setPdfView(nullptr);
  EXPECT_EQ(show(1, 0.5), std::nullopt);
  EXPECT_FALSE(controller.followKaraoke());
  EXPECT_FALSE(controller.revealKaraoke());
}

TEST_F(PdfReadAlongTest, FollowingScrollsTheWordToTheMiddleAtMostEveryThreeTenths) {
  view->goToPage(3);
  const QPointF start = view->scrollPosition();
  ASSERT_EQ(show(4, 0.99), "bottom");
  ASSERT_GT(wordMiddle(), 600 * 0.7) << "the word starts below the comfortable band";

  EXPECT_TRUE(controller.followKaraoke());
  advance(0.1);
  EXPECT_GT(view->scrollPosition().y(), start.y()) << "gliding";
  // Moved back by the reader within 0.3 s of that correction: no second scroll.
  view->setScrollPosition(start);
  EXPECT_FALSE(controller.followKaraoke());
  advance(0.1);
  EXPECT_EQ(view->scrollPosition(), start);

  advance(0.15);
  EXPECT_TRUE(controller.followKaraoke());
  advance(0.07);
  const double quarterTime = view->scrollPosition().y();
  advance(0.24);
  EXPECT_NEAR(wordMiddle(), 300, 1.5) << "the glide ends with the word in the middle";
  // Eased in: a quarter of the time covers far less than a quarter of the way.
  const double share = (quarterTime - start.y()) / (view->scrollPosition().y() - start.y());
  EXPECT_GT(share, 0.0);
  EXPECT_LT(share, 0.2);
  EXPECT_FALSE(controller.followKaraoke()) << "in the middle band nothing moves";
}

TEST_F(PdfReadAlongTest, RevealShowsTheWordAtTheTop) {
  view->goToPage(3);
  ASSERT_EQ(show(3, 0.5), "cc");
  EXPECT_LT(wordMiddle(), 0);
  EXPECT_TRUE(controller.revealKaraoke());
  EXPECT_GT(wordMiddle(), 0);
  EXPECT_LT(wordMiddle(), 20);
  controller.clearKaraoke();
  EXPECT_FALSE(controller.revealKaraoke());
}

TEST_F(PdfReadAlongTest, ANoteWrittenDuringReadAlongLeavesNoHighlightInTheFile) {
  ASSERT_EQ(show(1, 0.9), "internationalization");
  controller.highlightTerms(QStringList{QStringLiteral("internationalization")}, false);
  ASSERT_EQ(view->highlights().size(), 2) << "a find match and the spoken word";
  const auto page = view->document()->page(0);
  ASSERT_TRUE(page);
  ASSERT_TRUE(PDFNoteService::addNoteAnnotation(QStringLiteral("Read later"), *page, QRectF(300, 500, 120, 60)));

  const auto reopened = PdfDocument::open(path);
  ASSERT_TRUE(reopened);
  const auto annotations = reopened->page(0)->annotations();
  ASSERT_TRUE(annotations);
  QStringList types;
  for (const PdfAnnotation& annotation : *annotations) types.append(annotation.type().value_or(QStringLiteral("-")));
  EXPECT_EQ(types, QStringList{"FreeText"});
  EXPECT_EQ(view->highlights().size(), 2) << "the view still draws both";
}

// Web pages mark their words themselves; the controller passes the position.
class WebReadAlongTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.setWebView(&web);
    controller.setWebPageCount(10);
  }
  void TearDown() override { controller.setWebView(nullptr); }

  FakeWebView web;
  TestViewportController controller;
};

TEST_F(WebReadAlongTest, PagesSendTheirShareOfTheDocumentAndTheWordComesBackLater) {
  EXPECT_EQ(controller.showKaraoke(4, 5, std::nullopt, std::nullopt, std::nullopt, 0.5, 0), "");
  EXPECT_EQ(web.scripts.last(), "window.tarnwickShowKaraoke && window.tarnwickShowKaraoke(0.4);");
  web.results.last()(QStringLiteral("photosynthesis"));
  EXPECT_EQ(controller.showKaraoke(4, 5, std::nullopt, std::nullopt, std::nullopt, 7, 0), "photosynthesis");
  EXPECT_EQ(web.scripts.last(), "window.tarnwickShowKaraoke && window.tarnwickShowKaraoke(0.5);");
  web.results.last()(QVariant(3));
  EXPECT_EQ(controller.lastWebKaraokeWord(), "") << "only a text is a word";

  controller.setWebPageCount(1);
  controller.showKaraoke(1, 1, std::nullopt, std::nullopt, std::nullopt, 0.00002, 0);
  EXPECT_EQ(web.scripts.last(), "window.tarnwickShowKaraoke && window.tarnwickShowKaraoke(2e-05);");
}

TEST_F(WebReadAlongTest, ChunksAndSelectionsAreSentAsText) {
  controller.showKaraoke(2, 2, QStringLiteral("the selection"), FoldedString::Range{0, 5},
                         QStringLiteral(" \"hi\" there\n"), 0.3, 1.5);
  EXPECT_EQ(web.scripts.last(),
            "window.tarnwickShowKaraokeChunk && window.tarnwickShowKaraokeChunk(\"\\\"hi\\\" there\", 1.0);");
  controller.showKaraoke(2, 2, QStringLiteral(" the selection "), std::nullopt, std::nullopt, 0.25, 0.9);
  EXPECT_EQ(web.scripts.last(),
            "window.tarnwickShowKaraokeChunk && window.tarnwickShowKaraokeChunk(\"the selection\", 0.25);");

  const qsizetype before = web.scripts.size();
  controller.beginKaraoke(QStringLiteral("  \n"));
  EXPECT_EQ(web.scripts.size(), before);
  controller.beginKaraoke(QStringLiteral(" Chapter 2 "));
  EXPECT_EQ(web.scripts.last(), "window.tarnwickBeginKaraoke && window.tarnwickBeginKaraoke(\"Chapter 2\");");
  EXPECT_TRUE(controller.followKaraoke());
  EXPECT_EQ(web.scripts.last(), "window.tarnwickFollowKaraoke && window.tarnwickFollowKaraoke(false);");
  EXPECT_TRUE(controller.revealKaraoke());
  EXPECT_EQ(web.scripts.last(), "window.tarnwickFollowKaraoke && window.tarnwickFollowKaraoke(true);");

  web.results.last()(QStringLiteral("late"));  // an earlier word arrives
  controller.clearKaraoke();
  EXPECT_EQ(web.scripts.last(), "window.tarnwickClearKaraoke && window.tarnwickClearKaraoke();");
  EXPECT_EQ(controller.showKaraoke(1, 1, std::nullopt, std::nullopt, std::nullopt, 0, 0), "");
}

}  // namespace
