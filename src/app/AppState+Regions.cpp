#include "app/AppState.h"

#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/KeymapRegistry.h"
#include "narration/VoiceController.h"
#include "narration/VoiceRuntime.h"
#include "viewer/DocumentViewportController.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

// The region tools of PDF pages: entering and leaving the drag mode, the selected region's strip
// actions that need no reading of its text, the floating copy of a region and Escape's order
// between the region and the mode.

QString AppState::regionMessage(const QString& message, const VisualRegionSelection& selection) {
  return message + QStringLiteral(" · p.") + QString::number(qint64(selection.pageIndex) + 1);
}

void AppState::reportNoRegionSelected() {
  statusStore->setCurrent(QStringLiteral("Select a region first with :region"));
}

void AppState::beginRegionDrag(RegionToolIntent intent) {
  ui->setRegionToolIntent(intent);
  ui->setVisualRegionSelection(std::nullopt);
  ui->setVisualRegionOCRCacheKey(std::nullopt);
  ui->setVisualRegionOCRText(std::nullopt);
  ui->setRegionOCRInProgress(false);
}

void AppState::startVisualRegionSelection() {
  if (!DocumentViewportController::shared().pdfView()) {
    statusStore->setCurrent(QStringLiteral("Region selection is available for PDFs first"));
    return;
  }
  beginRegionDrag(RegionToolIntent::inspect);
  voiceController->updatePageHint(voiceRuntime());
  // The overlay shows the crosshair while the mode is on.
  ui->setVisualRegionSelectionMode(true);
  statusStore->setCurrent(QStringLiteral("Drag a rectangle over the page"));
}

void AppState::cancelRegionSelectionMode() {
  ui->setVisualRegionSelectionMode(false);
  statusStore->setCurrent(QStringLiteral("Region selection cancelled"));
}

void AppState::clearSelectedRegion() {
  ui->setVisualRegionSelection(std::nullopt);
  ui->setVisualRegionSelectionMode(false);
  ui->setVisualRegionOCRCacheKey(std::nullopt);
  ui->setVisualRegionOCRText(std::nullopt);
  ui->setRegionOCRInProgress(false);
  voiceController->updatePageHint(voiceRuntime());
  statusStore->setCurrent(QStringLiteral("Region cleared"));
}

void AppState::attachSelectedRegionToCommandBar() {
  const std::optional<VisualRegionSelection> selection = ui->visualRegionSelection();
  if (!selection) {
    reportNoRegionSelected();
    return;
  }
  ui->setShowAgentPanel(true);
  ui->setSidePanelTab(SidePanelTab::threads);
  // The trailing blank leaves the caret where the question goes.
  QString text = QStringLiteral("Explain this selected region: ");
  uiController->requestCommandBarFocus(false, text, *ui);
  setCommandText(text);
  statusStore->setCurrent(regionMessage(QStringLiteral("Region attached"), *selection));
}

void AppState::copySelectedRegionImage() {
  if (ui->regionOCRInProgress()) {
    statusStore->setCurrent(QStringLiteral("OCR is still reading region"));
    return;
  }
  const std::optional<RegionCapture> capture = captureSelectedRegionImage();
  if (!capture) return;
  // Pasting targets differ in what they take: the image itself, and PNG bytes for the rest.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!capture->image.save(&buffer, "PNG") || png.isEmpty()) {
    statusStore->reportFailure(QStringLiteral("Could not copy region image"));
    return;
  }
  auto* data = new QMimeData;
  data->setImageData(capture->image);
  data->setData(QStringLiteral("image/png"), png);
  QGuiApplication::clipboard()->setMimeData(data);
  statusStore->setCurrent(regionMessage(QStringLiteral("Copied region image"), capture->selection));
  showRegionCopyToast(QStringLiteral("Image copied to clipboard"));
}

std::optional<AppState::RegionCapture> AppState::captureSelectedRegionImage() {
  const std::optional<VisualRegionSelection> selection = ui->visualRegionSelection();
  if (!selection) {
    reportNoRegionSelected();
    return std::nullopt;
  }
  constexpr double captureScale = 1.75;
  constexpr double captureMaxPixels = 1800;
  const std::optional<QImage> image = regionImaging_.render(*selection, captureScale, captureMaxPixels);
  if (!image || image->isNull()) {
    statusStore->reportFailure(QStringLiteral("Could not capture selected region"));
    return std::nullopt;
  }
  return RegionCapture{*selection, *image};
}

void AppState::showRegionCopyToast(const QString& text) {
  ui->setRegionCopyToast(text);
  // No token: an earlier toast's timer also ends a later toast.
  clock_.schedule(regionCopyToastDuration, this, [this] { ui->setRegionCopyToast(std::nullopt); });
}

void AppState::floatSelectedRegion() {
  const std::optional<RegionCapture> capture = captureSelectedRegionImage();
  if (!capture) return;
  const VisualRegionSelection& selection = capture->selection;
  ui->setFloatingRegionImage(capture->image);
  ui->setFloatingRegionPage(selection.pageIndex + 1);
  ui->setFloatingRegionOffset(QSizeF(0, 0));
  // It starts at the size the region had on screen, so the zoom it was dragged at counts.
  ui->setFloatingRegionSize(selection.viewRect.normalized().size());
  ui->setVisualRegionSelection(std::nullopt);
  ui->setVisualRegionOCRCacheKey(std::nullopt);
  ui->setVisualRegionOCRText(std::nullopt);
  statusStore->setCurrent(regionMessage(QStringLiteral("Floating region"), selection));
}

void AppState::closeFloatingRegion() {
  ui->setFloatingRegionImage(std::nullopt);
  ui->setFloatingRegionPage(std::nullopt);
  ui->setFloatingRegionOffset(QSizeF(0, 0));
  ui->setFloatingRegionSize(QSizeF(0, 0));
  statusStore->setCurrent(QStringLiteral("Closed floating region"));
}
