/*
 * Gives workspace documents ids that stay the same when a file is moved or renamed, using records
 * of current path, earlier paths, content hash and size in a JSON file in the metadata folder. An
 * id lookup fingerprints the file, matches it to a record by path, alias or content, and writes
 * the list back only when a record has moved or been added. While a symbolic link blocks that
 * file, a process-wide map takes its place for both loading and writing. The same records tell
 * which paths a document had before and, by a walk through the folder for matching bytes, where a
 * missing file went.
 */
#include "workspaces/WorkspaceIdentity.h"

#include "base/Clock.h"
#include "base/JsonFields.h"
#include "documents/CodeLanguages.h"
#include "documents/DocumentIdentity.h"
#include "persistence/UnreadableFile.h"
#include "workspaces/WorkspaceFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>

namespace {
// The result is both the key of the in-memory map and the prefix for containment tests, so callers
// go through here to get one spelling per folder.
QString rootPath(const QUrl& root) {
  return DocumentIdentity::standardizedPath(root.isLocalFile() ? root.toLocalFile() : root.path());
}

QString memberFilePath(const QUrl& file) {
  return DocumentIdentity::standardizedPath(file.isLocalFile() ? file.toLocalFile() : file.path());
}

// What was on disk: the records, and whether an existing file failed to decode (and so must be
// moved aside before it is written over).
struct Loaded {
  WorkspaceIdentityFile file;
  bool undecodable = false;
};

// The records of workspaces whose identity file may not be written (a link stands in its way),
// by root path, kept for the rest of the process so ids stay stable meanwhile. Main thread.
QHash<QString, WorkspaceIdentityFile>& identitiesKeptInMemory() {
  static QHash<QString, WorkspaceIdentityFile> kept;
  return kept;
}

// Why the identity file may not be written: its folder or the file itself is a symbolic link,
// which a shared folder could point anywhere the user can write. None when it may be.
std::optional<QString> identityLinkRefusal(const QString& root) {
  const QString folder = WorkspaceFolders::metadataFolder(root);
  // The folder is tested as well as the file, because a linked folder would redirect a plain file
  // inside it. Links higher up, the root included, are not looked at.
  for (const QString& path : {folder, QDir(folder).filePath(QStringLiteral("identity.json"))}) {
    if (QFileInfo(path).isSymLink()) {
      return QStringLiteral(
                 "Refusing to write the workspace's document ids: %1 is a symbolic link. "
                 "They are kept until Tarnwick quits.")
          .arg(path);
    }
  }
  return std::nullopt;
}

Loaded loadIdentity(const QUrl& root) {
  const auto kept = identitiesKeptInMemory().constFind(rootPath(root));
  // The memory copy wins over the disk, since it holds ids handed out while writing was refused.
  if (kept != identitiesKeptInMemory().constEnd()) return {*kept, false};
  QFile file(WorkspaceIdentity::identityFilePath(root));
  // A missing file is a normal empty start. One that exists but cannot be opened or decoded also
  // yields no records, but is flagged so that the next write moves it aside first.
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) return {{}, true};
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return {{}, true};
  std::optional<WorkspaceIdentityFile> decoded = WorkspaceIdentityFile::fromJson(document.object());
  if (!decoded) return {{}, true};
  return {*decoded, false};
}

// `documents` is the complete new list, not a change to the old one; `loaded` supplies only the
// version and the undecodable flag.
Result<void> writeBack(const Loaded& loaded, const QList<WorkspaceIdentityRecord>& documents, const QUrl& root) {
  const QString base = rootPath(root);
  if (identityLinkRefusal(base)) {
    // Nothing is written through the link; the ids live on in memory instead.
    identitiesKeptInMemory().insert(base, WorkspaceIdentityFile{loaded.file.version, documents});
    return {};
  }
  if (loaded.undecodable) {
    const QString path = WorkspaceIdentity::identityFilePath(root);
    if (QFileInfo::exists(path)) {
      const Result<QString> moved = moveUnreadableFileAside(path, Clock::shared().wallNow());
      // If the unreadable file cannot be moved, the write is given up, so its contents are not
      // overwritten.
      if (!moved) return std::unexpected(moved.error());
    }
  }
  const Result<void> saved = WorkspaceIdentity::save(loaded.file.version, documents, root);
  // The disk now holds the full list. A leftover memory copy would hide it from later loads; after
  // a failed save the copy stays.
  if (saved) identitiesKeptInMemory().remove(base);
  return saved;
}

// The hash and size of the whole file, read through a mapping when the system allows one.
struct Fingerprint {
  QString hash;
  qint64 size = 0;
};

