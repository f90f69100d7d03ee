#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/NextTurn.h"
#include "narration/VoiceController.h"
#include "narration/VoiceRuntime.h"
#include "narration/VoiceStore.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderRuntime.h"
#include "viewer/DocumentViewportController.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>
#include <limits>

// Reading the text of a selected page region: the finished drag, the cache of the last reading,
// the reading itself on a worker and what the three reading actions do with the text.

namespace {
// Tenths of a point, halves away from zero; values beyond the integer range clamp.
qint64 tenths(double points) {
  const double value = std::round(points * 10);
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (value <= -9.2e18) return std::numeric_limits<qint64>::min();
  return qint64(value);
}

// The three reading actions read with these: the careful level, with the word lists, in English.
constexpr TextRecognizer::Level readingLevel = TextRecognizer::Level::accurate;
constexpr bool readingLanguageCorrection = true;
QStringList readingLanguages() { return {QStringLiteral("en-US")}; }

// The selection readers' rate, as for a selection of text.
constexpr int regionWordsPerMinute = 320;
}  // namespace

void AppState::completeVisualRegionSelection(const VisualRegionSelection& selection) {
  if (ui->regionToolIntent() == RegionToolIntent::textBox) {
    ui->setRegionToolIntent(RegionToolIntent::inspect);
    ui->setVisualRegionSelectionMode(false);
    ui->setVisualRegionSelection(std::nullopt);
    placeTextBox(selection);
    return;
  }
  ui->setVisualRegionSelection(selection);
  ui->setVisualRegionSelectionMode(false);
  // A new drag is read afresh, even over the same rectangle.
  ui->setVisualRegionOCRCacheKey(std::nullopt);
  ui->setVisualRegionOCRText(std::nullopt);
  if (voiceStore->visible()) {
    const qint64 page = qint64(selection.pageIndex) + 1;
    voiceStore->setTitle(QStringLiteral("Voice · Region"));
    voiceStore->setCurrentPage(selection.pageIndex + 1);
    voiceStore->setPageHint(
        QStringLiteral("Selected region · p.%1. Press G or Speak to OCR and generate audio.").arg(page));
  }
  statusStore->setCurrent(selection.statusText());
}

QString AppState::regionOCRCacheKey(const VisualRegionSelection& selection) {
  const QRectF rect = selection.pageRect.normalized();
  return QStringLiteral("%1:%2:%3:%4:%5")
      .arg(selection.pageIndex)
      .arg(tenths(rect.x()))
      .arg(tenths(rect.y()))
      .arg(tenths(rect.width()))
      .arg(tenths(rect.height()));
}

void AppState::setRegionImaging(RegionImaging imaging) {
  if (!imaging.render) {
    imaging.render = [](const VisualRegionSelection& selection, double scale, double maxPixelSize) {
      return DocumentViewportController::shared().renderRegionImage(selection, scale, maxPixelSize);
    };
  }
  if (!imaging.recognizer) imaging.recognizer = &TextRecognizer::recognizeLines;
  regionImaging_ = std::move(imaging);
}

QCoro::Task<Result<std::optional<AppState::RegionText>>> AppState::recognizeSelectedRegionText(
    TextRecognizer::Level level, bool usesLanguageCorrection, QStringList languages) {
  const std::optional<VisualRegionSelection> selection = ui->visualRegionSelection();
  if (!selection) {
    reportNoRegionSelected();
    co_return std::optional<RegionText>();
  }
  const QString key = regionOCRCacheKey(*selection);
  const bool cached = level == TextRecognizer::Level::accurate && usesLanguageCorrection;
  if (cached && ui->visualRegionOCRCacheKey() == key && ui->visualRegionOCRText()) {
    co_return RegionText{*selection, *ui->visualRegionOCRText()};
  }
  constexpr double readingScale = 2.0;
  constexpr double readingMaxPixels = 1600;
  const std::optional<QImage> image = regionImaging_.render(*selection, readingScale, readingMaxPixels);
  if (!image) {
    statusStore->reportFailure(QStringLiteral("Could not capture selected region"));
    co_return std::optional<RegionText>();
  }
  if (image->isNull()) {
    statusStore->setCurrent(RegionOCRService::description(RegionOCRError::missingImage));
    co_return std::optional<RegionText>();
  }
  const QPointer<AppState> self(this);
  auto reading =
      RegionOCRService::recognizeText(*image, level, usesLanguageCorrection, languages, regionImaging_.recognizer);
  const Result<QString> text = co_await reading;
  if (!self) co_return std::optional<RegionText>();
  if (!text) co_return std::unexpected(text.error());
  // Kept under the key of the region that was read, also when it has been replaced meanwhile.
  if (cached) {
    ui->setVisualRegionOCRCacheKey(key);
    ui->setVisualRegionOCRText(*text);
  }
  co_return RegionText{*selection, *text};
}

void AppState::recognizeSelectedRegion(RegionReading then) {
  if (!ui->visualRegionSelection()) {
    reportNoRegionSelected();
    return;
  }
  // One reading at a time; a second request while one runs is dropped without a word.
  if (ui->regionOCRInProgress()) return;
  ui->setRegionOCRInProgress(true);
  statusStore->setCurrent(QStringLiteral("OCR reading region…"));
  // Runs on to its end on its own; it holds the state weakly.
  readSelectedRegion(then, takeOCRReadingTicket());
}

QCoro::Task<> AppState::readSelectedRegion(RegionReading action, quint64 ticket) {
  const QPointer<AppState> self(this);
  const NextTurn turn;
  co_await turn;
  if (!self) co_return;
  auto reading = recognizeSelectedRegionText(readingLevel, readingLanguageCorrection, readingLanguages());
  const Result<std::optional<RegionText>> outcome = co_await reading;
  // Gone while the recogniser ran: nothing is left to report to.
  if (!self) co_return;
  if (!isLatestOCRReading(ticket)) {
    // A newer reading was asked for meanwhile: its text and status are the ones that count.
  } else if (!outcome) {
    statusStore->setCurrent(outcome.error().message);
  } else if (*outcome) {
    const VisualRegionSelection& selection = (*outcome)->selection;
    const QString text = (*outcome)->text.trimmed();
    const int page = selection.pageIndex + 1;
    if (text.isEmpty()) {
      statusStore->setCurrent(QStringLiteral("No text found in region"));
    } else {
      switch (action) {
        case RegionReading::copy:
          QGuiApplication::clipboard()->setText(text);
          statusStore->setCurrent(regionMessage(QStringLiteral("Copied OCR text"), selection));
          showRegionCopyToast(QStringLiteral("Text copied to clipboard"));
          break;
        case RegionReading::speak:
          voiceController->speakSelection(text, page, voiceRuntime());
          statusStore->setCurrent(regionMessage(QStringLiteral("Speaking OCR text"), selection));
          break;
        case RegionReading::speedRead:
          speedReaderController->start(text, QStringLiteral("region p.%1").arg(page), page, regionWordsPerMinute,
                                       speedReaderRuntime());
          break;
      }
    }
  }
  // Released a moment after the end, so the strip's busy state does not flicker off and on.
  clock_.schedule(regionReadingReleaseDelay, this, [this] { ui->setRegionOCRInProgress(false); });
}

void AppState::copyOCRTextForSelectedRegion() { recognizeSelectedRegion(RegionReading::copy); }

void AppState::speakOCRTextForSelectedRegion() { recognizeSelectedRegion(RegionReading::speak); }

void AppState::readSelectedRegionWithSpeedReader() { recognizeSelectedRegion(RegionReading::speedRead); }
