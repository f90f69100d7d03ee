#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/KeyEvent.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/LocalSpeechFake.h"
#include "narration/VoiceController.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceRuntime.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "speed_reader/SpeedReaderStore.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/InteractionOverlayView.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace {
// The application state over a real PDF view in the root view. Page 1 shows "The quick brown fox"
// in 40-point type; page 2 is blank. The renderer and the recogniser are the real ones, counted.
class RegionReadingTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.size = {1200, 900}, .documentArea = WindowParts::DocumentArea::pdfView};
  }
  void SetUp() override {
    InWindowTest::SetUp();
    state->setRegionImaging({
        [this](const VisualRegionSelection& selection, double scale, double maxPixelSize) {
          ++renders;
          return DocumentViewportController::shared().renderRegionImage(selection, scale, maxPixelSize);
        },
        [this](const QImage& image, const TextRecognizer::Options& options) {
          ++recognitions;
          return TextRecognizer::recognizeLines(image, options);
        },
    });
  }

  // Escape as the routing gets it, outside text fields: true when something took it.
  bool pressEscape() {
    KeyEvent escape;
    escape.keyCode = KeyCodes::escape;
    escape.charactersIgnoringModifiers = QStringLiteral("\x1b");
    return state->handleKeyDown(escape);
  }
  void showFixture() {
    const QString path = QDir(TestEnvironment::home()).filePath("fox.pdf");
    PdfFixtureWriter writer;
    writer.pages = {
        PdfFixtureWriter::Page{.texts = {{.x = 72, .baseline = 600, .size = 40, .text = "The quick brown fox"}}},
        PdfFixtureWriter::Page{}};
    writer.write(path);
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document) << document.error().message.toStdString();
    show(*document);
    pdfView->setScaleFactor(1);
    pdfView->goToPage(0);
    QCoreApplication::processEvents();
  }

  // Selects a page rectangle as a drag would leave it.
  void select(int pageIndex, const QRectF& pageRect) {
    state->completeVisualRegionSelection({pageIndex, pageRect, pdfView->convertRectFromPage(pageRect, pageIndex)});
  }
  // Around the line of text on page 1.
  static QRectF foxLine() { return QRectF(60, 580, 460, 70); }

  bool waitForStatus(const QString& text) {
    return waitUntil([&] { return state->statusStore->current() == text; });
  }
  QStringList messages() const {
    QStringList all;
    for (const StatusEvent& event : state->statusStore->events()) all.prepend(event.message);
    return all;
  }

  std::atomic<int> renders = 0;
  std::atomic<int> recognitions = 0;
};
}  // namespace

TEST_F(RegionReadingTest, RegionSelectionNeedsADocumentShownAsPdf) {
  // A Markdown document is open and shown in no PDF view.
  const QString path = QDir(TestEnvironment::home()).filePath("notes.md");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# Notes\n\nSome text.\n");
  file.close();
  state->openTarget(path);
  ASSERT_TRUE(waitUntil([this] { return state->documents->driver() != nullptr; }))
      << state->statusStore->current().toStdString();
  EXPECT_EQ(state->documents->driver()->docType(), "markdown");
  const VisualRegionSelection earlier{0, QRectF(1, 2, 30, 40), {}};
  state->ui->setVisualRegionSelection(earlier);
  const qsizetype before = state->statusStore->events().size();

  state->startVisualRegionSelection();
  EXPECT_EQ(state->statusStore->current(), "Region selection is available for PDFs first");
  EXPECT_EQ(state->statusStore->events().size(), before + 1);
  EXPECT_FALSE(state->ui->visualRegionSelectionMode());
  EXPECT_EQ(state->ui->visualRegionSelection(), earlier) << "nothing else changes";
}

