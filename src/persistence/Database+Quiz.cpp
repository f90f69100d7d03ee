/*
 * Stores quizzes in two parts: sessions with their own questions and answers, and a bank of
 * questions per document that gathers attempts over time. Questions are checked before they are
 * written. Writes of several statements run in one transaction and return before the commit when a
 * step fails. Reading a session pulls in its questions and answer count through further queries.
 * The bank is keyed by document and fingerprint, and attempts are recorded through that pair, so a
 * question must be banked first.
 */
#include "persistence/Database.h"

#include "persistence/DatabaseLog.h"
#include "quiz/records/QuizQuestionFingerprint.h"

#include <QByteArray>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Matches the columns option_a to option_d, so valid indexes run from 0 to 3. Changing it means
// changing the tables and the statements too.
constexpr int optionSlots = 4;

QString newUpperUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Slot i holds option i when there is one and it is not empty, else "-".
QString optionSlot(const QStringList& options, int i) {
  // The options "Yes" and "No" alone are stored as "Yes", "No", "-", "-". A fifth option is not
  // stored.
  return i < options.size() && !options[i].isEmpty() ? options[i] : QStringLiteral("-");
}

// The correct answer must be one of the four stored options and not an empty slot; anything
// else would be stored as a wrong answer.
bool namesAnOption(const QStringList& options, int index) {
  // The bounds are tested before options[index] is read. With two options index 2 is refused; with
  // five options index 4 is refused, since that option has no column.
  return index >= 0 && index < optionSlots && index < options.size() && !options[index].isEmpty();
}

// One bad question refuses the whole list, and callers ask before they begin a transaction. An
// empty list passes, so createQuizSession() can store a session without questions.
bool allQuestionsValid(const QList<PersistedQuizQuestion>& questions) {
  for (const auto& q : questions) {
    if (!namesAnOption(q.options, q.correctIndex)) {
      qCWarning(lcDatabase).noquote() << "[Database] refused quiz question" << q.id << "with correct index"
                                      << q.correctIndex << "of" << q.options.size() << "options";
      return false;
    }
  }
  return true;
}

// Starts inside the column list, so that callers can put INSERT or INSERT OR IGNORE in front. The
// order must match the bindAll() call in insertQuestions().
constexpr const char* questionColumns =
    "  id, session_id, position, page_index, question, option_a, option_b, option_c, option_d, correct_index, "
    "explanation, created_at\n"
    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";

// Positions count on from startPosition: three questions from 5 get 5, 6 and 7. It stops at the
// first failure and relies on the caller's transaction to leave nothing half written.
bool insertQuestions(Statement& insert, const QString& sessionId, const QList<PersistedQuizQuestion>& questions,
                     int startPosition, const QDateTime& now) {
  for (qsizetype offset = 0; offset < questions.size(); ++offset) {
    const PersistedQuizQuestion& q = questions[offset];
    // SQLite takes no new bindings on a statement that has been stepped until it is reset.
    insert.reset();
    insert.bindAll(q.id, sessionId, startPosition + static_cast<int>(offset), q.pageIndex, q.prompt,
                   optionSlot(q.options, 0), optionSlot(q.options, 1), optionSlot(q.options, 2),
                   optionSlot(q.options, 3), q.correctIndex, q.explanation, now);
    if (!insert.run()) return false;
  }
  return true;
}

constexpr const char* sessionColumns =
    "SELECT id, doc_id, doc_title, quiz_title, page_start, page_end, created_at, completed_at, score_percent\n"
    "FROM quiz_session\n";

}  // namespace

QString Database::quizDisplayTitle(const QString& storedTitle, int pageStart, int pageEnd) {
  // A title of only spaces counts as none. Pages 3 to 3 then give "Quiz for p.3", pages 3 to 7
  // "Quiz for p.3-7".
  const QString trimmed = storedTitle.trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  if (pageStart == pageEnd) return QStringLiteral("Quiz for p.%1").arg(pageStart);
  return QStringLiteral("Quiz for p.%1-%2").arg(pageStart).arg(pageEnd);
}

