/*
 * Stores study cards in SQLite and answers which of them are due, for one document or for the
 * whole table. The list queries share one column list and hand their statement to one row reader,
 * so those two must change together. Grading a card writes its new schedule and a review entry in
 * one transaction, and the deletes clear the reviews along with their cards. The schedule is
 * worked out by the caller; here it is only written, with the interval capped.
 */
#include "persistence/Database.h"

#include <QByteArray>

#include <algorithm>

namespace {
// readFlashcards() reads these columns by number, so a column added or moved here shifts the
// indexes there. The text stops after FROM so that callers can append their own WHERE and ORDER
// BY.
constexpr const char* cardColumns =
    "SELECT id, doc_id, doc_title, doc_source, page_index, front, back, created_at, next_review_at, ease_factor, "
    "interval_days, repetitions\n"
    "FROM flashcard";
}  // namespace

QList<Flashcard> Database::readFlashcards(Statement& query) {
  QList<Flashcard> cards;
  while (query.next()) {
    const auto id = query.text(0);
    const auto docId = query.text(1);
    const auto docTitle = query.text(2);
    const auto front = query.text(5);
    const auto back = query.text(6);
    // A row with NULL in one of these five columns is left out rather than failing the whole list,
    // so a list can be shorter than its LIMIT or the matching count.
    if (!id || !docId || !docTitle || !front || !back) continue;
    cards.append({*id, *docId, *docTitle, query.textOrEmpty(3), query.integer(4), *front, *back, query.instant(7),
                  query.instant(8), query.real(9), query.integer(10), query.integer(11)});
  }
  return cards;
}

int Database::dueFlashcardCount(const std::optional<QString>& docId) const {
  QByteArray sql = "SELECT COUNT(*) FROM flashcard WHERE next_review_at <= ?";
  // The document's placeholder comes after the time, so it is bound at 2; in flashcardCount()
  // there is no time and it is bound at 1.
  if (docId) sql += " AND doc_id = ?";
  Statement query = prepare(sql);
  query.bind(1, now());
  if (docId) query.bind(2, *docId);
  return query.next() ? query.integer(0) : 0;
}

int Database::flashcardCount(const std::optional<QString>& docId) const {
  QByteArray sql = "SELECT COUNT(*) FROM flashcard";
  if (docId) sql += " WHERE doc_id = ?";
  Statement query = prepare(sql);
  if (docId) query.bind(1, *docId);
  return query.next() ? query.integer(0) : 0;
}

QList<FlashcardDocSummary> Database::flashcardDocSummaries() const {
  // The title comes from the document's newest card, with rowid deciding between equal times. For
  // three cards of which one has next_review_at in the past, the row holds total 3 and due 1.
  Statement query = prepare(
      "SELECT doc_id,\n"
      "       (SELECT newest.doc_title FROM flashcard AS newest WHERE newest.doc_id = flashcard.doc_id\n"
      "        ORDER BY newest.created_at DESC, newest.rowid DESC LIMIT 1) AS doc_title,\n"
      "       COUNT(*) AS total,\n"
      "       SUM(CASE WHEN next_review_at <= ? THEN 1 ELSE 0 END) AS due\n"
      "FROM flashcard\n"
      "GROUP BY doc_id\n"
      "ORDER BY MAX(created_at) DESC;");
  query.bindAll(now());
  QList<FlashcardDocSummary> summaries;
  while (query.next()) {
    const auto docId = query.text(0);
    const auto title = query.text(1);
    if (!docId || !title) continue;
    summaries.append({*docId, *title, query.integer(2), query.integer(3)});
  }
  return summaries;
}

QList<Flashcard> Database::dueFlashcards(const std::optional<QString>& docId, bool recentFirst) const {
  QByteArray sql = QByteArray(cardColumns) + "\nWHERE next_review_at <= ?";
  if (docId) sql += " AND doc_id = ?";
  // The cap is on the list only: with 250 due cards dueFlashcardCount() gives 250 and this reads
  // 200, the longest overdue first unless recentFirst is set.
  sql += recentFirst ? " ORDER BY created_at DESC LIMIT 200;" : " ORDER BY next_review_at ASC LIMIT 200;";
  Statement query = prepare(sql);
  query.bind(1, now());
  if (docId) query.bind(2, *docId);
  return readFlashcards(query);
}

