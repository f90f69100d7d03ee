#include "persistence/Database.h"

#include <QByteArray>
#include <algorithm>

namespace {

constexpr const char* voiceColumns =
    "SELECT id, doc_id, doc_title, page_start, page_end, provider, voice_name, estimated_cost_usd, audio_path, "
    "created_at\n"
    "FROM voice_session\n";

// id, doc_id, doc_title, provider and voice_name are required.
std::optional<PersistedVoiceSession> readVoiceSession(const Statement& row) {
  const auto id = row.text(0);
  const auto docId = row.text(1);
  const auto docTitle = row.text(2);
  const auto provider = row.text(5);
  const auto voiceName = row.text(6);
  if (!id || !docId || !docTitle || !provider || !voiceName) return std::nullopt;
  return PersistedVoiceSession{*id,       *docId,     *docTitle,           row.integer(3), row.integer(4),
                               *provider, *voiceName, row.optionalReal(7), row.text(8),    row.instant(9)};
}

QList<PersistedVoiceSession> readVoiceSessions(Statement& query) {
  QList<PersistedVoiceSession> sessions;
  while (query.next()) {
    if (auto session = readVoiceSession(query)) sessions.append(*session);
  }
  return sessions;
}

std::optional<QString> blankAsAbsent(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  const QString trimmed = value->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

QList<PersistedVoiceSession> Database::recentVoiceSessions(int limit) const {
  Statement query = prepare(QByteArray(voiceColumns) + "ORDER BY created_at DESC\nLIMIT ?;");
  query.bindAll(std::max(limit, 1));
  return readVoiceSessions(query);
}

QList<PersistedVoiceSession> Database::voiceSessions(const QString& docId, int limit) const {
  Statement query = prepare(QByteArray(voiceColumns) +
                            "WHERE doc_id = ?\n"
                            "ORDER BY page_start ASC, page_end ASC, created_at DESC\n"
                            "LIMIT ?;");
  query.bindAll(docId, std::max(limit, 1));
  return readVoiceSessions(query);
}

std::optional<PersistedVoiceSession> Database::savedVoiceSession(const QString& docId, int page,
                                                                 const std::optional<QString>& provider,
                                                                 const std::optional<QString>& voiceName) const {
  const auto wantedProvider = blankAsAbsent(provider);
  const auto wantedVoice = blankAsAbsent(voiceName);
  Statement query = prepare(QByteArray(voiceColumns) +
                            "WHERE doc_id = ?\n"
                            "  AND page_start = ?\n"
                            "  AND page_end = ?\n"
                            "  AND audio_path IS NOT NULL\n"
                            "  AND audio_path != ''\n"
                            "  AND (? IS NULL OR provider = ?)\n"
                            "  AND (? IS NULL OR voice_name = ?)\n"
                            "ORDER BY created_at DESC\n"
                            "LIMIT 1;");
  query.bindAll(docId, page, page, wantedProvider, wantedProvider, wantedVoice, wantedVoice);
  if (!query.next()) return std::nullopt;
  auto session = readVoiceSession(query);
  if (!session || !session->audioPath) return std::nullopt;
  return session;
}

bool Database::insertVoiceSession(const PersistedVoiceSession& session) {
  Statement insert = prepare(
      "INSERT OR IGNORE INTO voice_session\n"
      "  (id, doc_id, doc_title, page_start, page_end, provider, voice_name, estimated_cost_usd, audio_path, "
      "created_at)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  insert.bindAll(session.id, session.docId, session.docTitle, session.pageStart, session.pageEnd, session.provider,
                 session.voiceName, session.estimatedCostUSD, session.audioPath, session.createdAt);
  return insert.run();
}

bool Database::deleteVoiceSessions(const QStringList& ids) {
  if (ids.isEmpty()) return true;
  Transaction transaction(db_);
  if (!transaction.began()) return false;
  Statement remove = prepare("DELETE FROM voice_session WHERE id = ?;");
  for (const QString& id : ids) {
    remove.reset();
    remove.bindAll(id);
    if (!remove.run()) return false;
  }
  return transaction.commit();
}
