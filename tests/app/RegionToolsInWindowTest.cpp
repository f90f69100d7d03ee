#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/OverlayTransition.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/FloatingRegionHUD.h"
#include "shell/views/RegionActionStrip.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/InteractionOverlayView.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
const QString manual = QStringLiteral("/usr/share/doc/octave/octave.pdf");

// The region tools as the application registers them, over a PDF view of the octave manual.
class RegionToolsInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.size = {1400, 860}, .documentArea = WindowParts::DocumentArea::pdfView};
  }
};
}  // namespace

TEST_F(RegionToolsInWindowTest, TheStripsButtonsReachTheApplicationStatesActions) {
  show(std::nullopt);
  UIStore& ui = *state->ui;
  ui.setVisualRegionSelection(VisualRegionSelection{0, QRectF(10, 10, 80, 40), {}});
  auto* strip = qobject_cast<RegionActionStrip*>(root->regionActionStrip());
  ASSERT_TRUE(strip);
  QTest::mouseClick(strip->button(QStringLiteral("Speak")), Qt::LeftButton);
  const QList<StatusEvent>& events = state->statusStore->events();
  ASSERT_GE(events.size(), 2);
  EXPECT_EQ(events[1].message, "Region speak requested");
  EXPECT_EQ(events[0].message, "OCR reading region…");
  EXPECT_TRUE(ui.regionOCRInProgress());
  // The view shows no document, so there is nothing to draw the floating copy from.
  QTest::mouseClick(strip->button(QStringLiteral("Float")), Qt::LeftButton);
  EXPECT_EQ(state->statusStore->current(), "Could not capture selected region");
  EXPECT_TRUE(ui.visualRegionSelection());
  EXPECT_FALSE(ui.floatingRegionImage());
}

// With TARNWICK_GALLERY_SCREENSHOT naming a file, the window is saved there: the outline of a
// selected region on a page of the manual, the strip above it and a floating copy of the region.
TEST_F(RegionToolsInWindowTest, ASelectedAndAFloatingRegionOverTheManual) {
  if (!QFile::exists(manual)) GTEST_SKIP() << "octave.pdf is missing: install the Debian package octave-doc";
  auto document = PdfDocument::open(manual);
  ASSERT_TRUE(document) << document.error().message.toStdString();
  show(*document);
  pdfView->goToPage(20);
  // The manual's page sizes arrive from the background; the page is placed once they are drawn.
  ASSERT_TRUE(waitUntil([this] { return pdfView->isRenderingComplete(); }));
  pdfView->goToPage(20);
  UIStore& ui = *state->ui;
  const QSizeF page = pdfView->pageSize(20);
  // A region floated first, then another selected and its text copied.
  const QRectF floated(page.width() * 0.12, page.height() * 0.8, page.width() * 0.4, page.height() * 0.1);
  state->completeVisualRegionSelection({20, floated, pdfView->convertRectFromPage(floated, 20)});
  state->floatSelectedRegion();
  ASSERT_TRUE(ui.floatingRegionImage());
  const QRectF pageRect(page.width() * 0.15, page.height() * 0.5, page.width() * 0.6, page.height() * 0.08);
  state->completeVisualRegionSelection({20, pageRect, pdfView->convertRectFromPage(pageRect, 20)});
  state->copyOCRTextForSelectedRegion();
  ASSERT_TRUE(waitUntil([this] { return state->statusStore->current() == "Copied OCR text · p.21"; }))
      << state->statusStore->current().toStdString();
  EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
  // The reading lets go of the region a moment later; the toast stays up for a while longer.
  advance(0.5);
  EXPECT_FALSE(ui.regionOCRInProgress());
  QCoreApplication::processEvents();
  EXPECT_TRUE(root->documentArea()->overlay(ViewSlot::regionCopyToast));

  auto* overlay = qobject_cast<InteractionOverlayView*>(root->documentArea()->overlay(ViewSlot::regionOverlay));
  ASSERT_TRUE(overlay);
  EXPECT_TRUE(overlay->selectedRegionPath()) << "the region is outlined on its page";
  ASSERT_TRUE(root->regionActionStrip());
  EXPECT_EQ(qobject_cast<RegionActionStrip*>(root->regionActionStrip())->regionText(), "Region p.21");
  EXPECT_TRUE(root->documentArea()->overlay(ViewSlot::floatingRegion));

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    EXPECT_TRUE(waitUntil([this] { return pdfView->isRenderingComplete(); }));
    // The toast's entrance runs on the animation timer; the picture is taken once it is in.
    QWidget* toast = root->documentArea()->overlay(ViewSlot::regionCopyToast);
    EXPECT_TRUE(waitUntil([toast] {
      const OverlayTransition* entrance = OverlayTransition::of(toast);
      return !entrance || !entrance->isRunning();
    }));
    EXPECT_TRUE(window->grab().save(screenshot)) << screenshot.toStdString();
  }
}
