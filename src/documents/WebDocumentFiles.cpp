#include "documents/WebDocumentFiles.h"

#include "platform/BundledResources.h"

#include <QDir>
#include <QFileInfo>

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
}  // namespace WebDocumentFiles