std::optional<QString> Database::createQuizSession(const QString& docId, const QString& docTitle,
                                                   const QString& quizTitle, int pageStart, int pageEnd,
                                                   const QList<PersistedQuizQuestion>& questions) {
  if (!db_ || !allQuestionsValid(questions)) return std::nullopt;
  const QString id = newUpperUuid();
  const QDateTime stamp = now();

  // The session and its questions appear together or not at all.
  Transaction transaction(db_);
  if (!transaction.began()) return std::nullopt;
  Statement session = prepare(
      "INSERT INTO quiz_session (id, doc_id, doc_title, quiz_title, page_start, page_end, created_at)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?);");
  session.bindAll(id, docId, docTitle, quizTitle, pageStart, pageEnd, stamp);
  if (!session.run()) return std::nullopt;
  Statement insert = prepare(QByteArray("INSERT INTO quiz_question (\n") + questionColumns);
  if (!insertQuestions(insert, id, questions, 0, stamp)) return std::nullopt;
  if (!transaction.commit()) return std::nullopt;
  return id;
}

bool Database::appendQuizQuestions(const QString& sessionId, const QList<PersistedQuizQuestion>& questions,
                                   int startPosition) {
  if (!db_ || !allQuestionsValid(questions)) return false;
  if (questions.isEmpty()) return true;
  Transaction transaction(db_);
  if (!transaction.began()) return false;
  // OR IGNORE: a question already stored under its id stays as it is.
  Statement insert = prepare(QByteArray("INSERT OR IGNORE INTO quiz_question (\n") + questionColumns);
  // An ignored question still uses up its position: if the second of three from 5 is already
  // stored, the new ones get 5 and 7. quizQuestions() only sorts by position, so a gap does not
  // change the order.
  return insertQuestions(insert, sessionId, questions, startPosition, now()) && transaction.commit();
}

// Expects the columns of sessionColumns, in that order, on a row whose first three columns the
// caller has found not NULL. Runs two more queries per session while the caller's statement is
// still open, so the cost of a list grows with its length.
PersistedQuizSession Database::readQuizSession(const Statement& row) const {
  PersistedQuizSession session;
  session.id = row.textOrEmpty(0);
  session.docId = row.textOrEmpty(1);
  session.docTitle = row.textOrEmpty(2);
  session.pageStart = row.integer(4);
  session.pageEnd = row.integer(5);
  session.quizTitle = quizDisplayTitle(row.textOrEmpty(3), session.pageStart, session.pageEnd);
  session.createdAt = row.instant(6);
  session.completedAt = row.optionalInstant(7);
  session.scorePercent = row.optionalReal(8);
  session.questions = quizQuestions(session.id);
  session.answerCount = quizAnswerCount(session.id);
  return session;
}

std::optional<PersistedQuizSession> Database::latestQuizSession(const QString& docId, std::optional<int> pageStart,
                                                                std::optional<int> pageEnd) const {
  // A page range counts only when both ends are given; with one alone the search covers the whole
  // document.
  const bool range = pageStart && pageEnd;
  QByteArray sql = QByteArray(sessionColumns) + "WHERE doc_id = ?";
  if (range) sql += " AND page_start = ? AND page_end = ?";
  // Unfinished sessions sort first (0 before 1), then the newest: an unfinished quiz from last
  // week wins over one completed today.
  sql += "ORDER BY CASE WHEN completed_at IS NULL THEN 0 ELSE 1 END ASC, created_at DESC\nLIMIT 1;";
  Statement query = prepare(sql);
  query.bind(1, docId);
  if (range) {
    query.bind(2, *pageStart);
    query.bind(3, *pageEnd);
  }
  if (!query.next() || query.isNull(0) || query.isNull(1) || query.isNull(2)) return std::nullopt;
  return readQuizSession(query);
}

QList<PersistedQuizSession> Database::recentQuizSessions(int limit) const {
  Statement query = prepare(QByteArray(sessionColumns) + "ORDER BY created_at DESC\nLIMIT ?;");
  // SQLite reads a negative LIMIT as no limit, so 0 and below are raised to 1.
  query.bindAll(std::max(limit, 1));
  QList<PersistedQuizSession> sessions;
  while (query.next()) {
    if (query.isNull(0) || query.isNull(1) || query.isNull(2)) continue;
    sessions.append(readQuizSession(query));
  }
  return sessions;
}

