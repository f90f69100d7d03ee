#include "documents/WebDocumentFiles.h"

#include "platform/BundledResources.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

namespace WebDocumentFiles {
namespace {
bool hasControlCharacter(const QString& path) {
  return std::any_of(path.begin(), path.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}
}  // namespace

QString canonicalFolder(const QString& folder) {
  const QFileInfo info(folder);
  return info.isDir() ? info.canonicalFilePath() : QString();
}

Result<QString> resolve(const QString& folder, const QString& requestPath) {
  if (folder.isEmpty()) return fail(QStringLiteral("This document has no folder of its own."));
  if (hasControlCharacter(requestPath)) return fail(QStringLiteral("The address is not a file name."));
  const QFileInfo file(folder + QLatin1Char('/') + requestPath);
  const QString real = file.canonicalFilePath();
  if (real.isEmpty() || !file.isFile()) return fail(QStringLiteral("%1 does not exist.").arg(requestPath));
  const QString root = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  if (!real.startsWith(root)) return fail(QStringLiteral("%1 lies outside the document's folder.").arg(requestPath));
  return real;
}

Result<QString> resolveResource(const QString& requestPath) {
  if (hasControlCharacter(requestPath)) return fail(QStringLiteral("The address is not a file name."));
  ensureBundledResources();
  const QString root = QStringLiteral(":/web/");
  const QString path = QDir::cleanPath(root + requestPath);
  if (!path.startsWith(root)) return fail(QStringLiteral("%1 is not a page resource.").arg(requestPath));
  const QFileInfo file(path);
  if (!file.isFile()) return fail(QStringLiteral("%1 does not exist.").arg(requestPath));
  return path;
}

std::optional<ShownKind> shownKind(const QString& path) {
  static const QMimeDatabase database;
  const QMimeType named = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  const QMimeType content = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
  const QString name = named.name();
  const bool text = content.inherits(QStringLiteral("text/plain"));
  if (name == QLatin1String("text/css")) {
    if (text) return ShownKind::stylesheet;
    return std::nullopt;
  }
  static const QSet<QString> fonts{QStringLiteral("font/woff"),
                                   QStringLiteral("font/woff2"),
                                   QStringLiteral("font/ttf"),
                                   QStringLiteral("font/otf"),
                                   QStringLiteral("application/vnd.ms-opentype"),
                                   QStringLiteral("application/x-font-ttf")};
  if (fonts.contains(name) || named.inherits(QStringLiteral("font/ttf"))) {
    // A font's first bytes name its format; whichever of them, it is a font.
    if (content.name().startsWith(QLatin1String("font/")) || fonts.contains(content.name()) ||
        content.inherits(QStringLiteral("font/ttf"))) {
      return ShownKind::font;
    }
    return std::nullopt;
  }
  if (name.startsWith(QLatin1String("image/"))) {
    // A drawing is XML text whose own mark may lie past the part that is looked at.
    if (name == QLatin1String("image/svg+xml")) {
      if (content.name() == name || text) return ShownKind::picture;
      return std::nullopt;
    }
    if (content.name().startsWith(QLatin1String("image/"))) return ShownKind::picture;
  }
  return std::nullopt;
}

Result<SiteFile> resolveForSite(const QString& folder, const QString& absolutePath) {
  if (hasControlCharacter(absolutePath)) return fail(QStringLiteral("The address is not a file name."));
  if (!absolutePath.startsWith(QLatin1Char('/')))
    return fail(QStringLiteral("%1 is no file's path.").arg(absolutePath));
  const QFileInfo file(QDir::cleanPath(absolutePath));
  const QString real = file.canonicalFilePath();
  if (real.isEmpty() || !file.isFile()) return fail(QStringLiteral("%1 does not exist.").arg(absolutePath));
  SiteFile out;
  out.path = real;
  const QString root = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  out.inFolder = !folder.isEmpty() && real.startsWith(root);
  out.kind = shownKind(real);
  if (!out.inFolder && !out.kind) {
    return fail(
        QStringLiteral("%1 lies outside the page's folder and is no picture, stylesheet or font.").arg(absolutePath));
  }
  return out;
}
}  // namespace WebDocumentFiles
