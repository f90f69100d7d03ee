/*
 * Stores folder edges as sorted keys with sets of targets and searches them depth first for a
 * cycle. Folders marked done are not walked again.
 */
#include "structure/FolderGraph.h"

#include <algorithm>

void FolderGraph::addEdge(const QString& from, const QString& to) {
  edges_[from].insert(to);
  // Makes the target a key too, so that cycle() gives it a mark even when it has no targets of its
  // own.
  edges_[to];
}

QStringList FolderGraph::cycle() const {
  // Depth-first search with an explicit stack; a folder met again while on the path closes a cycle.
  enum class Mark { unseen, onPath, done };
  QMap<QString, Mark> marks;
  for (auto it = edges_.cbegin(); it != edges_.cend(); ++it) marks.insert(it.key(), Mark::unseen);
  auto sortedTargets = [this](const QString& folder) {
    QStringList targets(edges_[folder].cbegin(), edges_[folder].cend());
    // A QSet has no fixed order, so sorting is what makes the answer repeatable.
    targets.sort();
    return targets;
  };
  for (auto start = edges_.cbegin(); start != edges_.cend(); ++start) {
    if (marks[start.key()] != Mark::unseen) continue;
    struct Frame {
      QString folder;
      QStringList targets;
      qsizetype next = 0;
    };
    QList<Frame> path{{start.key(), sortedTargets(start.key()), 0}};
    marks[start.key()] = Mark::onPath;
    while (!path.isEmpty()) {
      // Taken anew on each turn, because append and removeLast can invalidate it.
      Frame& frame = path.last();
      if (frame.next == frame.targets.size()) {
        marks[frame.folder] = Mark::done;
        path.removeLast();
        continue;
      }
      const QString target = frame.targets[frame.next++];
      if (marks[target] == Mark::onPath) {
        QStringList found;
        // With the path a, b, c and the target b, this yields b, c, b.
        const auto first = std::find_if(path.cbegin(), path.cend(), [&](const Frame& f) { return f.folder == target; });
        for (auto it = first; it != path.cend(); ++it) found.append(it->folder);
        found.append(target);
        return found;
      }
      if (marks[target] == Mark::unseen) {
        marks[target] = Mark::onPath;
        path.append({target, sortedTargets(target), 0});
      }
    }
  }
  return {};
}