QList<PersistedQuizQuestion> Database::quizQuestions(const QString& sessionId) const {
  Statement query = prepare(
      "SELECT id, page_index, question, option_a, option_b, option_c, option_d, correct_index, explanation\n"
      "FROM quiz_question\n"
      "WHERE session_id = ?\n"
      "ORDER BY position ASC;");
  query.bindAll(sessionId);
  QList<PersistedQuizQuestion> questions;
  while (query.next()) {
    const auto id = query.text(0);
    const auto prompt = query.text(2);
    const auto explanation = query.text(8);
    QStringList options;
    // A NULL option is left out, which moves the later ones down: with option_b NULL, option_c
    // would sit at index 1 and correct_index could name the wrong text. The check for four options
    // below drops such a question; unused slots hold "-" and pass.
    for (int column = 3; column <= 6; ++column) {
      if (const auto option = query.text(column)) options << *option;
    }
    if (!id || !prompt || !explanation || options.size() != optionSlots) continue;
    questions.append({*id, query.integer(1), *prompt, options, query.integer(7), *explanation});
  }
  return questions;
}

bool Database::completeQuizSession(const QString& id, double scorePercent) {
  Statement update = prepare("UPDATE quiz_session SET completed_at = ?, score_percent = ? WHERE id = ?;");
  update.bindAll(now(), scorePercent, id);
  return update.run();
}

bool Database::resetQuizSession(const QString& id) {
  Transaction transaction(db_);
  if (!transaction.began()) return false;
  // Clears the answers as well as the result, so the quiz starts over with the same questions.
  // reopenQuizSession() clears only the result and keeps the answers.
  return run("DELETE FROM quiz_answer WHERE session_id = ?;", id) &&
         run("UPDATE quiz_session SET completed_at = NULL, score_percent = NULL WHERE id = ?;", id) &&
         transaction.commit();
}

bool Database::reopenQuizSession(const QString& id) {
  return run("UPDATE quiz_session SET completed_at = NULL, score_percent = NULL WHERE id = ?;", id);
}

bool Database::deleteQuizSession(const QString& id) {
  Transaction transaction(db_);
  if (!transaction.began()) return false;
  // Banked questions and their attempts are not touched here, so that history outlives the
  // session.
  return run("DELETE FROM quiz_answer WHERE session_id = ?;", id) &&
         run("DELETE FROM quiz_question WHERE session_id = ?;", id) &&
         run("DELETE FROM quiz_session WHERE id = ?;", id) && transaction.commit();
}

// Returns the number of sessions removed: 0 means there were none, no value means that a step
// failed.
std::optional<int> Database::deleteQuizSessions(const std::optional<QString>& docId) {
  Transaction transaction(db_);
  if (!transaction.began()) return std::nullopt;
  // For one document the answers and questions are found through its session rows, so those rows
  // must be deleted last.
  if (!docId) {
    if (!exec("DELETE FROM quiz_answer;") || !exec("DELETE FROM quiz_question;") || !exec("DELETE FROM quiz_session;"))
      return std::nullopt;
  } else if (!run("DELETE FROM quiz_answer WHERE session_id IN (SELECT id FROM quiz_session WHERE doc_id = ?);",
                  *docId) ||
             !run("DELETE FROM quiz_question WHERE session_id IN (SELECT id FROM quiz_session WHERE doc_id = ?);",
                  *docId) ||
             !run("DELETE FROM quiz_session WHERE doc_id = ?;", *docId)) {
    return std::nullopt;
  }
  // The session rows went last, so the count of the last statement is theirs.
  const int sessions = sqlite3_changes(db_);
  if (!transaction.commit()) return std::nullopt;
  return sessions;
}