std::optional<Fingerprint> fingerprint(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 size = file.size();
  // An empty file cannot be mapped, so it goes to the plain read below, as does a file whose
  // mapping fails.
  if (size > 0) {
    if (uchar* mapped = file.map(0, size)) {
      // Hashed before unmapping, because the view points straight into the mapped memory.
      const QString hash = WorkspaceIdentity::contentHash(QByteArrayView(mapped, size));
      file.unmap(mapped);
      return Fingerprint{hash, size};
    }
  }
  const QByteArray bytes = file.readAll();
  // readAll() returns what it got even after an error, so without this check a partial read would
  // pass as the file's fingerprint.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return Fingerprint{WorkspaceIdentity::contentHash(bytes), bytes.size()};
}

// A stored path that may be joined to the root: relative, and never climbing out of it.
bool isContainedPath(const QString& relative) {
  // Only whole segments count: "a..b.md" passes, while "notes/../a.md" is refused although it
  // would stay inside.
  if (relative.isEmpty() || relative.startsWith(QLatin1Char('/'))) return false;
  const QStringList segments = relative.split(QLatin1Char('/'));
  return !segments.contains(QStringLiteral(".."));
}

// The standardized path of root/relative, when it lies under the root.
std::optional<QString> containedPath(const QString& root, const QString& relative) {
  if (!isContainedPath(relative)) return std::nullopt;
  const QString path = DocumentIdentity::standardizedPath(QDir(root).filePath(relative));
  // The slash makes the prefix end at a folder boundary: with root "/w", the path "/w2/a.md"
  // fails, and so does "/w" itself. A root of "/" already ends in one.
  if (!path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))) return std::nullopt;
  return path;
}

// Expects the extension in lower case and without its dot.
bool isDocumentExtension(const QString& extension) {
  static const QSet<QString> documents = {
      QStringLiteral("pdf"),      QStringLiteral("epub"), QStringLiteral("md"),
      QStringLiteral("markdown"), QStringLiteral("html"), QStringLiteral("htm"),
      QStringLiteral("txt"),      QStringLiteral("docx"), QStringLiteral("csv"),
  };
  return documents.contains(extension) || CodeLanguages::codeFileExtensions().contains(extension);
}

// Depth first, names in order; hidden entries and links to folders are never entered or read.
std::optional<QString> findByContent(const QString& folder, const WorkspaceIdentityRecord& record) {
  // QDir::Hidden is not requested, so dot entries such as the metadata folder are left out.
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) {
      // Following a linked folder could lead out of the workspace or round in a circle.
      if (entry.isSymLink()) continue;
      // The first match ends the whole walk. Folders and files are sorted together by name, so of
      // two identical copies "a/x.md" is found before "b.md".
      if (std::optional<QString> found = findByContent(entry.filePath(), record)) return found;
      continue;
    }
    if (!isDocumentExtension(entry.suffix().toLower())) continue;
    // Cheap before reading: a different size cannot match.
    if (entry.size() != record.size) continue;
    const std::optional<Fingerprint> print = fingerprint(entry.filePath());
    // The size is compared again because the file may have changed between listing and reading.
    if (print && print->size == record.size && print->hash == record.contentHash) return entry.filePath();
  }
  return std::nullopt;
}
}  // namespace

QJsonObject WorkspaceIdentityRecord::toJson() const {
  return {
      {QStringLiteral("documentId"), documentId},
      {QStringLiteral("relativePath"), relativePath},
      {QStringLiteral("aliases"), QJsonArray::fromStringList(aliases)},
      {QStringLiteral("contentHash"), contentHash},
      {QStringLiteral("size"), size},
  };
}

std::optional<WorkspaceIdentityRecord> WorkspaceIdentityRecord::fromJson(const QJsonObject& json) {
  const QJsonValue documentId = json.value(QStringLiteral("documentId"));
  const QJsonValue relativePath = json.value(QStringLiteral("relativePath"));
  const QJsonValue aliases = json.value(QStringLiteral("aliases"));
  const QJsonValue contentHash = json.value(QStringLiteral("contentHash"));
  const std::optional<qint64> size = JsonFields::wholeNumber(json.value(QStringLiteral("size")));
  // All five fields must be present with the right type; unknown extra fields are ignored.
  if (!documentId.isString() || !relativePath.isString() || !aliases.isArray() || !contentHash.isString() || !size) {
    return std::nullopt;
  }
  WorkspaceIdentityRecord record;
  record.documentId = documentId.toString();
  record.relativePath = relativePath.toString();
  for (const QJsonValue& alias : aliases.toArray()) {
    if (!alias.isString()) return std::nullopt;
    record.aliases << alias.toString();
  }
  record.contentHash = contentHash.toString();
  record.size = *size;
  return record;
}

