/*
 * Walks the sources under a root, turns quoted includes into edges between folders and reports the
 * edges that the table refuses. Problems of the table come first in the list, then findings by
 * file in sorted order, then a cycle among the include edges. That search needs the edges of the
 * whole tree, so it has to follow the file loop, and it works whether or not the table allows
 * those edges.
 */
#include "structure/IncludeFloors.h"

#include "structure/FolderGraph.h"
#include "structure/SourceText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace IncludeFloors {

QString folderOf(const QString& relativePath) {
  if (relativePath == QLatin1String("app/main.cpp")) return QStringLiteral("main");
  const QString folder = QFileInfo(relativePath).path();
  return folder == QLatin1String(".") ? QString() : folder;
}

namespace {

// The included file relative to the root: the path from the root, else from the including file's
// folder; empty when neither names a file under the root.
QString resolve(const QDir& root, const QString& includer, const QString& path) {
  // Cleaning matters for the folder taken from the result: `base/../app/X.h` becomes `app/X.h` and
  // so counts as app.
  if (QFileInfo(root.filePath(path)).isFile()) return QDir::cleanPath(path);
  const QString beside = QDir::cleanPath(QFileInfo(includer).path() + QLatin1Char('/') + path);
  // A path that climbs out of the root is treated as not found.
  if (!beside.startsWith(QLatin1String("../")) && QFileInfo(root.filePath(beside)).isFile()) return beside;
  return {};
}

QString shown(const QString& folder) { return folder.isEmpty() ? QStringLiteral("(the root)") : folder; }

}  // namespace

QStringList problems(const QString& rootPath, const FolderTable& table, const QString& rootName) {
  const QDir root(rootPath);
  const QString tableName = rootName + QStringLiteral("/FolderDependencies.txt");
  QStringList found;
  for (const QString& name : table.unknownNames()) {
    found.append(QStringLiteral("%1: %2 is named but has no row of its own").arg(tableName, name));
  }
  const QStringList tableCycle = table.cycle();
  if (!tableCycle.isEmpty()) {
    found.append(
        QStringLiteral("%1: the rows form a cycle: %2").arg(tableName, tableCycle.join(QStringLiteral(" -> "))));
  }

  FolderGraph graph;
  QMap<QPair<QString, QString>, QString> edgeSites;  // one file:line for each folder edge
  QSet<QString> rowless;
  for (const QString& file : SourceText::sourceFiles(rootPath)) {
    const QString from = folderOf(file);
    const QString where = rootName + QLatin1Char('/') + file;
    if (!table.has(from)) {
      // One report per folder is enough; the includes of its files are neither checked nor added
      // to the graph.
      if (!rowless.contains(from)) {
        found.append(QStringLiteral("%1: the folder %2 has no row in %3").arg(where, shown(from), tableName));
        rowless.insert(from);
      }
      continue;
    }
    QFile source(root.filePath(file));
    if (!source.open(QIODevice::ReadOnly)) {
      found.append(QStringLiteral("%1: cannot be read").arg(where));
      continue;
    }
    const QString text = QString::fromUtf8(source.readAll());
    for (const SourceText::Include& include : SourceText::quotedIncludes(text)) {
      const QString target = resolve(root, file, include.path);
      if (target.isEmpty()) continue;
      const QString to = folderOf(target);
      // An edge from a folder to itself would show up as a cycle.
      if (to == from) continue;
      const QString site = QStringLiteral("%1:%2").arg(where).arg(include.line);
      graph.addEdge(from, to);
      // A later include between the same two folders replaces the site, so the last one seen is
      // shown.
      edgeSites.insert({from, to}, site);
      if (!table.allows(from, to)) {
        found.append(QStringLiteral("%1: %2 may not include %3 (\"%4\"); %3 is not below %2 in %5")
                         .arg(site, shown(from), shown(to), include.path, tableName));
      }
    }
  }
  const QStringList cycle = graph.cycle();
  if (!cycle.isEmpty()) {
    QStringList sites;
    // The first folder is repeated at the end, so a, b, a gives the two steps a -> b and b -> a.
    for (qsizetype i = 0; i + 1 < cycle.size(); ++i) {
      sites.append(
          QStringLiteral("%1 -> %2 at %3").arg(cycle[i], cycle[i + 1], edgeSites.value({cycle[i], cycle[i + 1]})));
    }
    found.append(QStringLiteral("the includes form a cycle between folders: %1").arg(sites.join(QStringLiteral("; "))));
  }
  return found;
}

}  // namespace IncludeFloors
