/*
 * Works out the folders, files and socket path that the model service uses, and checks paths that
 * a request names. The cache paths are plain string building on speechModelCacheFolder(), with
 * nothing created. The runtime paths start from runtimeFolder(), whose ownership checks
 * socketPath() and outputFolder() rely on, and asking for them may create folders. The two accept
 * functions resolve links first, then require the result to lie under
 * documentLanguageModelFolder() or outputFolder(), and return the resolved path.
 */
#include "model_service/ModelServicePaths.h"

#include "model_service/ModelServiceFrame.h"
#include "model_service/TarnwickModelServiceProtocol.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// closedToOthers: no access for group or others, needed where the parent is shared (the temp folder).
bool isFolderOfOurs(const QByteArray& path, bool closedToOthers) {
  // lstat does not follow a link in the last place, so a symbolic link fails the folder test even
  // when its target is a folder of ours.
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) return false;
  // 077 picks the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and fails.
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (!closedToOthers || (info.st_mode & 077) == 0);
}

ClientResult<QString> makeFolderOfOurs(const QString& path, bool closedToOthers) {
  const QByteArray native = QFile::encodeName(path);
  // An existing entry is no error here, since the check below judges old and new alike. mkdir
  // makes one level only, so the parent must exist.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    return clientFailure(QStringLiteral("Could not create the folder %1: %2").arg(path, errnoText(errno)), false);
  }
  if (!isFolderOfOurs(native, closedToOthers)) {
    return clientFailure(
        QStringLiteral("The folder %1 is not a private folder of this user, so the model service will not use it")
            .arg(path),
        false);
  }
  return path;
}
}  // namespace

QString ModelServicePaths::speechModelCacheFolder() {
  QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
  return QDir::cleanPath(cache + QLatin1Char('/') + speechModelCacheFolderName);
}

QString ModelServicePaths::documentLanguageModelFolder() {
  return speechModelCacheFolder() + QStringLiteral("/DocumentModels");
}

Result<QString> ModelServicePaths::acceptLanguageModelPath(const QString& requested) {
  const QFileInfo info(requested);
  const QString resolved = info.canonicalFilePath();
  if (!info.isAbsolute() || resolved.isEmpty() || !QFileInfo(resolved).isFile()) {
    return fail(QStringLiteral("No language model at %1").arg(requested));
  }
  const QString root = QFileInfo(documentLanguageModelFolder()).canonicalFilePath();
  // The slash keeps out siblings that share the prefix: with the root /c/DocumentModels,
  // /c/DocumentModels2/a does not match.
  if (root.isEmpty() || !resolved.startsWith(root + QLatin1Char('/'))) {
    return fail(QStringLiteral("Refusing to read a language model outside the model folder: %1").arg(requested));
  }
  return resolved;
}

QString ModelServicePaths::supertonicModelFolder() {
  return speechModelCacheFolder() + QStringLiteral("/Models/supertonic-3");
}

QString ModelServicePaths::supertonicManifestPath() { return supertonicModelFolder() + QStringLiteral("/tts.json"); }

const QStringList& ModelServicePaths::supertonicVoiceStyles() {
  static const QStringList styles = {
      QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"), QStringLiteral("F4"), QStringLiteral("F5"),
      QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4"), QStringLiteral("M5")};
  return styles;
}

std::optional<QString> ModelServicePaths::supertonicVoiceStylePath(const QString& style) {
  if (!supertonicVoiceStyles().contains(style)) return std::nullopt;
  return supertonicModelFolder() + QStringLiteral("/voice_styles/") + style + QStringLiteral(".json");
}

// One byte stays for the NUL: a 108-byte sun_path, as on Linux, gives 107.
int ModelServicePaths::maxSocketPathBytes() { return static_cast<int>(sizeof(sockaddr_un::sun_path)) - 1; }

ClientResult<QString> ModelServicePaths::runtimeFolder() {
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  // A relative, foreign or group-readable folder is passed over without an error, and the temp
  // folder is used instead.
  if (!xdg.isEmpty() && xdg.startsWith('/') && isFolderOfOurs(xdg, true)) {
    return QDir::cleanPath(QFile::decodeName(xdg));
  }
  return makeFolderOfOurs(
      QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/tarnwick-%1").arg(static_cast<qulonglong>(::getuid())),
      true);
}

ClientResult<QString> ModelServicePaths::socketPath() {
  const auto folder = runtimeFolder();
  if (!folder) return folder;
  const QString path = *folder + QLatin1Char('/') + TarnwickModelServiceProtocol::socketFileName();
  // Counted in encoded bytes, as the socket address stores them; a letter outside ASCII can take
  // more than one.
  const qsizetype bytes = QFile::encodeName(path).size();
  if (bytes > maxSocketPathBytes()) {
    return clientFailure(QStringLiteral("The model service's socket path is too long (%1 bytes, at most %2): %3")
                             .arg(bytes)
                             .arg(maxSocketPathBytes())
                             .arg(path),
                         false);
  }
  return path;
}

ClientResult<QString> ModelServicePaths::outputFolder() {
  const auto folder = runtimeFolder();
  if (!folder) return folder;
  // Inside the private runtime folder: ours is enough, whatever its mode.
  return makeFolderOfOurs(*folder + QStringLiteral("/Tarnwick"), false);
}

Result<QString> ModelServicePaths::acceptOutputPath(const QString& requested) {
  if (requested.isEmpty() || !requested.startsWith(QLatin1Char('/'))) {
    return fail(QStringLiteral("The output path must be absolute: %1").arg(requested));
  }
  const QFileInfo info(requested);
  const QString name = info.fileName();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
    return fail(QStringLiteral("The output path does not name a file: %1").arg(requested));
  }
  // The folder is resolved rather than the file, because the file may not exist yet and would then
  // resolve to an empty string.
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (folder.isEmpty()) return fail(QStringLiteral("The output folder does not exist: %1").arg(info.absolutePath()));

  const auto root = outputFolder();
  if (!root) return fail(root.error().message);
  const QString canonicalRoot = QFileInfo(*root).canonicalFilePath();
  // Both sides are resolved, so a link in either does not skew the comparison. Files directly in
  // the root pass by equality, deeper ones by the prefix with its slash.
  if (canonicalRoot.isEmpty() || (folder != canonicalRoot && !folder.startsWith(canonicalRoot + QLatin1Char('/')))) {
    return fail(QStringLiteral("Refusing to write outside the model service's output folder: %1").arg(requested));
  }
  const QString resolved = folder + QLatin1Char('/') + name;
  // A name that does not exist yet makes lstat fail and passes.
  struct stat existing {};
  if (::lstat(QFile::encodeName(resolved).constData(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return fail(QStringLiteral("The output path is a folder: %1").arg(requested));
  }
  return resolved;
}