QJsonObject WorkspaceIdentityFile::toJson() const {
  QJsonArray records;
  for (const WorkspaceIdentityRecord& record : documents) records.append(record.toJson());
  return {{QStringLiteral("version"), version}, {QStringLiteral("documents"), records}};
}

std::optional<WorkspaceIdentityFile> WorkspaceIdentityFile::fromJson(const QJsonObject& json) {
  const std::optional<qint64> version = JsonFields::wholeNumber(json.value(QStringLiteral("version")));
  const QJsonValue documents = json.value(QStringLiteral("documents"));
  if (!version || !documents.isArray()) return std::nullopt;
  WorkspaceIdentityFile file;
  file.version = *version;
  for (const QJsonValue& value : documents.toArray()) {
    if (!value.isObject()) return std::nullopt;
    std::optional<WorkspaceIdentityRecord> record = WorkspaceIdentityRecord::fromJson(value.toObject());
    // One bad record rejects the whole file. Skipping it instead would drop its id for good at the
    // next write, whereas a rejected file is moved aside intact.
    if (!record) return std::nullopt;
    file.documents.append(*record);
  }
  return file;
}

namespace WorkspaceIdentity {
QString identityFilePath(const QUrl& root) {
  return QDir(WorkspaceFolders::metadataFolder(rootPath(root))).filePath(QStringLiteral("identity.json"));
}

QString relativePath(const QUrl& file, const QUrl& root) {
  QString base = rootPath(root);
  // Without the slash, "/w2/a.md" would count as lying in "/w".
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  const QString path = memberFilePath(file);
  if (path.startsWith(base)) return path.mid(base.size());
  // With root /w, /w/notes/a.md gives "notes/a.md"; a file outside, such as /x/a.md, is reduced to
  // "a.md".
  return QFileInfo(path).fileName();
}

QStringList hexBytes(const QByteArray& digest) {
  QStringList bytes;
  bytes.reserve(digest.size());
  // The cast matters where char is signed: a byte above 127 would otherwise be formatted as a
  // negative number. The padding turns 10 into "0a", which keeps a SHA-256 hash at 64 characters.
  for (const char byte : digest) bytes << QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
  return bytes;
}

QString contentHash(QByteArrayView bytes) {
  return hexBytes(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)).join(QString());
}

// Looks at the disk on each call, so once the link is removed the next write goes through.
std::optional<QString> writeRefusal(const QUrl& root) { return identityLinkRefusal(rootPath(root)); }

Result<void> save(qint64 version, const QList<WorkspaceIdentityRecord>& documents, const QUrl& root) {
  // Repeated here although writeBack() has tested it, since this function can also be called
  // directly.
  if (const std::optional<QString> refusal = identityLinkRefusal(rootPath(root))) return fail(*refusal);
  const QString folder = WorkspaceFolders::metadataFolder(rootPath(root));
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
    return fail(QStringLiteral("Couldn't create the folder %1").arg(folder));
  }
  const QByteArray json =
      QJsonDocument(WorkspaceIdentityFile{version, documents}.toJson()).toJson(QJsonDocument::Indented);
  // QSaveFile writes to a temporary file and replaces the real one only at commit(), so a failure
  // midway leaves the old records in place.
  QSaveFile file(identityFilePath(root));
  if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
    return fail(QStringLiteral("Couldn't write %1: %2").arg(file.fileName(), file.errorString()));
  }
  return {};
}

