#include "ViewerTestSupport.h"
#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/DocumentStackView.h"
#include "viewer/views/PdfDocumentHostView.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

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

  DocumentViewportController& viewport = DocumentViewportController::shared();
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
