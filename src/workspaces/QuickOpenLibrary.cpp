/*
 * Builds and narrows the document lists behind quick open. Folder scans give documents with dates,
 * which are joined and sorted newest first; recent items become undated documents and are appended
 * page by page in the order they arrive. filteredDocuments takes one list or both and keeps what
 * the query's words match, without sorting by date again. Wherever lists are merged, equal target
 * strings mean the same document and the first one met stays.
 */
#include "workspaces/QuickOpenLibrary.h"

#include "documents/CodeLanguages.h"
#include "platform/StandardFolders.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace QuickOpenScopes {
QString rawValue(QuickOpenScope scope) {
  switch (scope) {
    case QuickOpenScope::all: return QStringLiteral("All");
    case QuickOpenScope::library: return QStringLiteral("Library");
    case QuickOpenScope::recent: return QStringLiteral("Recent");
  }
  return {};
}

// Compares with rawValue, so the labels are spelled in one place. A new scope must also join
// allCases, or its label would give nothing here.
std::optional<QuickOpenScope> fromRaw(const QString& raw) {
  for (QuickOpenScope scope : allCases) {
    if (rawValue(scope) == raw) return scope;
  }
  return std::nullopt;
}
}  // namespace QuickOpenScopes

namespace QuickOpenLibrary {
namespace {
bool isWebAddress(const QString& target) {
  return target.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
         target.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

// The text after the last dot of the last path component; empty when the name has no dot or
// only a leading one.
QString lastExtension(const QString& name) {
  // In "a.tar.gz" the last dot is at 5 and the result is "gz"; a name that ends in its dot, such
  // as "notes.", gives an empty text too.
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot <= 0 ? QString() : name.mid(dot + 1);
}

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text comes back.
QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Whether the typed words are the file's own name: its stem, alone or with its type as one more
// word ("octave", "octave pdf", "pdf octave"), or the whole name ("octave.pdf").
bool quickOpenNamesFileExactly(const QStringList& tokens, const QuickOpenDocument& document) {
  if (isWebAddress(document.target)) return false;
  const QString name = lastComponent(document.target).toLower();
  const QString extension = lastExtension(name);
  // The extra one is the dot: "octave.pdf" loses 3 + 1 characters and leaves "octave".
  const QString stem = extension.isEmpty() ? name : name.chopped(extension.size() + 1);
  // Joined by single spaces, the words can also equal a name that holds spaces, such as "my
  // notes.pdf" typed as two words.
  if (tokens.join(u' ') == name) return true;
  QStringList words = tokens;
  // A single word is never taken as the type, so "pdf" can still name pdf.pdf. With more words one
  // match goes, typed with or without its dot: "octave .pdf" leaves "octave".
  if (words.size() > 1 && !extension.isEmpty()) {
    const qsizetype typed = words.indexOf(extension) >= 0 ? words.indexOf(extension) : words.indexOf(u'.' + extension);
    if (typed >= 0) words.removeAt(typed);
  }
  return words.join(u' ') == stem;
}

// Two undated documents compare false both ways and so count as equal, which keeps this a valid
// order for the sort and leaves them in their former sequence.
bool newerFirst(const QuickOpenDocument& a, const QuickOpenDocument& b) {
  if (!a.modifiedAt) return false;
  if (!b.modifiedAt) return true;
  return *a.modifiedAt > *b.modifiedAt;
}
}  // namespace

const QStringList& documentExtensions() {
  static const QStringList extensions = {QStringLiteral("pdf"),      QStringLiteral("epub"), QStringLiteral("md"),
                                         QStringLiteral("markdown"), QStringLiteral("txt"),  QStringLiteral("docx"),
                                         QStringLiteral("html"),     QStringLiteral("htm"),  QStringLiteral("csv")};
  return extensions;
}

QSet<QString> acceptedExtensions() {
  // Both iterators must come from the same list; they do because documentExtensions() returns a
  // reference to its one static list.
  QSet<QString> accepted(documentExtensions().cbegin(), documentExtensions().cend());
  accepted.unite(CodeLanguages::supportedExtensions());
  return accepted;
}

QList<QuickOpenDocument> scanFolder(const QUrl& folder) {
  const QString root = StandardFolders::standardizedPath(folder);
  QList<QuickOpenDocument> documents;
  if (root.isEmpty()) return documents;
  const QSet<QString> accepted = acceptedExtensions();
  // Without QDir::Hidden the walk neither lists hidden names nor enters hidden folders; without
  // FollowSymlinks it never enters a linked folder, so a link loop cannot keep it going.
  QDirIterator walk(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    const QString path = walk.next();
    const QString name = lastComponent(path);
    // The cheap name test first: most entries of a large tree stop here without a stat.
    if (!accepted.contains(lastExtension(name).toLower())) continue;
    const QFileInfo info(path);
    // The walk lists folders as well, so one named "notes.md" gets this far and is turned away by
    // isFile. That test follows links, so a link to a file has to be caught by isSymLink.
    if (info.isSymLink() || !info.isFile()) continue;
    QuickOpenDocument document;
    document.target = QDir::cleanPath(path);
    // Only the last extension goes: "report.v2.pdf" is shown as "report.v2".
    document.displayTitle = name.left(name.lastIndexOf(u'.'));
    if (const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime); modified.isValid()) {
      document.modifiedAt = modified;
    }
    documents.append(std::move(document));
    // Only accepted files count towards the limit. The walk ends before the sort, so the dates
    // have no say in which files of a larger folder are kept.
    if (documents.size() >= folderDocumentLimit) break;
  }

  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Two different dates decide first, then having a date at all. Equal dates and two undated
  // documents both fall through to the title.
  std::stable_sort(documents.begin(), documents.end(), [&](const QuickOpenDocument& a, const QuickOpenDocument& b) {
    if (a.modifiedAt && b.modifiedAt && *a.modifiedAt != *b.modifiedAt) return *a.modifiedAt > *b.modifiedAt;
    if (a.modifiedAt.has_value() != b.modifiedAt.has_value()) return a.modifiedAt.has_value();
    return collator.compare(a.displayTitle, b.displayTitle) < 0;
  });
  return documents;
}

QList<QuickOpenDocument> joinFolderResults(const QList<QList<QuickOpenDocument>>& perFolder) {
  QList<QuickOpenDocument> joined;
  QSet<QString> seen;
  for (const QList<QuickOpenDocument>& documents : perFolder) {
    for (const QuickOpenDocument& document : documents) {
      // Overlapping folders can give the same file twice. The copy from the earlier folder stays,
      // which also settles its place among equal dates.
      if (seen.contains(document.target)) continue;
      seen.insert(document.target);
      joined.append(document);
    }
  }
  // Stable: equal dates, and every undated document, keep the folder order.
  std::stable_sort(joined.begin(), joined.end(), newerFirst);
  return joined;
}

QList<QuickOpenDocument> scanLibraryFolders(const QList<QUrl>& folders) {
  QList<QList<QuickOpenDocument>> perFolder;
  perFolder.reserve(folders.size());
  for (const QUrl& folder : folders) perFolder.append(scanFolder(folder));
  return joinFolderResults(perFolder);
}

QString scanSummary(const QList<QUrl>& folders, qsizetype documentCount) {
  QStringList missing;
  for (const QUrl& folder : folders) {
    if (!QFileInfo::exists(StandardFolders::standardizedPath(folder))) missing << displayPath(folder);
  }
  // Without the first test an empty folder list would count as all missing, since 0 equals 0.
  if (!folders.isEmpty() && missing.size() == folders.size()) {
    return QStringLiteral("Library folders not found: ") + missing.join(QStringLiteral(", "));
  }
  const qsizetype count = folders.size();
  return QStringLiteral("%1 documents indexed across %2 folder%3")
      .arg(documentCount)
      .arg(count)
      .arg(count == 1 ? QString() : QStringLiteral("s"));
}

QuickOpenDocument fromLibraryItem(const LibraryItem& item) { return {item.source, item.title, std::nullopt}; }

// The set of targets is rebuilt from the loaded list on each call and grows with the page, so
// repeats inside the page are dropped as well.
RecentPageOutcome appendRecentPage(QList<QuickOpenDocument>& loaded, const QList<LibraryItem>& page) {
  QSet<QString> targets;
  for (const QuickOpenDocument& document : loaded) targets.insert(document.target);
  for (const LibraryItem& item : page) {
    if (targets.contains(item.source)) continue;
    targets.insert(item.source);
    loaded.append(fromLibraryItem(item));
  }
  // A page of 40 with 3 known targets appends 37 but advances by 40, so the next read does not
  // return to rows already seen. When the last page happens to be full, one more read comes back
  // empty and ends the paging.
  return {int(page.size()), page.size() == recentPageSize};
}

QList<QuickOpenDocument> filteredDocuments(QuickOpenScope scope, const QString& query,
                                           const QList<QuickOpenDocument>& recent,
                                           const QList<QuickOpenDocument>& library) {
  QList<QuickOpenDocument> scoped;
  switch (scope) {
    case QuickOpenScope::library: scoped = library; break;
    case QuickOpenScope::recent: scoped = recent; break;
    case QuickOpenScope::all: {
      scoped.reserve(recent.size() + library.size());
      QSet<QString> seen;
      // The recent list goes first, so a document in both lists keeps its recent place and title
      // and has no date.
      for (const QList<QuickOpenDocument>* list : {&recent, &library}) {
        for (const QuickOpenDocument& document : *list) {
          if (seen.contains(document.target)) continue;
          seen.insert(document.target);
          scoped.append(document);
        }
      }
      break;
    }
  }

  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  const QStringList tokens = query.toLower().split(whitespace, Qt::SkipEmptyParts);
  if (tokens.isEmpty()) return scoped;
  QList<QuickOpenDocument> kept;
  for (const QuickOpenDocument& document : scoped) {
    const QString haystack = (document.displayTitle + u' ' + document.target).toLower();
    // Each word is looked for on its own, in any order, and may match a folder: "work oct" keeps
    // /home/work/octave.pdf.
    const bool matches = std::ranges::all_of(tokens, [&](const QString& token) { return haystack.contains(token); });
    if (matches) kept.append(document);
  }
  // The file the words name exactly comes before names that merely hold them ("octave pdf" opens
  // octave.pdf, not liboctave.pdf); otherwise the scope's order stands.
  std::ranges::stable_partition(
      kept, [&tokens](const QuickOpenDocument& document) { return quickOpenNamesFileExactly(tokens, document); });
  return kept;
}

QString badgeText(const QuickOpenDocument& document) {
  if (isWebAddress(document.target)) return QStringLiteral("WEB");
  // The last component is taken first so that a dot in a folder name is not read as a type:
  // "/v1.2/README" gives an empty badge.
  return lastExtension(lastComponent(document.target)).toUpper();
}

QString locationText(const QuickOpenDocument& document) {
  if (isWebAddress(document.target)) return document.target;
  return displayPath(QUrl::fromLocalFile(document.target));
}

QString displayPath(const QUrl& url) {
  const QString path = StandardFolders::standardizedPath(url);
  const QString home = StandardFolders::home();
  if (path == home) return QStringLiteral("~");
  // The added slash keeps a neighbour out: with the home /home/user, /home/user/docs becomes
  // "~/docs" while /home/user2 stays as it is.
  if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
  return path;
}
}  // namespace QuickOpenLibrary