TEST_F(RegionReadingTest, ADragStoresTheRegionAndEscapeLeavesTheModeOrClearsTheRegion) {
  showFixture();
  UIStore& ui = *state->ui;
  EXPECT_FALSE(pressEscape()) << "nothing to close yet";

  state->startVisualRegionSelection();
  EXPECT_TRUE(ui.visualRegionSelectionMode());
  EXPECT_EQ(state->statusStore->current(), "Drag a rectangle over the page");
  EXPECT_TRUE(pressEscape());
  EXPECT_EQ(state->statusStore->current(), "Region selection cancelled");
  EXPECT_FALSE(ui.visualRegionSelectionMode());

  state->startVisualRegionSelection();
  ui.setVisualRegionOCRCacheKey(QStringLiteral("stale"));
  ui.setVisualRegionOCRText(QStringLiteral("stale"));
  auto* overlay = root->documentArea()->overlay(ViewSlot::regionOverlay);
  ASSERT_TRUE(overlay);
  const std::optional<QRectF> inWindow = DocumentViewportController::shared().windowRect(foxLine(), 0);
  ASSERT_TRUE(inWindow);
  const QPoint from = overlay->mapFrom(overlay->window(), inWindow->topLeft()).toPoint();
  const QPoint to = overlay->mapFrom(overlay->window(), inWindow->bottomRight()).toPoint();
  QTest::mousePress(overlay, Qt::LeftButton, {}, from);
  QTest::mouseMove(overlay, (from + to) / 2);
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);

  ASSERT_TRUE(ui.visualRegionSelection());
  const VisualRegionSelection& selection = *ui.visualRegionSelection();
  EXPECT_EQ(selection.pageIndex, 0);
  EXPECT_NEAR(selection.pageRect.x(), foxLine().x(), 2);
  EXPECT_NEAR(selection.pageRect.width(), foxLine().width(), 3);
  EXPECT_FALSE(ui.visualRegionSelectionMode());
  EXPECT_TRUE(state->statusStore->current().startsWith("Selected region p.1 · x "))
      << state->statusStore->current().toStdString();
  EXPECT_EQ(state->statusStore->current(), selection.statusText());
  EXPECT_FALSE(ui.visualRegionOCRCacheKey() || ui.visualRegionOCRText()) << "a new drag is read afresh";

  // After the drag the mode is off already: Escape clears the region.
  EXPECT_TRUE(pressEscape());
  EXPECT_EQ(state->statusStore->current(), "Region cleared");
  EXPECT_FALSE(ui.visualRegionSelection());
  EXPECT_FALSE(pressEscape());
}

TEST_F(RegionReadingTest, CopyReadsTheRegionOnceAndSpeakingItThenUsesTheCache) {
  showFixture();
  auto speech = std::make_unique<LocalSpeechFake>(clock);
  state->voice->setLocalSpeechService(std::move(speech));
  UIStore& ui = *state->ui;
  select(0, foxLine());

  state->copyOCRTextForSelectedRegion();
  EXPECT_TRUE(ui.regionOCRInProgress());
  EXPECT_EQ(state->statusStore->current(), "OCR reading region…");
  // While it reads, a second reading is dropped silently and the image copy waits.
  const qsizetype before = state->statusStore->events().size();
  state->speakOCRTextForSelectedRegion();
  EXPECT_EQ(state->statusStore->events().size(), before);
  state->copySelectedRegionImage();
  EXPECT_EQ(state->statusStore->current(), "OCR is still reading region");

  ASSERT_TRUE(waitForStatus("Copied OCR text · p.1")) << messages().join(" | ").toStdString();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("quick brown fox"))
      << QGuiApplication::clipboard()->text().toStdString();
  EXPECT_EQ(ui.regionCopyToast(), "Text copied to clipboard");
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(recognitions, 1);
  EXPECT_EQ(ui.visualRegionOCRCacheKey(), AppState::regionOCRCacheKey(*ui.visualRegionSelection()));

  // The flag is held 0.45 s past the end, the toast 1.8 s from its showing.
  EXPECT_TRUE(ui.regionOCRInProgress());
  advance(0.44);
  EXPECT_TRUE(ui.regionOCRInProgress());
  advance(0.02);
  EXPECT_FALSE(ui.regionOCRInProgress());
  advance(1.3);
  EXPECT_TRUE(ui.regionCopyToast());
  advance(0.1);
  EXPECT_FALSE(ui.regionCopyToast());

  state->speakOCRTextForSelectedRegion();
  ASSERT_TRUE(waitForStatus("Speaking OCR text · p.1")) << messages().join(" | ").toStdString();
  EXPECT_EQ(renders, 1) << "the cached text is spoken";
  EXPECT_EQ(recognitions, 1);
  EXPECT_TRUE(state->voiceStore->targetSelectionText().contains("quick brown fox"));
  EXPECT_EQ(state->voiceStore->targetSelectionPage(), 1);
  state->voiceController->stopVoice(state->voiceRuntime());
}

