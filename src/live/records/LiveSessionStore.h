#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "live/records/LivePerformanceSample.h"
#include "live/records/LiveSessionManifest.h"
#include "live/records/LiveSessionSummary.h"
#include "live/records/LoadedLiveSession.h"
#include "retrieval/LiveSourceSuggestion.h"
#include "retrieval/LiveTranscriptSegment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class LiveJsonLinesFile;

// The writer of one live session folder, and the static operations on the folders of all
// sessions: where their root is, the intent of any saved folder, listing and reading them back.
//
// A folder is a session folder exactly when it holds session.json. Beside it: transcript.jsonl,
// suggestions.jsonl and performance.jsonl (JSON Lines, only appended to), intent.json,
// insights.json (read, never written), the kept audio and, after a re-transcription,
// transcript-previous.jsonl. Every file is compact JSON with InternetDateTime dates.
//
// The instance operations run on the main thread; the static ones keep no state and may run
// anywhere. Times come from Clock::shared().
class LiveSessionStore {
 public:
  // The QSettings key that holds the chosen root folder's path.
  static constexpr const char* sessionsDirectoryKey = "liveSessionsDirectory";
  // The environment variable consulted while the key holds nothing usable.
  static constexpr const char* sessionsDirectoryVariable = "TARNWICK_LIVE_SESSIONS_DIR";
  // A heartbeat rewrites session.json at most this often.
  static constexpr std::chrono::seconds heartbeatInterval{2};

  // A new session folder under the root, holding its first manifest and three empty JSON Lines
  // files. Fails with the system's reason when the folder cannot be made.
  static Result<std::unique_ptr<LiveSessionStore>> create(const QString& documentTitle, const QString& documentSource);
  // Reopens a saved folder to write a new transcript of it. The new lines go to a temporary file;
  // the saved transcript stays as it is until commitRetranscription(). Fails with
  // LiveSessionStoreError::noReadableManifest, leaving the folder untouched.
  static Result<std::unique_ptr<LiveSessionStore>> reopenForRetranscription(const QUrl& folder);

  // Closes what is still open; an uncommitted new transcript is deleted.
  ~LiveSessionStore();
  LiveSessionStore(const LiveSessionStore&) = delete;
  LiveSessionStore& operator=(const LiveSessionStore&) = delete;

  const QUrl& folder() const { return folder_; }
  // audio.m4a, or for a reopened session the file its manifest names.
  const QUrl& audioURL() const { return audioURL_; }
  QUrl manifestURL() const { return fileURL(manifestFileName); }
  QUrl transcriptURL() const { return fileURL(transcriptFileName); }
  QUrl suggestionsURL() const { return fileURL(suggestionsFileName); }
  QUrl intentURL() const { return fileURL(intentFileName); }
  QUrl performanceURL() const { return fileURL(performanceFileName); }

  // Callers set audioFile or importedAudioPath here, then call writeManifest().
  LiveSessionManifest& manifest() { return manifest_; }
  const LiveSessionManifest& manifest() const { return manifest_; }

  // Swaps the manifest in through a temporary file and an atomic rename; when that fails it is
  // written over session.json directly. Failures are otherwise ignored: the next write tries again.
  void writeManifest();
  // Records the elapsed time, at most once per heartbeatInterval; the first one always writes.
  void heartbeat(qint64 durationMs);
  // One line each; a record that cannot be encoded or written is dropped.
  void appendTranscript(const LiveTranscriptSegment& segment);
  void appendSuggestion(const LiveSourceSuggestion& suggestion);
  void appendPerformance(const LivePerformanceSample& sample);
  // Rewrites the folder's intent (see writeIntent).
  Result<void> updateIntent(const QString& description, const QStringList& goals);
  // For a reopened store: keeps the saved transcript as transcript-previous.jsonl (replacing an
  // older one) and puts the new one in its place. Call it when the re-transcription succeeded,
  // before finish(). Refused, keeping the saved transcript, when the new one could not be written
  // whole. Nothing to do for a new session.
  Result<void> commitRetranscription();
  // Writes the final manifest and closes the files. Nothing is written through the store after.
  void finish(qint64 durationMs, LiveSessionManifest::Status status);

  // The root: the path under sessionsDirectoryKey, else sessionsDirectoryVariable, else the
  // default; each trimmed, a leading "~" expanded, standardized, and passed over when it names a
  // folder of the kernel's (a stored one is refused: StoredPreference::refuse). Created when
  // missing (a failure is ignored here and shows when a session folder cannot be made).
  static QUrl sessionsDirectory();
  // $XDG_DATA_HOME/Tarnwick/LiveSessions as a file URL. Creates nothing.
  static QUrl defaultSessionsDirectory();
  // Stores the standardized path of `folder` under sessionsDirectoryKey; a folder of the kernel's
  // is never stored.
  static void setSessionsDirectory(const QUrl& folder);
  // Rewrites intent.json of any session folder, atomically: the description and each goal
  // trimmed, blank goals dropped, updatedAt now.
  static Result<void> writeIntent(const QString& description, const QStringList& goals, const QUrl& folder);

  // Session folders in the root and one level below it (inside a folder that is no session
  // folder), newest first by name. Empty when the root cannot be listed.
  static QList<QUrl> sessionFolders();
  // Summaries of the first `limit` session folders; one whose manifest cannot be read is left
  // out but uses up its place.
  static QList<LiveSessionSummary> recentSessions(int limit);
  // The whole session, or none when its manifest cannot be read. Lines that do not decode are
  // skipped; a missing or unreadable intent or insights file reads as none.
  static std::optional<LoadedLiveSession> loadSession(const QUrl& folder);
  // Rewrites every session that still says recording as interrupted, keeping its last heartbeat's
  // time and duration, and returns those folders. Run once at launch, before any session starts.
  static QList<QUrl> markInterruptedSessions();

  static constexpr const char* manifestFileName = "session.json";
  static constexpr const char* transcriptFileName = "transcript.jsonl";
  static constexpr const char* previousTranscriptFileName = "transcript-previous.jsonl";
  static constexpr const char* suggestionsFileName = "suggestions.jsonl";
  static constexpr const char* performanceFileName = "performance.jsonl";
  static constexpr const char* intentFileName = "intent.json";
  static constexpr const char* insightsFileName = "insights.json";
  static constexpr const char* audioFileName = "audio.m4a";

 private:
  explicit LiveSessionStore(const QUrl& folder);
  // The 30-character folder name for a session started at `moment`: local time as
  // "yyyy-MM-dd-HHmmss-SSS", a hyphen and 8 upper-case hexadecimal digits of a new UUID.
  static QString makeFolderName(const QDateTime& moment);
  QUrl fileURL(const char* name) const;
  QString filePath(const QString& name) const;
  std::unique_ptr<LiveJsonLinesFile> openLog(const QString& fileName, bool truncateToNew) const;
  void discardNewTranscript();

  QUrl folder_;
  QUrl audioURL_;
  std::unique_ptr<LiveJsonLinesFile> transcript_;
  std::unique_ptr<LiveJsonLinesFile> suggestions_;
  std::unique_ptr<LiveJsonLinesFile> performance_;
  LiveSessionManifest manifest_;
  std::optional<Clock::TimePoint> lastHeartbeatWriteAt_;  // none until the first heartbeat
  // A reopened session's new transcript until it is committed: a hidden file in the folder.
  QString newTranscriptName_;
  bool reopened_ = false;
  bool committed_ = false;
  bool finished_ = false;
};
