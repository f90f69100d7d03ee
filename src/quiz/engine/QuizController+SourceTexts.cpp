#include "quiz/engine/QuizController.h"

#include "documents/text/StudyText.h"

#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveClockText.h"
#include "live/records/LiveSessionStore.h"
#include "platform/DateFormatting.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

namespace {
constexpr int liveTranscriptSegmentLimit = 40;
constexpr int associatedLiveSessionLimit = 4;

QString quizDocumentSourceKey(const QuizRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  return QuizController::normalizedSourceKey(documents ? documents->currentDocumentSource() : QString());
}

QList<LiveTranscriptSegment> lastLiveSegments(const QList<LiveTranscriptSegment>& segments) {
  return segments.mid(std::max<qsizetype>(segments.size() - liveTranscriptSegmentLimit, 0));
}

// "[LIVE m:ss] " and the text as stored; a start before the session's counts as its start.
QString liveTranscriptLine(const LiveTranscriptSegment& segment) {
  return QStringLiteral("[LIVE ") + liveClockText(std::max<qint64>(segment.startMs(), 0)) + QStringLiteral("] ") +
         segment.text();
}

QString liveTranscriptLines(const QList<LiveTranscriptSegment>& segments) {
  QStringList lines;
  lines.reserve(segments.size());
  for (const LiveTranscriptSegment& segment : segments) lines << liveTranscriptLine(segment);
  return lines.join(QLatin1Char('\n'));
}

// The segments of the newest saved session recorded on the document, even when it has none; none
// without such a session. Folders are read one at a time and the walk stops at the first match.
std::optional<QList<LiveTranscriptSegment>> newestSavedSessionSegments(const QString& documentKey) {
  for (const QUrl& folder : LiveSessionStore::sessionFolders()) {
    const std::optional<LoadedLiveSession> session = LiveSessionStore::loadSession(folder);
    if (session && QuizController::normalizedSourceKey(session->manifest.documentSource) == documentKey) {
      return session->segments;
    }
  }
  return std::nullopt;
}
}  // namespace

QString QuizController::documentPagesText(int firstPage, int lastPage, const QuizRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  if (!driver) return {};
  // Drivers clamp what they are asked for, so a page past the end would repeat the last page's
  // text under another number: pages outside the document give nothing.
  const int last = std::min(lastPage, driver->pageCount());
  const auto pageText = [&driver](int index) { return driver->text(index, index); };
  QStringList sections;
  for (int page = std::max(firstPage, 1); page <= last; ++page) {
    // Without its page number, running head and footnote marks, and with each heading a block of
    // its own, so no question is made of them.
    const QString text = StudyText::cleanedAt(page - 1, driver->pageCount(), pageText).trimmed();
    if (!text.isEmpty()) sections << QStringLiteral("## Page ") + QString::number(page) + QLatin1Char('\n') + text;
  }
  return sections.join(QStringLiteral("\n\n"));
}

QString QuizController::normalizedSourceKey(const QString& source) {
  if (source.isEmpty()) return source;
  const QUrl url(source, QUrl::StrictMode);
  if (url.isValid() && !url.scheme().isEmpty()) return source;
  return QDir::cleanPath(QDir::current().absoluteFilePath(source));
}

std::optional<QString> QuizController::liveSessionTranscriptContext(const QuizRuntime& runtime) {
  const QString documentKey = quizDocumentSourceKey(runtime);
  const LiveModeStore* live = runtime.liveMode;
  QList<LiveTranscriptSegment> chosen;
  if (live && live->isRunning() && !live->segments().isEmpty()) {
    // Whatever document the running session belongs to.
    chosen = live->segments();
  } else if (live && live->replaySession() &&
             normalizedSourceKey(live->replaySession()->manifest.documentSource) == documentKey) {
    chosen = live->replaySession()->segments;
  } else {
    chosen = newestSavedSessionSegments(documentKey).value_or(QList<LiveTranscriptSegment>());
  }

  // Blank lines are dropped after the cut, so they are not made up for with older ones.
  QList<LiveTranscriptSegment> kept;
  for (const LiveTranscriptSegment& segment : lastLiveSegments(chosen)) {
    if (!segment.text().trimmed().isEmpty()) kept << segment;
  }
  if (kept.isEmpty()) return std::nullopt;
  return QStringLiteral(
             "<live_session_transcript>\nFinalized transcript from the reader's active or most recently opened Live "
             "session:\n") +
         liveTranscriptLines(kept) + QStringLiteral("\n</live_session_transcript>");
}

QString QuizController::associatedLiveSessionsContext(const QuizRuntime& runtime) {
  const QString documentKey = quizDocumentSourceKey(runtime);
  QStringList blocks;
  for (const QUrl& folder : LiveSessionStore::sessionFolders()) {
    if (blocks.size() >= associatedLiveSessionLimit) break;
    const std::optional<LoadedLiveSession> session = LiveSessionStore::loadSession(folder);
    if (!session || normalizedSourceKey(session->manifest.documentSource) != documentKey) continue;
    // The session being recorded now is the live source's, not a saved one.
    const LiveModeStore* live = runtime.liveMode;
    if (live && live->isRunning() && session->manifest.status == LiveSessionManifest::Status::recording) continue;
    if (session->segments.isEmpty()) continue;
    blocks << QStringLiteral("## Saved Live session · ") +
                  DateFormatting::abbreviatedDateShortTime(session->manifest.startedAt) + QLatin1Char('\n') +
                  liveTranscriptLines(lastLiveSegments(session->segments));
  }
  if (blocks.isEmpty()) return {};
  return QStringLiteral("<associated_live_sessions>\n") + blocks.join(QStringLiteral("\n\n")) +
         QStringLiteral("\n</associated_live_sessions>");
}