TEST_F(RegionReadingTest, ABlankRegionLeavesTheClipboardAndAnImageCopyIsAPngOfTheRegionsPixels) {
  showFixture();
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  select(1, QRectF(100, 300, 200, 120));
  state->copyOCRTextForSelectedRegion();
  ASSERT_TRUE(waitForStatus("No text found in region")) << messages().join(" | ").toStdString();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  EXPECT_EQ(state->ui->visualRegionOCRText(), "") << "the empty reading is cached too";
  advance(0.45);
  EXPECT_FALSE(state->ui->regionOCRInProgress());

  // 100 × 40 points at 1.75 is 175 × 70 pixels.
  select(0, QRectF(72, 590, 100, 40));
  state->copySelectedRegionImage();
  EXPECT_EQ(state->statusStore->current(), "Copied region image · p.1");
  EXPECT_EQ(state->ui->regionCopyToast(), "Image copied to clipboard");
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data && data->hasFormat("image/png"));
  const QImage png = QImage::fromData(data->data("image/png"), "PNG");
  EXPECT_EQ(png.size(), QSize(175, 70));
  EXPECT_TRUE(data->hasImage());
}

TEST_F(RegionReadingTest, AFloatingRegionTakesTheSizeTheRegionHadOnScreen) {
  showFixture();
  UIStore& ui = *state->ui;
  state->floatSelectedRegion();
  EXPECT_EQ(state->statusStore->current(), "Select a region first with :region");
  EXPECT_FALSE(ui.floatingRegionImage());

  const QRectF rect(72, 560, 200, 100);
  select(0, rect);
  ui.setFloatingRegionOffset(QSizeF(30, 40));
  state->floatSelectedRegion();
  EXPECT_EQ(state->statusStore->current(), "Floating region · p.1");
  ASSERT_TRUE(ui.floatingRegionImage());
  EXPECT_EQ(ui.floatingRegionPage(), 1);
  EXPECT_EQ(ui.floatingRegionOffset(), QSizeF(0, 0)) << "a new float starts at its place";
  const QSizeF atFull = ui.floatingRegionSize();
  EXPECT_NEAR(atFull.width(), 200, 1);
  EXPECT_FALSE(ui.visualRegionSelection());
  EXPECT_FALSE(ui.visualRegionOCRCacheKey() || ui.visualRegionOCRText());

  // Without a region, a text action asks for one and the floating region stays.
  state->copyOCRTextForSelectedRegion();
  EXPECT_EQ(state->statusStore->current(), "Select a region first with :region");
  EXPECT_FALSE(ui.regionOCRInProgress());
  state->floatSelectedRegion();
  EXPECT_TRUE(ui.floatingRegionImage());
  EXPECT_EQ(ui.floatingRegionSize(), atFull);

  pdfView->setScaleFactor(2);
  QCoreApplication::processEvents();
  select(0, rect);
  state->floatSelectedRegion();
  EXPECT_NEAR(ui.floatingRegionSize().width(), 2 * atFull.width(), 1);
  EXPECT_NEAR(ui.floatingRegionSize().height(), 2 * atFull.height(), 1);

  state->closeFloatingRegion();
  EXPECT_EQ(state->statusStore->current(), "Closed floating region");
  EXPECT_FALSE(ui.floatingRegionImage() || ui.floatingRegionPage());
  EXPECT_EQ(ui.floatingRegionSize(), QSizeF(0, 0));
}
