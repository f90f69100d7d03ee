#include "editing/EditRecovery.h"

#include "base/FileWriting.h"
#include "documents/DocumentIdentity.h"
#include "persistence/AppDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {
using Kind = DocumentEditingSession::Kind;

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A copy larger than this is no copy of ours (the largest edited file is far smaller).
constexpr qint64 kLargestCopyBytes = 256 * 1024 * 1024;

QString kindName(Kind kind) {
  switch (kind) {
    case Kind::markdown: return QStringLiteral("markdown");
    case Kind::csv: return QStringLiteral("csv");
    case Kind::code: return QStringLiteral("code");
  }
  return {};
}

std::optional<Kind> kindNamed(const QString& name) {
  for (const Kind kind : {Kind::markdown, Kind::csv, Kind::code}) {
    if (kindName(kind) == name) return kind;
  }
  return std::nullopt;
}

Result<void> writeCopyAtomically(const QString& path, const QByteArray& bytes) {
  return FileWriting::replaceFile(path, bytes, {FileWriting::Permissions::ownerOnly});
}
}  // namespace

QJsonObject RecoveredEdit::toJson() const {
  return {
      {QStringLiteral("path"), path},
      {QStringLiteral("kind"), kindName(kind)},
      {QStringLiteral("content"), content},
      {QStringLiteral("baseSha256"), baseSha256},
      {QStringLiteral("writtenAt"), writtenAt.toUTC().toString(Qt::ISODateWithMs)},
  };
}

std::optional<RecoveredEdit> RecoveredEdit::fromJson(const QJsonObject& json) {
  const QJsonValue path = json.value(QStringLiteral("path"));
  const QJsonValue content = json.value(QStringLiteral("content"));
  const std::optional<Kind> kind = kindNamed(json.value(QStringLiteral("kind")).toString());
  if (!path.isString() || path.toString().isEmpty() || !content.isString() || !kind) return std::nullopt;
  RecoveredEdit edit;
  edit.path = path.toString();
  edit.kind = *kind;
  edit.content = content.toString();
  edit.baseSha256 = json.value(QStringLiteral("baseSha256")).toString();
  edit.writtenAt = QDateTime::fromString(json.value(QStringLiteral("writtenAt")).toString(), Qt::ISODateWithMs);
  return edit;
}

EditRecovery::EditRecovery(QString folder, Clock& clock, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), clock_(clock), writer_(writeCopyAtomically) {}

EditRecovery::~EditRecovery() = default;

QString EditRecovery::defaultFolder() {
  const AppDataFolder data = AppDataFolder::locate(QStringLiteral("the recovery copies of unsaved edits"), {});
  return QDir(data.path).filePath(QStringLiteral("Recovery"));
}

void EditRecovery::setWriter(Writer writer) { writer_ = writer ? std::move(writer) : Writer(writeCopyAtomically); }

QString EditRecovery::cleanPath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QString EditRecovery::copyPath(const QString& filePath) const {
  return QDir(folder_).filePath(DocumentIdentity::sha256Hex(cleanPath(filePath)) + QStringLiteral(".json"));
}

void EditRecovery::watch(const std::shared_ptr<DocumentEditingSession>& session) {
  if (!session || watched_.contains(session.get())) return;
  const DocumentEditingSession* key = session.get();
  watched_.insert(key, Watched{session, cleanPath(session->fileURL().toLocalFile())});
  connect(session.get(), &DocumentEditingSession::changed, this, [this, key] { sessionChanged(key); });
  // A session that ends keeps its copy: only a save, a revert or a discard gives it up.
  connect(session.get(), &QObject::destroyed, this, [this, key] { watched_.remove(key); });
  sessionChanged(key);
}

bool EditRecovery::hasPendingWrite(const DocumentEditingSession& session) const {
  const auto found = watched_.constFind(&session);
  return found != watched_.cend() && found->due != 0;
}

void EditRecovery::sessionChanged(const DocumentEditingSession* key) {
  const auto found = watched_.find(key);
  if (found == watched_.end()) return;
  const std::shared_ptr<DocumentEditingSession> session = found->session.lock();
  if (!session) return;
  if (!session->hasUnsavedChanges()) {
    found->due = 0;
    if (std::exchange(found->copyMayExist, false)) remove(found->path);
    return;
  }
  // Every change moves the write on: the copy is made once typing pauses.
  const quint64 ticket = ++lastTicket_;
  found->due = ticket;
  found->copyMayExist = true;
  clock_.schedule(writeDelay, this, [this, key, ticket] {
    const auto due = watched_.find(key);
    if (due != watched_.end() && due->due == ticket) writeCopy(*due);
  });
}

void EditRecovery::writeCopy(Watched& watched) {
  watched.due = 0;
  const std::shared_ptr<DocumentEditingSession> session = watched.session.lock();
  if (!session) return;
  if (!session->hasUnsavedChanges()) {
    if (std::exchange(watched.copyMayExist, false)) remove(watched.path);
    return;
  }
  watched.copyMayExist = true;
  RecoveredEdit edit;
  edit.path = watched.path;
  edit.kind = session->kind();
  edit.content = session->serializedContent();
  edit.baseSha256 = DocumentIdentity::sha256Hex(session->savedText());
  edit.writtenAt = clock_.wallNow();
  const QByteArray bytes = QJsonDocument(edit.toJson()).toJson(QJsonDocument::Compact);
  Result<void> written = QDir().mkpath(folder_) ? Result<void>{} : fail(QStringLiteral("the folder cannot be made"));
  if (written) {
    QFile::setPermissions(folder_, kOwnerOnly | QFileDevice::ExeOwner);
    written = writer_(copyPath(watched.path), bytes);
  }
  if (written || watched.failureReported) return;
  watched.failureReported = true;
  qWarning("Could not write the recovery copy of %s: %s", qPrintable(watched.path),
           qPrintable(written.error().message));
  if (report_) {
    report_(QStringLiteral("Could not keep a recovery copy of %1 (%2); save it to keep the edits")
                .arg(QFileInfo(watched.path).fileName(), written.error().message));
  }
}

void EditRecovery::discard(const DocumentEditingSession& session) {
  const auto found = watched_.find(&session);
  if (found == watched_.end()) {
    remove(session.fileURL().toLocalFile());
    return;
  }
  remove(found->path);
  disconnect(&session, nullptr, this, nullptr);
  watched_.erase(found);
}

void EditRecovery::writeAllNow() {
  for (auto it = watched_.begin(); it != watched_.end(); ++it) {
    if (const std::shared_ptr<DocumentEditingSession> session = it->session.lock()) session->flushPendingEdits();
  }
  // Flushing may have announced changes that scheduled writes: each is made now instead.
  for (auto it = watched_.begin(); it != watched_.end(); ++it) {
    const std::shared_ptr<DocumentEditingSession> session = it->session.lock();
    if (session && session->hasUnsavedChanges()) writeCopy(*it);
  }
}

std::optional<RecoveredEdit> EditRecovery::find(const QString& filePath) const {
  QFile file(copyPath(filePath));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestCopyBytes) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !json.isObject()) return std::nullopt;
  std::optional<RecoveredEdit> edit = RecoveredEdit::fromJson(json.object());
  // The name is a hash: the copy must say it is of this very file.
  if (!edit || edit->path != cleanPath(filePath)) return std::nullopt;
  return edit;
}

void EditRecovery::remove(const QString& filePath) { QFile::remove(copyPath(filePath)); }