QList<Flashcard> Database::flashcards(const std::optional<QString>& docId, bool recentFirst) const {
  QByteArray sql = cardColumns;
  if (docId) sql += " WHERE doc_id = ?";
  sql += recentFirst ? " ORDER BY created_at DESC LIMIT 500;" : " ORDER BY next_review_at ASC LIMIT 500;";
  Statement query = prepare(sql);
  if (docId) query.bind(1, *docId);
  return readFlashcards(query);
}

bool Database::hasFlashcard(const QString& docId, int pageIndex) const {
  Statement query = prepare("SELECT 1 FROM flashcard WHERE doc_id = ? AND page_index = ? LIMIT 1;");
  query.bindAll(docId, pageIndex);
  return query.next();
}

bool Database::recordFlashcardReview(const QString& cardId, int quality) {
  Statement insert = prepare("INSERT INTO flashcard_review (card_id, quality, reviewed_at) VALUES (?, ?, ?);");
  insert.bindAll(cardId, quality, now());
  return insert.run();
}

bool Database::deleteFlashcards(const std::optional<QString>& docId) {
  // Foreign keys are not enforced, so the reviews of the deleted cards go in the same transaction.
  Transaction transaction(db_);
  if (!transaction.began()) return false;
  if (!docId) return exec("DELETE FROM flashcard_review;") && exec("DELETE FROM flashcard;") && transaction.commit();
  // Reviews must go first: the subquery finds them through the card rows, and once those are
  // deleted it would match nothing.
  return run("DELETE FROM flashcard_review WHERE card_id IN (SELECT id FROM flashcard WHERE doc_id = ?);", *docId) &&
         run("DELETE FROM flashcard WHERE doc_id = ?;", *docId) && transaction.commit();
}

bool Database::insertFlashcard(const Flashcard& card) {
  Statement insert = prepare(
      "INSERT OR IGNORE INTO flashcard\n"
      "  (id, doc_id, doc_title, doc_source, page_index, front, back, created_at, next_review_at, ease_factor, "
      "interval_days, repetitions)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  insert.bindAll(card.id, card.docId, card.docTitle, card.docSource, card.pageIndex, card.front, card.back,
                 card.createdAt, card.nextReviewAt, card.easeFactor, card.intervalDays, card.repetitions);
  // An id already in use is ignored and the stored card stays. The result is that of run() alone,
  // so it does not tell a new card from an ignored one.
  return insert.run();
}

bool Database::rescheduleFlashcard(const Flashcard& card) {
  Statement update = prepare(
      "UPDATE flashcard\n"
      "SET next_review_at = ?, ease_factor = ?, interval_days = ?, repetitions = ?\n"
      "WHERE id = ?;");
  // Only the interval is capped, at maxFlashcardIntervalDays; next_review_at is written as given.
  update.bindAll(card.nextReviewAt, card.easeFactor, std::min<qint64>(card.intervalDays, maxFlashcardIntervalDays),
                 card.repetitions, card.id);
  return update.run();
}

bool Database::recordFlashcardGrade(const Flashcard& rescheduled, int quality) {
  // Stopped between the two, a card would keep a schedule without its review, or the reverse.
  Transaction transaction(db_);
  if (!transaction.began()) return false;
  // Neither helper opens a transaction, so both writes belong to the one begun here.
  return rescheduleFlashcard(rescheduled) && recordFlashcardReview(rescheduled.id, quality) && transaction.commit();
}

bool Database::deleteFlashcard(const QString& id) {
  // As for the document deletes: no review outlives its card.
  Transaction transaction(db_);
  if (!transaction.began()) return false;
  return run("DELETE FROM flashcard_review WHERE card_id = ?;", id) && run("DELETE FROM flashcard WHERE id = ?;", id) &&
         transaction.commit();
}
