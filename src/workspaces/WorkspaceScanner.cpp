/*
 * Walks a folder recursively and returns a sorted tree of the documents in it. scan() sets up one
 * Scan value, and scanFolderTree() passes it by reference through each level, so the entry count
 * and the collator are shared by the whole walk. Each level lists its folder, sorts the entries,
 * then either recurses, makes a leaf or skips. Reaching a limit yields a shorter tree, while a
 * folder that cannot be read ends the walk with an error.
 */
#include "workspaces/WorkspaceScanner.h"

#include "workspaces/WorkspaceFolders.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {
// visited counts over the whole tree and not per folder, so a large early subfolder uses up the
// allowance of its later siblings.
struct Scan {
  QString root;
  int maxDepth;
  int maxEntries;
  int visited = 0;
  QCollator collator;
};

// The file browser's order: letters without regard to case (and by the locale), runs of digits
// by their value, so "Chapter 2" comes before "Chapter 10". Done here rather than by the
// collator's numeric mode, which the system's collation does not offer.
int naturalCompare(const QString& a, const QString& b, const QCollator& collator) {
  // Walks both names run by run, a run being all digits or all non-digits. "Chapter 2" and
  // "Chapter 10" tie on "Chapter ", then 2 comes first because its run is shorter.
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitsA = a[i].isDigit();
    const bool digitsB = b[j].isDigit();
    qsizetype endA = i;
    while (endA < a.size() && a[endA].isDigit() == digitsA) ++endA;
    qsizetype endB = j;
    while (endB < b.size() && b[endB].isDigit() == digitsB) ++endB;
    const QStringView runA = QStringView(a).mid(i, endA - i);
    const QStringView runB = QStringView(b).mid(j, endB - j);
    int order = 0;
    if (digitsA && digitsB) {
      // By value: leading zeros dropped, then the longer number is the larger.
      qsizetype zerosA = 0;
      while (zerosA < runA.size() - 1 && runA[zerosA] == QLatin1Char('0')) ++zerosA;
      qsizetype zerosB = 0;
      while (zerosB < runB.size() - 1 && runB[zerosB] == QLatin1Char('0')) ++zerosB;
      // The last digit is always kept, so "000" becomes "0" and "007" becomes "7". With the zeros
      // gone, equal lengths can be compared digit by digit.
      const QStringView valueA = runA.mid(zerosA);
      const QStringView valueB = runB.mid(zerosB);
      if (valueA.size() != valueB.size()) {
        order = valueA.size() < valueB.size() ? -1 : 1;
      } else {
        order = valueA.compare(valueB);
      }
    } else {
      order = collator.compare(runA, runB);
    }
    if (order != 0) return order;
    i = endA;
    j = endB;
  }
  // All shared runs were equal, so the name with text left over goes last: "Part" before "Part 2".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Equal but for case or zeros: any fixed order will do.
  return collator.compare(a, b);
}

struct Entry {
  QFileInfo info;
  // Read once: the sort and the walk both use it.
  bool isFolder;
};

Result<QList<WorkspaceFileItem>> scanFolderTree(const QString& folder, int depth, Scan& scan) {
  // An empty list, not an error: the caller then drops the folder as if nothing were in it. The
  // root is depth 0.
  if (depth > scan.maxDepth || scan.visited >= scan.maxEntries) return QList<WorkspaceFileItem>();

  const QFileInfo folderInfo(folder);
  if (!folderInfo.exists()) return fail(QStringLiteral("The folder “%1” doesn’t exist.").arg(folderInfo.fileName()));
  // On Unix a folder needs execute permission as well as read, or its entries can be named but not
  // examined.
  if (!folderInfo.isDir() || !folderInfo.isReadable() || !folderInfo.isExecutable()) {
    return fail(QStringLiteral("The folder “%1” couldn’t be read.").arg(folderInfo.fileName()));
  }
  // Without QDir::Hidden, names beginning with "." are left out.
  const QFileInfoList listed = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
  QList<Entry> entries;
  entries.reserve(listed.size());
  for (const QFileInfo& info : listed) entries.append({info, info.isDir()});
  std::stable_sort(entries.begin(), entries.end(), [&scan](const Entry& a, const Entry& b) {
    if (a.isFolder != b.isFolder) return a.isFolder;
    return naturalCompare(a.info.fileName(), b.info.fileName(), scan.collator) < 0;
  });

  QList<WorkspaceFileItem> items;
  for (const Entry& entry : entries) {
    if (scan.visited >= scan.maxEntries) break;
    // Counted before any skip below, so unlisted files and dropped folders use up the limit too.
    ++scan.visited;
    const QString name = entry.info.fileName();
    WorkspaceFileItem item;
    if (entry.isFolder) {
      if (name == WorkspaceFolders::metadataFolderName() || entry.info.isSymLink()) continue;
      const QString path = entry.info.filePath();
      // Tested before recursing, so a session folder is listed even where its depth would be too
      // great to read.
      if (QFileInfo::exists(QDir(path).filePath(QStringLiteral("session.json")))) {
        item.kind = WorkspaceFileItem::Kind::liveSession;
      } else {
        Result<QList<WorkspaceFileItem>> children = scanFolderTree(path, depth + 1, scan);
        if (!children) return std::unexpected(children.error());
        // Also drops folders whose contents were cut off by the depth or entry limit.
        if (children->isEmpty()) continue;
        item.kind = WorkspaceFileItem::Kind::folder;
        item.children = std::move(*children);
      }
    } else {
      const std::optional<WorkspaceFileItem::Kind> kind = WorkspaceFileItem::kindForFile(name);
      if (!kind) continue;
      item.kind = *kind;
    }
    item.url = QUrl::fromLocalFile(entry.info.filePath());
    item.name = name;
    item.relativePath = WorkspaceScanner::relativePath(entry.info.filePath(), scan.root);
    item.id = item.relativePath;
    items.append(std::move(item));
  }
  return items;
}
}  // namespace

namespace WorkspaceScanner {
Result<QList<WorkspaceFileItem>> scan(const QString& root, int maxDepth, int maxEntries) {
  Scan scan{QDir::cleanPath(root), maxDepth, maxEntries, 0, QCollator(QLocale())};
  scan.collator.setCaseSensitivity(Qt::CaseInsensitive);
  return scanFolderTree(scan.root, 0, scan);
}

QString relativePath(const QString& entry, const QString& root) {
  const QString entryPath = QDir::cleanPath(entry);
  const QString rootPath = QDir::cleanPath(root);
  if (!entryPath.startsWith(rootPath)) return QFileInfo(entryPath).fileName();
  // With root "/w", "/w/notes/a.md" leaves "/notes/a.md", and the loops below trim it to
  // "notes/a.md". The root itself gives an empty string.
  QString rest = entryPath.mid(rootPath.size());
  while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
  while (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
  return rest;
}
}  // namespace WorkspaceScanner
