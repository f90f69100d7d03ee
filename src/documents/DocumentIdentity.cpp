#include "documents/DocumentIdentity.h"

#include "documents/DocumentDriver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace DocumentIdentity {

QString sha256Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString standardizedPath(const QString& path) {
  QString expanded = path;
  if (expanded == QLatin1String("~")) {
    expanded = QDir::homePath();
  } else if (expanded.startsWith(QLatin1String("~/"))) {
    expanded = QDir::homePath() + expanded.mid(1);
  }
  if (QDir::isRelativePath(expanded)) {
    QString base = qEnvironmentVariable("TARNWICK_LAUNCH_CWD").trimmed();
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::currentPath();
    expanded = base + QLatin1Char('/') + expanded;
  }
  return QDir::cleanPath(expanded);
}

bool isWebSource(const QString& source) {
  const QString scheme = QUrl(source.trimmed()).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString normalizedSource(const QString& source) {
  const QString trimmed = source.trimmed();
  if (trimmed.isEmpty()) return {};
  if (isWebSource(trimmed)) return trimmed;
  const QUrl url(trimmed);
  if (url.isLocalFile()) return standardizedPath(url.toLocalFile());
  return standardizedPath(trimmed);
}

QString documentId(const std::optional<QString>& driverTitle, const QString& source,
                   const QHash<QString, QString>& stableIds) {
  if (!driverTitle && source.isEmpty()) return {};
  const auto stable = stableIds.constFind(source);
  if (stable != stableIds.constEnd()) return stable.value();
  const QString title = driverTitle.value_or(QStringLiteral("untitled"));
  return sha256Hex(title + QLatin1Char('|') + source);
}

QString documentId(const DocumentDriver* driver, const QString& source, const QHash<QString, QString>& stableIds) {
  return documentId(driver ? std::optional<QString>(driver->title()) : std::nullopt, source, stableIds);
}

QString readingPositionKey(const QString& source) {
  return QStringLiteral("reading_position_v1_") + sha256Hex(normalizedSource(source));
}

}  // namespace DocumentIdentity

std::optional<QUrl> existingFileURL(const QString& path) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QString standardized = DocumentIdentity::standardizedPath(trimmed);
  if (!QFileInfo::exists(standardized)) return std::nullopt;
  return QUrl::fromLocalFile(standardized);
}
