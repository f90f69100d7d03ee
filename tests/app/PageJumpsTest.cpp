/*
 * Sends page jumps, search hits and quiz jumps through AppState and reads the outcome from the
 * viewport controller, the labels in the UI store and the status line. The fixture writes a PDF,
 * opens it through the state and registers a real PdfView with the shared
 * DocumentViewportController; the web cases swap that view for a FakeWebView and inspect the
 * scripts it received. The controller outlives a single test, so a view registered there is taken
 * out again before it is destroyed. Page indexes count from 0, while goToPage, the labels and the
 * status texts count from 1.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "retrieval/DocumentSearchResult.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A web document; nothing else of it is read here.
class WebStubDriver : public DocumentDriver {
 public:
  QString title() const override { return QStringLiteral("Article"); }
  int pageCount() const override { return 3; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return {}; }
  // The content is default-constructed but present, unlike an empty optional, so a caller that
  // tests the optional sees a web document.
  std::optional<WebDocumentContent> webDocument() const override { return WebDocumentContent{}; }
  QString docType() const override { return QStringLiteral("html"); }
};

// Page jumps and search hits on a six-page PDF shown in the window's viewer; "delta" is on
// pages 2 (twice) and 5.
class PageJumpsTest : public ManualClockTest {
 protected:
  // The base class goes first because the state is built on its clock. The document is opened
  // through the state before the view exists, since the view is given the PDF that the opened
  // driver holds.
  void SetUp() override {
    ManualClockTest::SetUp();
    PdfFixtureWriter writer;
    for (int i = 0; i < 6; ++i) {
      PdfFixtureWriter::Page page;
      page.texts = {{72, 700, 14, QStringLiteral("Page %1 body").arg(i + 1)}};
      if (i == 1) {
        page.texts.append({72, 500, 14, QStringLiteral("delta one")});
        page.texts.append({72, 300, 14, QStringLiteral("delta two")});
      }
      // Index 4 is page 5, whose one match lets the search test tell a count for the page from a
      // count for the document.
      if (i == 4) page.texts.append({72, 500, 14, "delta again"});
      writer.pages.append(page);
    }
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("six.pdf"));
    writer.write(path);
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->openTarget(path);
    // A fatal failure ends SetUp before the driver is dereferenced below. GoogleTest then skips
    // the test body but still runs TearDown, where resetting a null view does nothing.
    ASSERT_TRUE(state->documents->driver());
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    view->setDocument(*state->documents->driver()->pdfDocument());
    DocumentViewportController::shared().setPdfView(view.get());
  }
  // Undoes SetUp in reverse: the shared controller lets go of the view before the view is deleted,
  // and the state goes before the base class takes down the clock it was built on.
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }
  // -1 stands for no current page, a value that no page number can equal.
  int shownPage() const { return DocumentViewportController::shared().currentPageNumber().value_or(-1); }

  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
};

TEST_F(PageJumpsTest, PageNumbersAreClampedIntoTheDocument) {
  const struct {
    int asked;
    int shown;
  } cases[] = {{4, 4}, {0, 1}, {1, 1}, {-3, 1}, {99, 6}, {6, 6}};
  for (const auto& c : cases) {
    // Each case starts from page 3, which no case expects, so a jump that did nothing could not
    // pass.
    state->goToPage(3);
    state->goToPage(c.asked);
    EXPECT_EQ(shownPage(), c.shown) << c.asked;
    EXPECT_TRUE(state->ui->viewportPageText().startsWith(QStringLiteral("p.%1").arg(c.shown)))
        << "the labels follow at once: " << state->ui->viewportPageText().toStdString();
  }
}

// The hit names page index 1, where "delta" stands twice, so the counter reads "1/2" although page
// 5 has a third match. The term is given as "Delta", so finding both also shows that case is
// ignored.
TEST_F(PageJumpsTest, ASearchHitGoesToItsPageHighlightsItsTermAndSetsTheCounter) {
  DocumentSearchResult hit;
  hit.pageIndex = 1;
  hit.highlightTerm = "Delta";
  hit.snippet = "delta one";
  state->openSearchResult(hit);
  EXPECT_EQ(shownPage(), 2);
  EXPECT_EQ(state->ui->findResultText(), "1/2") << "the matches on that page only";
  EXPECT_EQ(DocumentViewportController::shared().findHighlights().size(), 2);
  EXPECT_EQ(state->statusStore->current(), "Search result: page 2");

  // The term is not on the page: the counter says so, the page is still shown and named.
  hit.pageIndex = 3;
  state->openSearchResult(hit);
  EXPECT_EQ(shownPage(), 4);
  EXPECT_EQ(state->ui->findResultText(), "0/0");
  EXPECT_EQ(state->statusStore->current(), "Search result: page 4");

  // A blank term highlights nothing and leaves the counter alone.
  state->ui->setFindResultText("7/9");
  // A value that no search here could produce, so finding it again afterwards proves that the
  // counter was not written.
  hit.pageIndex = 5;
  hit.highlightTerm = "  ";
  state->openSearchResult(hit);
  EXPECT_EQ(shownPage(), 6);
  EXPECT_EQ(state->ui->findResultText(), "7/9");
  EXPECT_EQ(state->statusStore->current(), "Search result: page 6");
}
// A web document has no PDF page to turn to, so the hit is located by a script that carries both
// the term and the snippet around it. With a blank term the status line reports that the result
// could not be located.
TEST_F(PageJumpsTest, InAWebDocumentAHitIsLookedForNearItsSnippet) {
  FakeWebView web;
  DocumentViewportController::shared().setPdfView(nullptr);
  DocumentViewportController::shared().setWebView(&web);
  state->documents->setDriver(std::make_shared<WebStubDriver>());
  DocumentSearchResult hit;
  hit.pageIndex = 1;
  hit.highlightTerm = "mitochondria";
  hit.snippet = "the mitochondria of the cell";
  state->openSearchResult(hit);
  EXPECT_EQ(state->statusStore->current(), "Search result located");
  ASSERT_FALSE(web.scripts.isEmpty());
  EXPECT_TRUE(web.scripts.last().contains("\"mitochondria\""));
  EXPECT_TRUE(web.scripts.last().contains("\"the mitochondria of the cell\""));

  hit.highlightTerm = " ";
  state->openSearchResult(hit);
  EXPECT_EQ(state->statusStore->current(), "Could not locate search result");
  // The fake view is a local of this test, so the shared controller must drop it before it goes
  // out of scope.
  DocumentViewportController::shared().setWebView(nullptr);
}

TEST_F(PageJumpsTest, AQuizJumpShowsTheQuestionsPageOrScrollsTheCodeViewToItsLine) {
  // The runtime is taken once, before any jump, and then reused. The check after goToPage shows
  // that its viewport reports the current page and not the one at the time it was made.
  const QuizRuntime runtime = state->quizRuntime();
  state->goToPage(2);
  EXPECT_EQ(runtime.viewport.currentPageNumber(), 2);
  QuizQuestionState question;
  question.id = "Q";
  question.prompt = "Which phase comes first?";
  question.options = {"Prophase", "Anaphase", "Telophase", "Metaphase"};
  question.pageIndex = 4;
  state->quiz->setQuestions({question});
  state->quizController->jumpToSource(runtime);
  EXPECT_EQ(shownPage(), 5);
  EXPECT_TRUE(state->ui->viewportPageText().startsWith(QStringLiteral("p.5"))) << "the labels follow the jump";
  EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::quiz);
  EXPECT_EQ(state->statusStore->current(), "Jumped to quiz source · continue from the Quiz panel");

  FakeWebView web;
  DocumentViewportController::shared().setPdfView(nullptr);
  DocumentViewportController::shared().setWebView(&web);
  question.questionType = QuizQuestionType::codeRecall;
  question.sourceExcerpt = "Line 42: return total";
  // The store was given a copy of the question earlier, so the changed one has to be set again
  // before the jump.
  state->quiz->setQuestions({question});
  state->quizController->jumpToSource(runtime);
  ASSERT_EQ(web.scripts.size(), 1);
  EXPECT_TRUE(web.scripts.last().contains("L42")) << web.scripts.last().toStdString();
  DocumentViewportController::shared().setWebView(nullptr);
}
}  // namespace
