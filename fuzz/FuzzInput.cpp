#include "FuzzInput.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace FuzzInput {

namespace {

QString processFolder() {
  static const QString folder = [] {
    const QString path = QDir::temp().filePath(QStringLiteral("tarnwick-fuzz-%1").arg(::getpid()));
    QDir().mkpath(path);
    // Left behind by a crash; the next run of the same process id overwrites it.
    std::atexit(
        [] { QDir(QDir::temp().filePath(QStringLiteral("tarnwick-fuzz-%1").arg(::getpid()))).removeRecursively(); });
    return path;
  }();
  return folder;
}

}  // namespace

QByteArray bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString text(const uint8_t* data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString writeFile(const QByteArray& bytes, const QString& suffix) {
  const QString path = QDir(processFolder()).filePath(QStringLiteral("input") + suffix);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    std::abort();  // the harness itself is broken; nothing to fuzz
  }
  return path;
}

QString scratchFolder() {
  QDir folder(QDir(processFolder()).filePath(QStringLiteral("scratch")));
  folder.removeRecursively();
  QDir().mkpath(folder.path());
  return folder.path();
}

Split splitAtNewline(const QByteArray& bytes) {
  const qsizetype newline = bytes.indexOf('\n');
  if (newline < 0) {
    return {bytes, {}};
  }
  return {bytes.left(newline), bytes.mid(newline + 1)};
}

}  // namespace FuzzInput
