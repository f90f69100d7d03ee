#pragma once

#include "documents/LibraryItem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// A document the quick-open list can show: a file found under a library folder or a recent
// document. The target is what opens and also the identity: equal targets are one document.
struct QuickOpenDocument {
  // A scanned file's standardized absolute path, or a recent document's stored source.
  QString target;
  QString displayTitle;
  // The file's content modification time; recent documents carry none.
  std::optional<QDateTime> modifiedAt;

  const QString& id() const { return target; }
  bool operator==(const QuickOpenDocument&) const = default;
};

// The three sources the quick-open list can show. The raw value is the segment's label.
enum class QuickOpenScope { all, library, recent };

namespace QuickOpenScopes {
inline constexpr QuickOpenScope allCases[] = {QuickOpenScope::all, QuickOpenScope::library, QuickOpenScope::recent};
QString rawValue(QuickOpenScope scope);
// Exactly "All", "Library" or "Recent" (case-sensitive); nothing for any other text.
std::optional<QuickOpenScope> fromRaw(const QString& raw);
}  // namespace QuickOpenScopes

// The library folder scan, the paging of recent documents and the texts of the quick-open rows.
// The scans touch only the file system and may run on any thread; the rest are plain functions.
namespace QuickOpenLibrary {
// At most this many documents come from one library folder.
inline constexpr int folderDocumentLimit = 5000;
// Recent documents are read in pages of this many.
inline constexpr int recentPageSize = 40;

// The document types the library lists plus every code type, lower-case.
const QStringList& documentExtensions();
QSet<QString> acceptedExtensions();

// Every accepted regular file under the folder, without entering hidden folders or following
// symbolic links, newest first (equal or missing dates by title, case-blind, undated last). At
// most folderDocumentLimit, the first the walk meets. A missing folder gives none.
QList<QuickOpenDocument> scanFolder(const QUrl& folder);
// Each folder's scan result, in folder order, joined as scanLibraryFolders joins them.
QList<QuickOpenDocument> joinFolderResults(const QList<QList<QuickOpenDocument>>& perFolder);
// The folders' documents joined in folder order, each target once at its first place, then
// newest first with undated documents last; documents of equal date keep the joined order.
QList<QuickOpenDocument> scanLibraryFolders(const QList<QUrl>& folders);

// The footer line after a scan: "Library folders not found: …" when no folder exists now,
// otherwise "N documents indexed across M folder(s)" (M counts missing folders too).
QString scanSummary(const QList<QUrl>& folders, qsizetype documentCount);

// One page of recent documents as records, appended to `loaded` where their targets are new.
struct RecentPageOutcome {
  // The offset moves by the page's length, duplicates included.
  int advance = 0;
  // Another page may follow only after a full one.
  bool hasMore = false;
};
QuickOpenDocument fromLibraryItem(const LibraryItem& item);
RecentPageOutcome appendRecentPage(QList<QuickOpenDocument>& loaded, const QList<LibraryItem>& page);

// The scope's documents, then those whose "title target" (lower-case) holds every whitespace
// token of the query; a blank query keeps them all. Files whose name the words give exactly (the
// stem, with or without its type: "octave pdf" for octave.pdf) come first; otherwise the scope's
// order is kept.
QList<QuickOpenDocument> filteredDocuments(QuickOpenScope scope, const QString& query,
                                           const QList<QuickOpenDocument>& recent,
                                           const QList<QuickOpenDocument>& library);

// "WEB" for a web address, else the target's extension upper-cased (empty without one).
QString badgeText(const QuickOpenDocument& document);
// A web address as it is, else the target's path as displayPath shows it.
QString locationText(const QuickOpenDocument& document);
// The URL's standardized path, with the home folder shown as "~" when it is that folder or
// contains the path.
QString displayPath(const QUrl& url);
}  // namespace QuickOpenLibrary
