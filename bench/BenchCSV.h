#pragma once

#include "editing/DocumentEditingSession.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

// Debian's release table (distro-info-data) with its rows repeated under the header to `rows`
// rows; each size is written once per run. Empty when the package is not installed.
inline QString csvBenchPath(qsizetype rows) {
  static QTemporaryDir folder;
  static QHash<qsizetype, QString> written;
  if (const auto found = written.constFind(rows); found != written.constEnd()) return *found;
  QFile source(QStringLiteral("/usr/share/distro-info/debian.csv"));
  if (!source.open(QIODevice::ReadOnly)) return QString();
  QList<QByteArray> lines = source.readAll().split('\n');
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.size() < 2) return QString();
  QByteArray text = lines.takeFirst() + '\n';
  for (qsizetype row = 1; row < rows; ++row) text += lines[(row - 1) % lines.size()] + '\n';
  const QString file = folder.filePath(QStringLiteral("debian-%1.csv").arg(rows));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) return QString();
  written.insert(rows, file);
  return file;
}

inline std::shared_ptr<DocumentEditingSession> openCSVBenchTable(qsizetype rows) {
  const QString path = csvBenchPath(rows);
  if (path.isEmpty()) return nullptr;
  auto session = DocumentEditingSession::open(QUrl::fromLocalFile(path), DocumentEditingSession::Kind::csv);
  return session ? *session : nullptr;
}
