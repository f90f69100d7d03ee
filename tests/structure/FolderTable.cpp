/*
 * Reads the folder table line by line into below_, then answers questions from it. Only parse()
 * fills below_, before it hands the table out, so the sets that allows() works out on demand and
 * keeps in reach_ stay valid. The cycle search is left to FolderGraph, fed with one edge for each
 * name in a row.
 */
#include "structure/FolderTable.h"

#include "structure/FolderGraph.h"

#include <QRegularExpression>

std::expected<FolderTable, QString> FolderTable::parse(const QString& text) {
  FolderTable table;
  QString current;
  const QStringList lines = text.split(QLatin1Char('\n'));
  static const QRegularExpression space(QStringLiteral("\\s+"));
  for (qsizetype index = 0; index < lines.size(); ++index) {
    const QString line = lines[index].section(QLatin1Char('#'), 0, 0);
    // Blank and comment-only lines leave current alone, so a continued row may follow them. The
    // check also guarantees that line[0] exists below.
    if (line.trimmed().isEmpty()) continue;
    const QString where = QStringLiteral("line %1").arg(index + 1);
    QString names;
    if (line[0].isSpace()) {
      if (current.isEmpty()) return std::unexpected(where + QStringLiteral(": a continued row with no row above"));
      names = line;
    } else {
      const qsizetype colon = line.indexOf(QLatin1Char(':'));
      if (colon < 0) return std::unexpected(where + QStringLiteral(": expected \"folder: folders below\""));
      current = line.left(colon).trimmed();
      if (current.isEmpty() || current.contains(space)) {
        return std::unexpected(where + QStringLiteral(": \"%1\" is not a folder name").arg(current));
      }
      if (table.below_.contains(current)) {
        return std::unexpected(where + QStringLiteral(": a second row for %1").arg(current));
      }
      // The row is recorded even when it names nothing, so `base:` makes base a known folder.
      table.below_.insert(current, {});
      names = line.mid(colon + 1);
    }
    for (const QString& name : names.split(space, Qt::SkipEmptyParts)) {
      if (name == current) return std::unexpected(where + QStringLiteral(": %1 names itself").arg(current));
      table.below_[current].append(name);
    }
  }
  return table;
}

QStringList FolderTable::unknownNames() const {
  QSet<QString> unknown;
  for (const QStringList& names : below_) {
    for (const QString& name : names) {
      if (!below_.contains(name)) unknown.insert(name);
    }
  }
  QStringList sorted(unknown.cbegin(), unknown.cend());
  sorted.sort();
  return sorted;
}

bool FolderTable::allows(const QString& from, const QString& to) const {
  if (from == to) return true;
  if (!reach_.contains(from)) {
    QSet<QString>& reached = reach_[from];
    QStringList pending = below_.value(from);
    while (!pending.isEmpty()) {
      const QString next = pending.takeLast();
      // Skipping folders already reached ends the walk when rows form a cycle: with `a: b` and `b:
      // a`, starting from a reaches b, then a, then stops.
      if (reached.contains(next)) continue;
      reached.insert(next);
      pending.append(below_.value(next));
    }
  }
  return reach_[from].contains(to);
}

QStringList FolderTable::cycle() const {
  FolderGraph graph;
  for (auto it = below_.cbegin(); it != below_.cend(); ++it) {
    for (const QString& name : it.value()) graph.addEdge(it.key(), name);
  }
  return graph.cycle();
}
