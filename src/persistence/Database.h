#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "flashcards/records/Flashcard.h"
#include "flashcards/records/FlashcardDocSummary.h"
#include "narration/records/PersistedVoiceSession.h"
#include "persistence/FailureReporter.h"
#include "persistence/OpenEvent.h"
#include "persistence/PersistedRecentDocument.h"
#include "persistence/Statement.h"
#include "quiz/records/BankedQuizQuestion.h"
#include "quiz/records/PersistedQuizQuestion.h"
#include "quiz/records/PersistedQuizSession.h"
#include "quiz/records/QuizQuestionState.h"
#include "threads/records/PassageThread.h"
#include "threads/records/PassageThreadComment.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>

class DatabaseRecovery;
struct sqlite3;

// The application database: one SQLite connection to tarnwick.sqlite, its schema (created and
// migrated on every open) and one typed operation per statement. Main thread only, once open
// (a launch opens it on a thread of its own and hands it over: DatabaseOpenAhead).
//
// Reads give their empty result when the database is unavailable or a statement fails. Writes
// return whether they were stored, so no caller reports success over a lost write.
//
// What the user must know is reported, once each: a file that cannot be opened or fails its quick
// check is moved aside (never written over) as "<file>.damaged-<yyyyMMdd-HHmmss>" and a new one
// started with what still reads in it (DatabaseRecovery); a file this process may not change (a read-only home) is read
// from a copy in the private runtime folder, or read-only in place, and nothing is kept; the first write that fails
// after opening is said. Each is also logged as "[Database] CRITICAL: ...".
class Database {
 public:
  static constexpr const char* fileName = "tarnwick.sqlite";

