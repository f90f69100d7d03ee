#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One registered document of a workspace: its stable id, where it lies now, where it lay before
// (oldest first), and its content and size when it was registered (never updated).
struct WorkspaceIdentityRecord {
  QString documentId;
  QString relativePath;
  QStringList aliases;
  QString contentHash;
  qint64 size = 0;

  bool operator==(const WorkspaceIdentityRecord&) const = default;

  QJsonObject toJson() const;
  // Every key is needed, with its type; unknown keys are dropped.
  static std::optional<WorkspaceIdentityRecord> fromJson(const QJsonObject& json);
};

// The identity file of a workspace, <root>/.tarnwick/identity.json.
struct WorkspaceIdentityFile {
  qint64 version = 1;
  QList<WorkspaceIdentityRecord> documents;

  bool operator==(const WorkspaceIdentityFile&) const = default;

  QJsonObject toJson() const;
  // None when any key or any record is missing or of the wrong type.
  static std::optional<WorkspaceIdentityFile> fromJson(const QJsonObject& json);
};

// Stable document ids for the files of a workspace, kept in the workspace's own identity file so
// they travel with the folder: a document keeps its id through renames and moves inside it.
// Holds no state: every call reads the file afresh, and writes it only when a record is added or
// changed. Main thread.
//
// The file is shared with whoever else can write the folder, so a record never makes the program
// open a file outside the workspace: paths that are absolute or climb out with ".." are never
// resolved. A file that does not decode is moved aside (identity.json.unreadable-<time>) before
// the first write over it, never silently replaced. Nothing is written through a ".tarnwick" or
// "identity.json" that is a symbolic link: the workspace's records are then kept in memory for
// the rest of the process (and used instead of the file), and writeRefusal says why.
namespace WorkspaceIdentity {
// <root>/.tarnwick/identity.json
QString identityFilePath(const QUrl& root);

// The file's stable id: the record found by its path, an earlier path, or (when the file was
// moved, nothing being left at the record's path) by its content; otherwise a new record. Fails
// when the file cannot be read or the identity file cannot be written.
Result<QString> documentId(const QUrl& file, const QUrl& root);

// The absolute paths the document now at `file` had before inside the root, newest first (its
// record's aliases that stay inside the root); none for a file without a record.
QStringList earlierPaths(const QUrl& file, const QUrl& root);

// Where the document last known at `staleFile` lies now: the path its record names when that
// exists, else the first file under the root with its registered content. Never fails.
std::optional<QUrl> resolveMovedFile(const QUrl& staleFile, const QUrl& root);

// The file's path below the root; its bare name when it is not under the root.
QString relativePath(const QUrl& file, const QUrl& root);

// Lower-case hex SHA-256 of the bytes, and the two-digit form of each byte of a digest.
QString contentHash(QByteArrayView bytes);
QStringList hexBytes(const QByteArray& digest);

// Why the root's identity file is not written, when a symbolic link stands in its way; none
// when it may be written.
std::optional<QString> writeRefusal(const QUrl& root);

// Writes the file (pretty, sorted keys) atomically, making .tarnwick first; refuses a link.
Result<void> save(qint64 version, const QList<WorkspaceIdentityRecord>& documents, const QUrl& root);
}  // namespace WorkspaceIdentity
