/*
 * Keeps threads anchored to a quote on a document page, together with their comments. A thread is
 * archived by stamping a time, not by deleting its row, and both readers hide archived threads
 * unless asked. Comments have a table of their own, joined to their thread on reading and deleted
 * by thread id.
 */
#include "persistence/Database.h"

#include <QByteArray>

QList<PassageThread> Database::passageThreads(const std::optional<QString>& documentId, std::optional<int> pageIndex,
                                              bool includeArchived) const {
  // The constant condition lets the filters below start with AND, whichever of them are present.
  QByteArray sql =
      "SELECT id, document_id, page_index, quote, created_at, archived_at\n"
      "FROM passage_thread\n"
      "WHERE 1 = 1";
  if (documentId) sql += " AND document_id = ?";
  if (pageIndex) sql += " AND page_index = ?";
  if (!includeArchived) sql += " AND archived_at IS NULL";
  sql += " ORDER BY created_at ASC;";

  Statement query = prepare(sql);
  // Positions follow what was appended: with only a page given, the page takes 1; with both, the
  // document takes 1 and the page 2. Page 0 still filters, since the test is for presence, not
  // value.
  int position = 1;
  if (documentId) query.bind(position++, *documentId);
  if (pageIndex) query.bind(position++, *pageIndex);

  QList<PassageThread> threads;
  while (query.next()) {
    auto id = query.text(0);
    auto document = query.text(1);
    auto quote = query.text(3);
    if (!id || !document || !quote) continue;
    threads.append({*id, *document, query.integer(2), *quote, query.instant(4), query.optionalInstant(5)});
  }
  return threads;
}

bool Database::insertPassageThread(const PassageThread& thread) {
  // OR IGNORE: an anchor held by an active thread, or an id in use, inserts nothing.
  Statement insert = prepare(
      "INSERT OR IGNORE INTO passage_thread\n"
      "  (id, document_id, page_index, quote, created_at, archived_at)\n"
      "VALUES (?, ?, ?, ?, ?, ?);");
  insert.bindAll(thread.id, thread.documentId, thread.pageIndex, thread.quote, thread.createdAt, thread.archivedAt);
  // An ignored insert is no error to SQLite, so changedRows() is what turns it into false.
  return insert.run() && changedRows();
}

bool Database::updatePassageThreadAnchor(const QString& id, int pageIndex, const QString& quote) {
  Statement update = prepare("UPDATE passage_thread SET page_index = ?, quote = ? WHERE id = ?;");
  update.bindAll(pageIndex, quote, id);
  // False also when no thread has this id.
  return update.run() && changedRows();
}

bool Database::archivePassageThread(const QString& id, const QDateTime& at) {
  // Archiving a thread again replaces its earlier time.
  Statement update = prepare("UPDATE passage_thread SET archived_at = ? WHERE id = ?;");
  update.bindAll(at, id);
  return update.run();
}

QList<PassageThreadComment> Database::passageThreadComments(const QString& threadId, bool includeArchived) const {
  QByteArray sql =
      "SELECT c.id, c.thread_id, c.author_kind, c.text, c.citations_json, c.created_at, c.artifact_json\n"
      "FROM passage_thread_comment c\n"
      "JOIN passage_thread t ON t.id = c.thread_id\n"
      "WHERE c.thread_id = ?";
  // The flag looks at the thread, not the comment: without it an archived thread yields no
  // comments. The join also drops comments whose thread row is gone, whatever the flag.
  if (!includeArchived) sql += " AND t.archived_at IS NULL";
  sql += " ORDER BY c.created_at ASC;";

  Statement query = prepare(sql);
  query.bindAll(threadId);
  QList<PassageThreadComment> comments;
  while (query.next()) {
    auto id = query.text(0);
    auto thread = query.text(1);
    auto author = query.text(2);
    auto text = query.text(3);
    if (!id || !thread || !author || !text) continue;
    // Citations and artifact are passed on as read, so NULL in them does not drop the comment.
    comments.append({*id, *thread, *author, *text, query.text(4), query.instant(5), query.text(6)});
  }
  return comments;
}

bool Database::insertPassageThreadComment(const PassageThreadComment& comment) {
  Statement insert = prepare(
      "INSERT INTO passage_thread_comment\n"
      "  (id, thread_id, author_kind, text, citations_json, created_at, artifact_json)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?);");
  insert.bindAll(comment.id, comment.threadId, comment.authorKind, comment.text, comment.citationsJSON,
                 comment.createdAt, comment.artifactJSON);
  return insert.run();
}

bool Database::deletePassageThreadComments(const QString& threadId) {
  return run("DELETE FROM passage_thread_comment WHERE thread_id = ?;", threadId);
}
