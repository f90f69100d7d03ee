/*
 * Turns a page request or a given text into a filled speed-reader store. Both start overloads
 * build the units first and leave with a status message when nothing readable comes of the input,
 * so the old session survives a failed start. Once there are tokens and a store, writeSession
 * replaces the session, the reader becomes the active modal and the unit count is reported. Page
 * requests first pass through parseArguments, which settles pages and rate, so the loop over pages
 * can rely on an ordered range inside the document.
 */
#include "speed_reader/SpeedReaderController.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageRange.h"
#include "speed_reader/SpeedReaderStore.h"
#include "viewer/DocumentViewportController.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

void reportSpeedReader(const SpeedReaderRuntime& runtime, const QString& message) {
  if (runtime.status) runtime.status->setCurrent(message);
}

// Clamping happens in 64 bits before narrowing, so a typed 5000000000 becomes maximumWpm instead
// of being cut to an unrelated int.
int clampedWpm(qint64 wpm) {
  return int(std::clamp<qint64>(wpm, SpeedReaderStore::minimumWpm, SpeedReaderStore::maximumWpm));
}

// A decimal integer: an optional sign, then ASCII digits only, within range.
std::optional<qint64> wordsPerMinuteNumber(const QString& text) {
  // The pattern settles the form and toLongLong the range: "+250" reads as 250, "2.5" fails the
  // pattern, and a run of thirty nines passes it but leaves ok false.
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  if (!decimal.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString readyMessage(qsizetype units) { return QStringLiteral("Speed reader ready (%1 words)").arg(units); }

// Fills the store with a new session; the modes the view chose (phrase grouping, continuous
// reading) stay, and voice sync is off until whoever wants it turns it on again.
void writeSession(SpeedReaderStore& store, const QList<SpeedReadWord>& words, int wpm, const QString& label, int first,
                  int last, const QString& sourceText, bool pageRange) {
  store.setWords(words);
  store.setWpm(wpm);
  store.setRangeLabel(label);
  store.setRangeStart(first);
  store.setRangeEnd(last);
  store.setSourceText(sourceText);
  store.setSourceIsPageRange(pageRange);
  store.setVoiceSyncEnabled(false);
}

}  // namespace

// viewport_ is a reference, so a viewport passed in must outlive the controller.
SpeedReaderController::SpeedReaderController(DocumentViewportController* viewport)
    : viewport_(viewport ? *viewport : DocumentViewportController::shared()) {}

void SpeedReaderController::start(const QString& arguments, const SpeedReaderRuntime& runtime) const {
  const DocumentDriverPtr driver = runtime.documents ? runtime.documents->driver() : nullptr;
  if (!driver) return reportSpeedReader(runtime, QStringLiteral("Open a document first"));
  // At least 1, because std::clamp on the next line needs its lower bound not to exceed its upper
  // one.
  const int pageCount = std::max(driver->pageCount(), 1);
  const int currentPage = std::clamp(viewport_.currentPageNumber().value_or(1), 1, pageCount);
  const auto parsed = parseArguments(arguments, pageCount, currentPage);
  if (!parsed) return reportSpeedReader(runtime, QString::fromLatin1(usageMessage));

  QList<SpeedReadWord> words;
  QStringList pageTexts;
  int tokenCount = 0;
  for (int page = parsed->firstPage; page <= parsed->lastPage; ++page) {
    // Pages are 1-based here and the driver's are zero-based: page 3 is text(2, 2). tokenCount
    // runs on across the pages, so if the first page holds 100 tokens, the marker after it and the
    // next page's first token both carry position 100.
    const QString text = driver->text(page - 1, page - 1);
    if (const QString trimmed = text.trimmed(); !trimmed.isEmpty()) pageTexts.append(trimmed);
    appendTokenUnits(text, tokenCount, words);
    // An empty page keeps its marker, so the reader still shows that a page went by.
    if (page < parsed->lastPage) words.append(pageBoundaryMarker(tokenCount));
  }
  // Markers alone are no session: a range of pages without text is reported as such.
  if (tokenCount == 0) return reportSpeedReader(runtime, QStringLiteral("No words found in selected range"));
  if (!runtime.speedReader) return;

  const QString label = parsed->firstPage == parsed->lastPage
                            ? QStringLiteral("p.%1").arg(parsed->firstPage)
                            : QStringLiteral("p.%1-%2").arg(parsed->firstPage).arg(parsed->lastPage);
  writeSession(*runtime.speedReader, words, parsed->wpm, label, parsed->firstPage, parsed->lastPage,
               pageTexts.join(QStringLiteral("\n\n")), true);
  if (runtime.ui) runtime.ui->setActiveModal(ActiveModal::speedReader);
  reportSpeedReader(runtime, readyMessage(words.size()));
}

void SpeedReaderController::start(const QString& text, const QString& label, std::optional<int> page, int wpm,
                                  const SpeedReaderRuntime& runtime) const {
  const QString trimmed = text.trimmed();
  QList<SpeedReadWord> words;
  int tokenCount = 0;
  appendTokenUnits(trimmed, tokenCount, words);
  if (words.isEmpty()) return reportSpeedReader(runtime, QStringLiteral("No words found in selected region"));
  if (!runtime.speedReader) return;

  // Without a known page, 1 fills both range ends. The false passed for pageRange below keeps the
  // session from matching this text to the page being narrated.
  const int sourcePage = page.value_or(1);
  writeSession(*runtime.speedReader, words, clampedWpm(wpm), label, sourcePage, sourcePage, trimmed, false);
  if (runtime.ui) runtime.ui->setActiveModal(ActiveModal::speedReader);
  reportSpeedReader(runtime, readyMessage(words.size()));
}

std::optional<SpeedReaderController::Arguments> SpeedReaderController::parseArguments(const QString& text,
                                                                                      int pageCount, int currentPage) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return Arguments{currentPage, currentPage, SpeedReaderStore::defaultWpm};

  // Only spaces separate pieces here; a tab stays inside its piece and does not read.
  const QStringList pieces = trimmed.split(u' ', Qt::SkipEmptyParts);
  int wpm = SpeedReaderStore::defaultWpm;
  std::optional<PageRange> range;
  const QString option = QStringLiteral("--wpm");
  const QString inlineOption = QStringLiteral("--wpm=");
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const QString& piece = pieces[i];
    if (piece == option) {
      // The separate form takes the next piece as its rate; a missing or unreadable one rejects
      // the whole text.
      const auto value = i + 1 < pieces.size() ? wordsPerMinuteNumber(pieces[i + 1]) : std::nullopt;
      if (!value) return std::nullopt;
      wpm = clampedWpm(*value);
      ++i;
      continue;
    }
    if (piece.startsWith(inlineOption)) {
      // An inline option whose rate does not read falls through and is tried as a page range.
      if (const auto value = wordsPerMinuteNumber(QString(piece).remove(inlineOption))) {
        wpm = clampedWpm(*value);
        continue;
      }
    }
    // A second range rejects the text, while a repeated rate replaces the earlier one.
    if (range) return std::nullopt;
    range = parsePageRange(piece, currentPage, pageCount);
    if (!range) return std::nullopt;
  }
  // A rate alone names no pages.
  if (!range) return std::nullopt;
  // Both ends are clamped before they are ordered: in a ten-page document a range from 12 to 8
  // becomes 10 and 8, then pages 8 to 10.
  const int first = std::clamp(range->first, 1, std::max(pageCount, 1));
  const int last = std::clamp(range->last, 1, std::max(pageCount, 1));
  return Arguments{std::min(first, last), std::max(first, last), wpm};
}