  // Opens (creating when missing) the database at `filePath` and brings its schema up to date.
  explicit Database(const QString& filePath, FailureReporter report = {}, Clock& clock = Clock::shared());
  // The application's database: tarnwick.sqlite in $XDG_DATA_HOME/Tarnwick, or in the temporary
  // folder (logged and reported) when there is no usable data folder.
  static std::unique_ptr<Database> openDefault(FailureReporter report = {}, Clock& clock = Clock::shared());
  // The same file opened here and now, never one opened ahead (DatabaseOpenAhead).
  static std::unique_ptr<Database> openDefaultNow(FailureReporter report, Clock& clock);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Where failures after the opening are said (the opening reports to the constructor's).
  void setFailureReporter(FailureReporter report) { report_ = std::move(report); }

  // Whether this process may change the file at a path and make files beside it: access(2) by
  // default. Tests run as root, whom nothing refuses: they put another in. Returns the one replaced.
  using WritableCheck = bool (*)(const QString& filePath);
  static WritableCheck exchangeWritableCheck(WritableCheck check);

  // The connection, for code that prepares statements of its own; null when unavailable.
  sqlite3* handle() const { return db_; }
  bool isOpen() const { return db_ != nullptr; }
  // False when the file opened read-only: every write will fail.
  bool isWritable() const { return db_ != nullptr && writable_; }
  // Why the last write was not made, in words for the user: the database's own reason, or that
  // it could not be opened or only read.
  QString lastWriteError() const;
  // The file asked for (a read-only one is read through a copy elsewhere).
  const QString& path() const { return path_; }

  // A statement on this connection (invalid when the database is unavailable or the text is wrong).
  Statement prepare(std::string_view sql) const { return Statement(db_, sql); }
  Statement prepare(const char* sql) const { return Statement(db_, std::string_view(sql)); }
  Statement prepare(const QByteArray& sql) const {
    return Statement(db_, std::string_view(sql.constData(), static_cast<size_t>(sql.size())));
  }
  // Runs one statement with a single text parameter; true when it completed.
  bool run(std::string_view sql, const QString& text);
  // The instant an operation stamps on every row it writes.
  QDateTime now() const { return clock_.wallNow(); }

  // Recent documents, one row per source, newest first.
  bool recordRecentDocument(const QString& title, const QString& source, const QString& docType);
  bool deleteRecentDocument(const QString& source);
  QList<PersistedRecentDocument> recentDocuments(int limit, int offset) const;

  // Small pieces of application state as text values under text keys.
  bool setAppStateValue(const QString& key, const QString& value);
  std::optional<QString> appStateValue(const QString& key) const;
  bool deleteAppStateValue(const QString& key);

  // Passage threads and their comments.
  QList<PassageThread> passageThreads(const std::optional<QString>& documentId, std::optional<int> pageIndex,
                                      bool includeArchived) const;
  // False when the row was not stored, which includes an anchor or id that is already taken.
  bool insertPassageThread(const PassageThread& thread);
  // False when no row changed: unknown id, or the new anchor belongs to another active thread.
  bool updatePassageThreadAnchor(const QString& id, int pageIndex, const QString& quote);
  bool archivePassageThread(const QString& id, const QDateTime& at);
  QList<PassageThreadComment> passageThreadComments(const QString& threadId, bool includeArchived) const;
  bool insertPassageThreadComment(const PassageThreadComment& comment);
  bool deletePassageThreadComments(const QString& threadId);

  // Timing of an opened document becoming searchable.
  bool insertOpenEvent(const OpenEvent& event);

  // Quiz sessions, their questions and answers. A question whose correct index names no real
  // option (outside 0..3, or an empty slot) is refused rather than stored with a wrong answer.
  std::optional<QString> createQuizSession(const QString& docId, const QString& docTitle, const QString& quizTitle,
                                           int pageStart, int pageEnd, const QList<PersistedQuizQuestion>& questions);
  // Adds questions at positions startPosition, startPosition + 1...; an id already stored is
  // kept as it is. All or nothing.
  bool appendQuizQuestions(const QString& sessionId, const QList<PersistedQuizQuestion>& questions, int startPosition);
  // The session to resume: an unfinished one before any finished one, then the newest. The
  // page range applies only when both bounds are given.
  std::optional<PersistedQuizSession> latestQuizSession(const QString& docId, std::optional<int> pageStart,
                                                        std::optional<int> pageEnd) const;
  QList<PersistedQuizSession> recentQuizSessions(int limit) const;
  bool completeQuizSession(const QString& id, double scorePercent);
  // Forgets the answers and marks the session unfinished again.
  bool resetQuizSession(const QString& id);
  // Marks the session unfinished again, its answers kept (questions were added to it).
  bool reopenQuizSession(const QString& id);
  // One session with its questions and answers.
  bool deleteQuizSession(const QString& id);
  // The sessions of one document, or every session, with their questions and answers, in one
  // transaction. The question bank and its attempts are kept. Gives how many sessions went; none
  // when nothing was deleted because a statement failed.
  std::optional<int> deleteQuizSessions(const std::optional<QString>& docId);
  QList<PersistedQuizQuestion> quizQuestions(const QString& sessionId) const;
  // Replaces an earlier answer to the same question. selectedIndex must name an option (0..3).
  bool recordQuizAnswer(const QString& sessionId, const QString& questionId, int selectedIndex, bool isCorrect);
  QHash<QString, int> quizAnswerSelections(const QString& sessionId) const;
  int quizAnswerCount(const QString& sessionId) const;
  // "Quiz for p.12" or "Quiz for p.12-15" when the stored title is blank.
  static QString quizDisplayTitle(const QString& storedTitle, int pageStart, int pageEnd);

  // The question bank: one row per document and prompt fingerprint. An upsert keeps the row's
  // id and created_at. Returns how many questions were stored (refused ones are left out).
  int upsertBankedQuizQuestions(const QList<QuizQuestionState>& questions, const QString& docId,
                                const QString& purpose);
  // One answer (selectedIndex given) or skip (none) of the bank question (docId, fingerprint),
  // stamped now; sessionId is none for a quiz that is not stored. Nothing is written, and false
  // given, when the bank has no such question.
  bool recordQuizQuestionAttempt(const std::optional<QString>& sessionId, std::optional<int> selectedIndex,
                                 bool isCorrect, bool wasSkipped, const QString& docId, const QString& fingerprint);
  // Bank questions on the 1-based pages firstPage..lastPage, with their attempt statistics.
  QList<BankedQuizQuestion> bankedQuizQuestions(const QString& docId, int firstPage, int lastPage) const;

  // Saved narration recordings.
  QList<PersistedVoiceSession> recentVoiceSessions(int limit) const;
  QList<PersistedVoiceSession> voiceSessions(const QString& docId, int limit) const;
  // The newest recording with audio of exactly one page; a blank provider or voice matches any.
  std::optional<PersistedVoiceSession> savedVoiceSession(const QString& docId, int page,
                                                         const std::optional<QString>& provider,
                                                         const std::optional<QString>& voiceName) const;
  // A finished narration kept for replay; false when it was not written.
  bool insertVoiceSession(const PersistedVoiceSession& session);
  bool deleteVoiceSessions(const QStringList& ids);

  // Flashcards: counts, summaries, the due list (at most 200) and all cards (at most 500).
  // A summary carries the title of its document's newest card.
  int dueFlashcardCount(const std::optional<QString>& docId) const;
  int flashcardCount(const std::optional<QString>& docId) const;
  QList<FlashcardDocSummary> flashcardDocSummaries() const;
  QList<Flashcard> dueFlashcards(const std::optional<QString>& docId, bool recentFirst) const;
  QList<Flashcard> flashcards(const std::optional<QString>& docId, bool recentFirst) const;
  bool hasFlashcard(const QString& docId, int pageIndex) const;
  bool recordFlashcardReview(const QString& cardId, int quality);
  // The cards of one document, or all cards, together with their reviews.
  bool deleteFlashcards(const std::optional<QString>& docId);
  // Longest interval a card is rescheduled by: a hundred years. Intervals grow geometrically, so
  // without a cap a long run of easy grades would overflow the count of days.
  static constexpr int maxFlashcardIntervalDays = 36500;
  // A new card. An id that is already stored leaves that row as it was.
  bool insertFlashcard(const Flashcard& card);
  // Writes the card's schedule (next review, ease factor, interval, repetitions) to its row; the
  // interval is capped at maxFlashcardIntervalDays.
  bool rescheduleFlashcard(const Flashcard& card);
  // A graded answer: the card's new schedule and its review row with this quality, written
  // together or not at all.
  bool recordFlashcardGrade(const Flashcard& rescheduled, int quality);
  // One card together with its reviews.
  bool deleteFlashcard(const QString& id);

 private:
  void open();
  // Opens the file read-write and reads it through once (its quick check); null with the reason
  // when that fails, `damaged` saying whether the file itself is at fault.
  sqlite3* openChecked(const QString& file, QString& reason, bool& damaged) const;
  // Moves the file (and its journal files) aside for good; the path it now has.
  Result<QString> moveAside() const;
  // For a file this process may not change: a copy to read, or the file itself read-only.
  bool openReadOnly();
  void failedWrite(const QString& message);
  // The reason to the log; the sentence, with its point for a toast's one line, to the reporter.
  void report(const QString& reason, const StatusSentence& sentence) const;
  // That a damaged file was set aside, and what of it came into the new one.
  void reportSetAside(const QString& aside, const QString& damage, const DatabaseRecovery& recovery) const;
  void runSchemaSteps();
  bool exec(const char* sql, QString* error = nullptr);
  PersistedQuizSession readQuizSession(const Statement& row) const;
  static QList<Flashcard> readFlashcards(Statement& query);
  // True when the last write changed at least one row.
  bool changedRows() const;

  QString path_;
  Clock& clock_;
  FailureReporter report_;
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  bool failedWriteReported_ = false;
  QString lastFailedWrite_;
  // The private folder of the copy a read-only file is read through; removed with the database.
  QString readOnlyCopyFolder_;
};
