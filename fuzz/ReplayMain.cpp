// Runs every file under the given folders (or the given files) once through the target, as the
// ordinary test suite's replay of the fuzz corpora. A crash or sanitizer report fails the run; so
// does a corpus that holds nothing, which would replay nothing.
#include "FuzzInput.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (QFileInfo(argument).isDir()) {
      QDirIterator it(argument, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        files << it.next();
      }
    } else {
      files << argument;
    }
  }
  files.sort();
  if (files.isEmpty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const QString& path : files) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
      return 1;
    }
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
  }
  std::printf("replayed %lld inputs\n", static_cast<long long>(files.size()));
  return 0;
}
