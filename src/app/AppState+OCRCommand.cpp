#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/NextTurn.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageRange.h"
#include "viewer/DocumentViewportController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>

// ":ocr": the text of whole PDF pages read on the device and copied as Markdown, and keyboard
// access to the selected region's copy and speak actions.

namespace {
const QString usage = QStringLiteral("Usage: :ocr [--fast] [p|page|a|all|3|3-5|1,3-5]");

// Pages are drawn 1.5 times their size in points, but never wider than this many pixels, so
// memory holds one moderate image at a time.
constexpr double pageRenderScale = 1.5;
constexpr double pageRenderMaxWidth = 1600;

bool isFastFlag(const QString& word) {
  const QString lowered = word.toLower();
  return lowered == u"--fast" || lowered == u"fast";
}

// Reads the pages one after the other. Starts on a later turn and ends quietly when the state
// is gone by then; once started it goes on with copies of what it needs, so the clipboard is
// written even when the state goes meanwhile (only the report then has nowhere to go).
QCoro::Task<> readPages(QPointer<AppState> state, quint64 ticket, QList<int> pages, TextRecognizer::Level level,
                        bool usesLanguageCorrection, QString label) {
  const NextTurn turn;
  co_await turn;
  if (!state) co_return;
  const AppState::PageOCRSources sources = state->pageOCRSources();

  QStringList entries;
  for (const int page : pages) {
    QString entry = QStringLiteral("## Page %1").arg(page);
    const std::optional<QImage> image = sources.render(page - 1);
    if (!image || image->isNull()) {
      entries.append(entry + QStringLiteral("\n\n_Could not render page._"));
      continue;
    }
    auto reading = RegionOCRService::recognizeText(*image, level, usesLanguageCorrection, {"en-US"}, sources.recognize);
    const Result<QString> text = co_await reading;
    if (!text) {
      entry += QStringLiteral("\n\n_OCR failed: ") + text.error().message + u'_';
    } else {
      const QString trimmed = text->trimmed();
      entry += QStringLiteral("\n\n") + (trimmed.isEmpty() ? QStringLiteral("_No text found._") : trimmed);
    }
    entries.append(entry);
  }

  // A newer reading was asked for meanwhile: its text and status are the ones that count.
  if (state && !state->isLatestOCRReading(ticket)) co_return;
  const QString markdown = entries.join(QStringLiteral("\n\n")).trimmed();
  if (markdown.isEmpty()) {
    if (state) state->statusStore->setCurrent(QStringLiteral("No text found"));
    co_return;
  }
  QGuiApplication::clipboard()->setText(markdown);
  if (state) state->statusStore->setCurrent(QStringLiteral("Copied OCR text · ") + label);
}
}  // namespace

void AppState::runOCRCommand(const QString& arguments) {
  const QString trimmed = arguments.trimmed();
  const QString lowered = trimmed.toLower();
  if (lowered == u"speak" || lowered == u"--speak") {
    speakOCRTextForSelectedRegion();
    return;
  }
  const OCRArguments parsed = parseOCRArguments(trimmed);
  // With a region and no pages the flag plays no part: the region is always read accurately.
  if (parsed.selection.isEmpty() && ui->visualRegionSelection()) {
    copyOCRTextForSelectedRegion();
    return;
  }
  const DocumentDriverPtr& driver = documents->driver();
  if (!driver) {
    statusStore->setCurrent(QStringLiteral("Open a document first"));
    return;
  }
  const DocumentViewportController& viewport = DocumentViewportController::shared();
  if (!viewport.pdfView()) {
    statusStore->setCurrent(QStringLiteral("OCR is available for PDFs first"));
    return;
  }
  const int pageCount = std::max(driver->pageCount(), 1);
  const int currentPage = std::min(viewport.currentPageNumber().value_or(1), pageCount);
  const std::optional<QList<int>> pages = resolveOCRPages(parsed.selection, pageCount, std::max(currentPage, 1));
  if (!pages || pages->isEmpty()) {
    statusStore->reportFailure(usage);
    return;
  }
  const QString label = ocrPageLabel(*pages);
  statusStore->setCurrent(QStringLiteral("OCR reading ") + label + QStringLiteral("…"));
  const TextRecognizer::Level level = parsed.fast ? TextRecognizer::Level::fast : TextRecognizer::Level::accurate;
  readPages(this, takeOCRReadingTicket(), *pages, level, !parsed.fast, label);
}

AppState::OCRArguments AppState::parseOCRArguments(const QString& arguments) {
  OCRArguments parsed;
  QStringList kept;
  for (const QString& word : arguments.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (isFastFlag(word)) {
      parsed.fast = true;
    } else {
      kept.append(word);
    }
  }
  parsed.selection = kept.join(u' ');
  return parsed;
}

std::optional<QList<int>> AppState::resolveOCRPages(const QString& selection, int pageCount, int currentPage) {
  const QString text = selection.trimmed().toLower();
  if (text.isEmpty() || text == u"p" || text == u"page") return QList<int>{currentPage};
  if (text == u"a" || text == u"all") {
    QList<int> every;
    for (int page = 1; page <= pageCount; ++page) every.append(page);
    return every;
  }
  // The words for the current page are no selection of this command; the shared reader refuses them.
  return parsePageSelection(text, pageCount);
}

QString AppState::ocrPageLabel(const QList<int>& pages) {
  if (pages.isEmpty()) return QStringLiteral("p.--");
  QStringList runs;
  qsizetype start = 0;
  while (start < pages.size()) {
    qsizetype end = start;
    while (end + 1 < pages.size() && pages[end + 1] == pages[end] + 1) ++end;
    runs.append(end == start ? QString::number(pages[start])
                             : QStringLiteral("%1-%2").arg(pages[start]).arg(pages[end]));
    start = end + 1;
  }
  return QStringLiteral("p.") + runs.join(u',');
}

AppState::PageOCRSources AppState::pageOCRSources() const {
  PageOCRSources sources = pageOCRSources_;
  if (!sources.render) {
    sources.render = [](int pageIndex) {
      return DocumentViewportController::shared().pageThumbnail(pageIndex, pageRenderScale, pageRenderMaxWidth);
    };
  }
  if (!sources.recognize) sources.recognize = &TextRecognizer::recognizeLines;
  return sources;
}