bool Database::recordQuizAnswer(const QString& sessionId, const QString& questionId, int selectedIndex,
                                bool isCorrect) {
  if (selectedIndex < 0 || selectedIndex >= optionSlots) {
    qCWarning(lcDatabase).noquote() << "[Database] refused quiz answer with selected index" << selectedIndex;
    return false;
  }
  // The earlier answer goes only if the new one is stored.
  Transaction transaction(db_);
  if (!transaction.began()) return false;
  // Deleting first leaves one answer per question in a session, so quizAnswerCount() counts
  // answered questions, not tries.
  Statement remove = prepare("DELETE FROM quiz_answer WHERE session_id = ? AND question_id = ?;");
  remove.bindAll(sessionId, questionId);
  if (!remove.run()) return false;
  Statement insert = prepare(
      "INSERT INTO quiz_answer (session_id, question_id, selected_index, is_correct, answered_at)\n"
      "VALUES (?, ?, ?, ?, ?);");
  insert.bindAll(sessionId, questionId, selectedIndex, isCorrect, now());
  return insert.run() && transaction.commit();
}

QHash<QString, int> Database::quizAnswerSelections(const QString& sessionId) const {
  Statement query = prepare(
      "SELECT question_id, selected_index\n"
      "FROM quiz_answer\n"
      "WHERE session_id = ?;");
  query.bindAll(sessionId);
  QHash<QString, int> selections;
  while (query.next()) {
    if (const auto question = query.text(0)) selections.insert(*question, query.integer(1));
  }
  return selections;
}

int Database::quizAnswerCount(const QString& sessionId) const {
  Statement query = prepare("SELECT COUNT(*) FROM quiz_answer WHERE session_id = ?;");
  query.bindAll(sessionId);
  return query.next() ? query.integer(0) : 0;
}

int Database::upsertBankedQuizQuestions(const QList<QuizQuestionState>& questions, const QString& docId,
                                        const QString& purpose) {
  // 0 stands for nothing to do as well as for failure.
  if (!db_ || questions.isEmpty()) return 0;
  Transaction transaction(db_);
  if (!transaction.began()) return 0;
  // On a conflict the row keeps its id and created_at, which the update list leaves out, so
  // attempts recorded under that id stay attached to the refreshed question. The new UUID takes
  // effect only on a first insert.
  Statement upsert = prepare(
      "INSERT INTO quiz_question_bank (\n"
      "  id, doc_id, fingerprint, page_index, question, option_a, option_b, option_c, option_d,\n"
      "  correct_index, explanation, source_excerpt, origin, question_type, purpose, created_at, updated_at\n"
      ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
      "ON CONFLICT(doc_id, fingerprint) DO UPDATE SET\n"
      "  page_index=excluded.page_index, question=excluded.question,\n"
      "  option_a=excluded.option_a, option_b=excluded.option_b, option_c=excluded.option_c, "
      "option_d=excluded.option_d,\n"
      "  correct_index=excluded.correct_index, explanation=excluded.explanation,\n"
      "  source_excerpt=excluded.source_excerpt, origin=excluded.origin,\n"
      "  question_type=excluded.question_type, purpose=excluded.purpose, updated_at=excluded.updated_at;");
  const QDateTime stamp = now();
  int stored = 0;
  for (const QuizQuestionState& q : questions) {
    // Unlike in a session, a bad question is skipped here and the rest go on.
    if (!namesAnOption(q.options, q.correctIndex)) {
      qCWarning(lcDatabase).noquote() << "[Database] left out of the question bank: question" << q.id
                                      << "with correct index" << q.correctIndex;
      continue;
    }
    upsert.reset();
    upsert.bindAll(newUpperUuid(), docId, quizQuestionFingerprint(q), q.pageIndex, q.prompt, optionSlot(q.options, 0),
                   optionSlot(q.options, 1), optionSlot(q.options, 2), optionSlot(q.options, 3), q.correctIndex,
                   q.explanation, q.sourceExcerpt, quizQuestionOriginRaw(q.origin), quizQuestionTypeRaw(q.questionType),
                   purpose, stamp, stamp);
    if (!upsert.run()) return 0;
    // Counts writes, not rows: two questions with the same fingerprint add 2 and share one row.
    ++stored;
  }
  return transaction.commit() ? stored : 0;
}