Result<QString> documentId(const QUrl& file, const QUrl& root) {
  const QString rel = relativePath(file, root);
  const QString path = memberFilePath(file);
  // Comes before the records are consulted, so an unreadable file fails even when its path is
  // already known.
  const std::optional<Fingerprint> print = fingerprint(path);
  if (!print) return fail(QStringLiteral("Couldn't read %1").arg(path));

  const QString base = rootPath(root);
  Loaded loaded = loadIdentity(root);
  QList<WorkspaceIdentityRecord> documents = loaded.file.documents;
  // Records are tried in stored order, and the first that matches by path, alias or content
  // decides.
  for (qsizetype i = 0; i < documents.size(); ++i) {
    WorkspaceIdentityRecord& record = documents[i];
    const bool byPath = record.relativePath == rel;
    const bool byAlias = !byPath && record.aliases.contains(rel);
    // Same bytes are the same document only when it really moved: nothing is left where the
    // record says it lies. Otherwise a copy (or any empty file) would take over its id.
    bool byContent = false;
    if (!byPath && !byAlias && record.contentHash == print->hash && record.size == print->size) {
      const std::optional<QString> recorded = containedPath(base, record.relativePath);
      // Moving a.md to b/a.md: the hash and size match and /w/a.md is gone, so the record now says
      // "b/a.md", lists "a.md" as an alias and keeps its id. A recorded path outside the root does
      // not count as moved.
      byContent = recorded && !QFileInfo::exists(*recorded);
    }
    if (!byPath && !byAlias && !byContent) continue;
    // A known path returns at once with nothing written, even if the bytes differ by now; the
    // stored hash and size stay those of the first recording.
    if (byPath) return record.documentId;
    // The old path must be kept before the next line overwrites it. Moving from a.md to b.md and
    // back leaves the aliases a.md and b.md with a.md current, so the current path can be among
    // its own aliases.
    if (!record.aliases.contains(record.relativePath)) record.aliases.append(record.relativePath);
    record.relativePath = rel;
    const QString id = record.documentId;
    const Result<void> saved = writeBack(loaded, documents, root);
    // A failed write returns the error in place of the id, so callers do not build on an id that
    // was not recorded.
    if (!saved) return std::unexpected(saved.error());
    return id;
  }

  WorkspaceIdentityRecord record;
  // Derived from the place where the file was first seen, for example the text "a.md|/w/a.md".
  // Later moves change the record's path but not this value, so it must not be recomputed from the
  // current location.
  record.documentId = DocumentIdentity::sha256Hex(QFileInfo(path).fileName() + QLatin1Char('|') + path);
  record.relativePath = rel;
  record.contentHash = print->hash;
  record.size = print->size;
  documents.append(record);
  const Result<void> saved = writeBack(loaded, documents, root);
  if (!saved) return std::unexpected(saved.error());
  return record.documentId;
}

QStringList earlierPaths(const QUrl& file, const QUrl& root) {
  const QString rel = relativePath(file, root);
  const QString base = rootPath(root);
  const Loaded loaded = loadIdentity(root);
  for (const WorkspaceIdentityRecord& record : loaded.file.documents) {
    // Only the current path counts here; asking with an old path finds nothing.
    if (record.relativePath != rel) continue;
    QStringList paths;
    // Aliases are appended as files move, so reading backwards puts the latest first: a.md to b.md
    // to c.md gives /w/b.md, then /w/a.md.
    for (auto alias = record.aliases.crbegin(); alias != record.aliases.crend(); ++alias) {
      const std::optional<QString> path = containedPath(base, *alias);
      if (path && *alias != rel && !paths.contains(*path)) paths.append(*path);
    }
    return paths;
  }
  return {};
}

std::optional<QUrl> resolveMovedFile(const QUrl& staleFile, const QUrl& root) {
  const QString rel = relativePath(staleFile, root);
  const QString base = rootPath(root);
  Loaded loaded = loadIdentity(root);
  QList<WorkspaceIdentityRecord> documents = loaded.file.documents;
  for (qsizetype i = 0; i < documents.size(); ++i) {
    WorkspaceIdentityRecord& record = documents[i];
    // Aliases count too, so a link to any recorded earlier place leads to the same record.
    if (record.relativePath != rel && !record.aliases.contains(rel)) continue;
    // A record that points outside the workspace is never followed.
    const std::optional<QString> recorded = containedPath(base, record.relativePath);
    if (!recorded) return std::nullopt;
    // When the file lies where the record says, an outdated path is answered without walking the
    // folder.
    if (QFileInfo::exists(*recorded)) return QUrl::fromLocalFile(*recorded);

    const std::optional<QString> found = findByContent(base, record);
    // The walk looks for the recorded bytes, so a file that was both moved and edited is not
    // found.
    if (!found) return std::nullopt;
    const QString standardized = DocumentIdentity::standardizedPath(*found);
    if (!record.aliases.contains(record.relativePath)) record.aliases.append(record.relativePath);
    // Recorded as the new current path, so the next request for the stale path is answered by the
    // existence check above.
    record.relativePath = relativePath(QUrl::fromLocalFile(standardized), root);
    // The place is found either way; a failed write only means the next resolution walks again.
    (void)writeBack(loaded, documents, root);
    return QUrl::fromLocalFile(standardized);
  }
  return std::nullopt;
}
}  // namespace WorkspaceIdentity
