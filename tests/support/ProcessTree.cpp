#include "support/ProcessTree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>

bool webEngineRendererRunsBelow(qint64 pid) { return webEngineRenderersBelow(pid) > 0; }

int webEngineRenderersBelow(qint64 pid) {
  QHash<qint64, qint64> parents;
  QHash<qint64, QByteArray> commands;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    const qint64 process = entry.toLongLong(&numeric);
    if (!numeric) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so the fields are read after it.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2) continue;
    parents.insert(process, fields[1].toLongLong());
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(process));
    if (command.open(QIODevice::ReadOnly)) commands.insert(process, command.readAll());
  }
  const auto below = [&](qint64 process) {
    // Up the tree; a parent that has gone ends the walk at 0.
    for (qint64 above = parents.value(process); above > 1; above = parents.value(above)) {
      if (above == pid) return true;
    }
    return false;
  };
  int renderers = 0;
  for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
    const qint64 parent = it.value();
    if (parent != pid && commands.value(parent).contains("--type=zygote") && below(it.key())) ++renderers;
  }
  return renderers;
}
