#include "documents/DocumentStorageFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DocumentStorageFolder {

namespace {
// Bytes of a name's stem, leaving room for " 999" and an extension within the usual 255.
constexpr qsizetype maxStemBytes = 200;
// How many numbered names are tried before giving up.
constexpr int maxAttempts = 10000;
}  // namespace

QString sanitizedFileName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) continue;
    out += c;
  }
  out = out.trimmed();
  qsizetype dots = 0;
  while (dots < out.size() && out[dots] == QLatin1Char('.')) ++dots;
  out = out.mid(dots).trimmed();
  while (out.toUtf8().size() > maxStemBytes) {
    out.chop(out.size() >= 2 && out[out.size() - 1].isLowSurrogate() ? 2 : 1);
  }
  return out;
}

Result<QString> writeNewFile(const QString& folder, const QString& stem, const QString& extension,
                             const QByteArray& bytes) {
  QString base = sanitizedFileName(stem);
  if (base.isEmpty()) base = QStringLiteral("Untitled");
  const QString suffix = sanitizedFileName(extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension);
  const QString dotted = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("Could not make the folder %1.").arg(folder));

  const QDir dir(folder);
  for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
    const QString name = (attempt == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(attempt)) + dotted;
    const QString path = dir.filePath(name);
    QFile file(path);
    // NewOnly: a file made meanwhile by anyone else is never written over.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
      return fail(QStringLiteral("Could not write %1: %2").arg(name, file.errorString()));
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
      const QString reason = file.errorString();
      file.close();
      file.remove();
      return fail(QStringLiteral("Could not write %1: %2").arg(name, reason));
    }
    file.close();
    return QDir::cleanPath(path);
  }
  return fail(QStringLiteral("Could not find a free name for %1 in %2.").arg(base + dotted, folder));
}

}  // namespace DocumentStorageFolder
