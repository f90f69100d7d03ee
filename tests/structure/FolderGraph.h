#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// A directed graph of folders, to find a cycle in it.
class FolderGraph {
 public:
  void addEdge(const QString& from, const QString& to);
  // One cycle, as its folders in order with the first repeated at the end; empty when there is
  // none. The same graph always gives the same cycle.
  QStringList cycle() const;

 private:
  QMap<QString, QSet<QString>> edges_;
};