bool Database::recordQuizQuestionAttempt(const std::optional<QString>& sessionId, std::optional<int> selectedIndex,
                                         bool isCorrect, bool wasSkipped, const QString& docId,
                                         const QString& fingerprint) {
  // The bank row is found in the statement itself: without one the SELECT yields no row to insert.
  Statement insert = prepare(
      "INSERT INTO quiz_question_attempt (bank_question_id, session_id, selected_index, is_correct, was_skipped, "
      "answered_at)\n"
      "SELECT id, ?, ?, ?, ?, ? FROM quiz_question_bank WHERE doc_id = ? AND fingerprint = ? LIMIT 1;");
  // Positions 1 to 5 fill the selected values, 6 and 7 the search for the bank row. Session and
  // selected index may be absent.
  insert.bind(1, sessionId);
  insert.bind(2, selectedIndex);
  insert.bind(3, isCorrect);
  insert.bind(4, wasSkipped);
  insert.bind(5, now());
  insert.bind(6, docId);
  insert.bind(7, fingerprint);
  // An INSERT whose SELECT finds no row still succeeds, so changedRows() is needed to return false
  // for a question that is not in the bank.
  return insert.run() && changedRows();
}

QList<BankedQuizQuestion> Database::bankedQuizQuestions(const QString& docId, int firstPage, int lastPage) const {
  // The LEFT JOIN keeps questions without attempts, with a count of 0. Counts and the last time
  // come from the joined rows, the latest result and skip flag from subqueries that pick one
  // attempt. Three attempts with is_correct 1, 0 and 1 give a count of 3 and a sum of 2. No order
  // is set for the rows.
  Statement query = prepare(
      "SELECT q.id, q.doc_id, q.fingerprint, q.page_index, q.question,\n"
      "       q.option_a, q.option_b, q.option_c, q.option_d, q.correct_index,\n"
      "       q.explanation, q.source_excerpt, q.origin, q.question_type, q.purpose,\n"
      "       COUNT(a.id), COALESCE(SUM(a.is_correct), 0),\n"
      // Attempts stamped in the same instant are told apart by the order they were written in.
      "       (SELECT a2.is_correct FROM quiz_question_attempt a2 WHERE a2.bank_question_id=q.id ORDER BY "
      "a2.answered_at DESC, a2.id DESC LIMIT 1),\n"
      "       COALESCE((SELECT a3.was_skipped FROM quiz_question_attempt a3 WHERE a3.bank_question_id=q.id ORDER "
      "BY a3.answered_at DESC, a3.id DESC LIMIT 1), 0),\n"
      "       MAX(a.answered_at)\n"
      "FROM quiz_question_bank q\n"
      "LEFT JOIN quiz_question_attempt a ON a.bank_question_id=q.id\n"
      "WHERE q.doc_id=? AND q.page_index BETWEEN ? AND ?\n"
      "GROUP BY q.id;");
  // Pages are given from 1 and stored from 0, both ends included: pages 3 to 5 search indexes 2 to
  // 4.
  query.bindAll(docId, firstPage - 1, lastPage - 1);
  QList<BankedQuizQuestion> bank;
  while (query.next()) {
    BankedQuizQuestion q;
    q.id = query.textOrEmpty(0);
    q.docId = query.textOrEmpty(1);
    q.fingerprint = query.textOrEmpty(2);
    q.pageIndex = query.integer(3);
    q.prompt = query.textOrEmpty(4);
    q.options = {query.textOrEmpty(5), query.textOrEmpty(6), query.textOrEmpty(7), query.textOrEmpty(8)};
    q.correctIndex = query.integer(9);
    q.explanation = query.textOrEmpty(10);
    q.sourceExcerpt = query.textOrEmpty(11);
    q.origin = query.textOrEmpty(12);
    q.questionType = query.textOrEmpty(13);
    q.purpose = query.textOrEmpty(14);
    q.attemptCount = query.integer(15);
    q.correctCount = query.integer(16);
    // Without attempts the subquery gives NULL; the check keeps that from being read as a wrong
    // answer and leaves latestCorrect at its initial value.
    if (!query.isNull(17)) q.latestCorrect = query.boolean(17);
    q.latestSkipped = query.boolean(18);
    q.lastAttemptAt = query.optionalInstant(19);
    bank.append(q);
  }
  return bank;
}
