#include "persistence/Database.h"

#include <algorithm>

bool Database::recordRecentDocument(const QString& title, const QString& source, const QString& docType) {
  // One row per source: opening it again keeps the row and its id and moves it to the front.
  Statement upsert = prepare(
      "INSERT INTO recent_document (title, source, doc_type, last_opened_at)\n"
      "VALUES (?, ?, ?, ?)\n"
      "ON CONFLICT(source) DO UPDATE SET\n"
      "  title = excluded.title,\n"
      "  doc_type = excluded.doc_type,\n"
      "  last_opened_at = excluded.last_opened_at;");
  upsert.bindAll(title, source, docType, now());
  return upsert.run();
}

bool Database::deleteRecentDocument(const QString& source) {
  return run("DELETE FROM recent_document WHERE source = ?;", source);
}

QList<PersistedRecentDocument> Database::recentDocuments(int limit, int offset) const {
  Statement query = prepare(
      "SELECT id, title, source, doc_type, last_opened_at\n"
      "FROM recent_document\n"
      "ORDER BY last_opened_at DESC, id DESC\n"
      "LIMIT ? OFFSET ?;");
  query.bindAll(std::max(limit, 1), std::max(offset, 0));
  QList<PersistedRecentDocument> documents;
  while (query.next()) {
    auto title = query.text(1);
    auto source = query.text(2);
    auto docType = query.text(3);
    if (!title || !source || !docType) continue;
    documents.append({query.integer64(0), *title, *source, *docType, query.instant(4)});
  }
  return documents;
}

bool Database::setAppStateValue(const QString& key, const QString& value) {
  Statement upsert = prepare(
      "INSERT INTO app_state (key, value, updated_at) VALUES (?, ?, ?)\n"
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;");
  upsert.bindAll(key, value, now());
  return upsert.run();
}

std::optional<QString> Database::appStateValue(const QString& key) const {
  Statement query = prepare("SELECT value FROM app_state WHERE key = ? LIMIT 1;");
  query.bindAll(key);
  if (!query.next()) return std::nullopt;
  return query.text(0);
}

bool Database::deleteAppStateValue(const QString& key) { return run("DELETE FROM app_state WHERE key = ?;", key); }
