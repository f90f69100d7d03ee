#include "ViewerTestSupport.h"
#include "WebViewHarness.h"
#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "viewer/DocumentViewportWebLink.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/DocumentStackView.h"
#include "viewer/views/PdfDocumentHostView.h"
#include "viewer/views/TarnwickWebDocumentView.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The window's own wiring: the application state, the shared viewport controller and the
// document stack, with documents opened and switched as the reader does.
class TabSwitchingTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>();
    DocumentHostEnvironment environment;
    environment.viewport = &viewport;
    environment.webLink = &webLink;
    environment.documents = state->documents.get();
    environment.applyPendingViewportRestore = [this] {
      state->documentController->applyPendingViewportRestore(state->documentRuntime());
    };
    stack = std::make_unique<DocumentStackView>(*state->documents, *state->ui, environment);
    stack->resize(1000, 800);
    stack->show();
  }
  void TearDown() override {
    stack.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  void open(const QString& path) {
    QCoro::waitFor(state->documentController->open(path, state->documentRuntime()));
    QCoreApplication::processEvents();  // the stack's update, then the deferred steps of the host
    QCoreApplication::processEvents();
  }
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  // Whether the shown view holds the document of the open tab with this source.
  bool shows(const QString& source) const {
    for (const DocumentTabState& tab : state->documents->tabs()) {
      if (tab.source == source) {
        return shownView() && shownView()->document() && *shownView()->document() == *tab.driver->pdfDocument();
      }
    }
    return false;
  }
  PdfView* shownView() const {
    DocumentHostView* host = stack->activeHost();
    return host && host->pdfHost() ? host->pdfHost()->pdfView() : nullptr;
  }

  // The page on screen in the active tab, when it is a web page.
  TarnwickWebDocumentView* shownWebView() const {
    DocumentHostView* host = stack->activeHost();
    return host && host->webView() ? dynamic_cast<TarnwickWebDocumentView*>(host->webView()) : nullptr;
  }

  DocumentViewportController& viewport = DocumentViewportController::shared();
  DocumentViewportWebLink webLink{viewport};
  std::unique_ptr<AppState> state;
  std::unique_ptr<DocumentStackView> stack;
};
}  // namespace

TEST_F(TabSwitchingTest, EachTabComesBackWhereTheReaderLeftIt) {
  const QString first = writePagesPdf(12, QStringLiteral("first.pdf"));
  const QString second = writePagesPdf(12, QStringLiteral("second.pdf"));
  open(first);
  open(second);
  ASSERT_EQ(state->documents->tabs().size(), 2);

  // A document opened for the first time starts at its first page, fitted to width.
  ASSERT_NE(shownView(), nullptr);
  EXPECT_EQ(viewport.pdfView(), static_cast<PdfViewSurface*>(shownView()));
  EXPECT_TRUE(shows(second));
  EXPECT_NEAR(shownView()->scaleFactor(), 968.0 / 612, 1e-9);
  EXPECT_EQ(shownView()->scrollPosition().y(), 0);
  EXPECT_FALSE(state->documents->fitWidthOnNextDocumentLoad());
  EXPECT_EQ(state->ui->viewportPageText(), QStringLiteral("p.1/12"));

  viewport.setZoomScale(1.5);
  viewport.goToPage(6);
  const double secondRatio = viewport.currentScrollRatio();
  QPointer<PdfView> secondView = shownView();

  state->documentController->selectPreviousTab(state->documentRuntime());
  settle();
  EXPECT_TRUE(shows(first));
  EXPECT_EQ(viewport.pdfView(), static_cast<PdfViewSurface*>(shownView()));
  EXPECT_FALSE(secondView->isVisible());
  viewport.goToPage(3);

  state->documentController->selectNextTab(state->documentRuntime());
  settle();
  EXPECT_EQ(shownView(), secondView);
  EXPECT_EQ(viewport.currentPageNumber(), 7);
  EXPECT_DOUBLE_EQ(viewport.zoomScale().value_or(0), 1.5);

  // Closed and opened again, the document comes back from its saved reading position into a
  // new view.
  state->documentController->closeActiveTab(state->documentRuntime());
  settle();
  EXPECT_TRUE(shows(first));
  EXPECT_EQ(viewport.currentPageNumber(), 4);
  open(second);
  ASSERT_NE(shownView(), secondView.data());  // null once the closed tab's view is gone
  EXPECT_TRUE(shows(second));
  EXPECT_DOUBLE_EQ(viewport.zoomScale().value_or(0), 1.5);
  EXPECT_NEAR(viewport.currentScrollRatio(), secondRatio, 0.0015);
  EXPECT_EQ(viewport.currentPageNumber(), 7);
  EXPECT_EQ(state->ui->viewportPageText(), QStringLiteral("p.7/12"));
}

// A web page let go while its tab was in the background comes back with the tab, where the reader
// left it; the tab on screen keeps its page.
TEST_F(TabSwitchingTest, AWebTabLetGoInTheBackgroundComesBackWhereTheReaderLeftIt) {
  QStringList paragraphs;
  for (int i = 0; i < 400; ++i) paragraphs << QStringLiteral("Paragraph %1 of the notes, long enough to wrap.").arg(i);
  const QString notes = QDir(TestEnvironment::home()).filePath("notes.md");
  QFile file(notes);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(("# Notes\n\n" + paragraphs.join("\n\n")).toUtf8());
  file.close();
  // The page's report of where it is, taken by the viewer, as the reader's scrolling is.
  const auto reportedRatio = [&](TarnwickWebDocumentView& view) {
    WebViewHarness::run(view, TarnwickWebDocumentView::reportViewportScript());
    return waitUntil(&view, &TarnwickWebDocumentView::bridgeMessageReceived,
                     [&] { return std::abs(viewport.currentScrollRatio() - 0.6) < 0.01; });
  };

  open(notes);
  ASSERT_TRUE(waitUntil([&] { return !state->documents->pendingViewportRestore(); })) << "loaded and placed";
  TarnwickWebDocumentView* page = shownWebView();
  ASSERT_TRUE(page);
  std::optional<double> scrolled;
  viewport.restoreWebScrollRatio(0.6, [&](std::optional<double> applied) { scrolled = applied; });
  ASSERT_TRUE(waitUntil([&] { return scrolled.has_value(); }));
  ASSERT_TRUE(reportedRatio(*page)) << viewport.currentScrollRatio();
  clock.advance(10 * TarnwickWebDocumentView::backgroundLifetime);
  EXPECT_FALSE(page->isPageDiscarded()) << "the tab on screen";

  const QString pdf = writePagesPdf(3, QStringLiteral("other.pdf"));
  open(pdf);
  ASSERT_TRUE(shows(pdf));
  clock.advance(TarnwickWebDocumentView::backgroundLifetime);
  EXPECT_TRUE(page->isPageDiscarded());

  QSignalSpy reloaded(page, &TarnwickWebDocumentView::documentLoaded);
  state->documentController->selectPreviousTab(state->documentRuntime());
  settle();
  ASSERT_EQ(shownWebView(), page);
  ASSERT_TRUE(waitUntil(page, &TarnwickWebDocumentView::documentLoaded, [&] { return !reloaded.isEmpty(); }));
  ASSERT_TRUE(waitUntil([&] { return !state->documents->pendingViewportRestore(); })) << "the restore is settled";
  EXPECT_TRUE(reportedRatio(*page)) << viewport.currentScrollRatio();
}
