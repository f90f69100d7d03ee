/*
 * Turns file queries into rows that open a document, a folder or a web address. refreshOpenResults
 * reads the text of an open command and picks one route: a web address row at once, or a search of
 * the configured folders, of one folder's own level, or of a folder tree by wildcard. The folder
 * query and library searches are started separately. Each search first calls beginSearch, then
 * hands startBackgroundSearch a walk that builds the rows and a test of whether the current text
 * still wants them. The walks capture copies and never the model, so they share no model state
 * while they run.
 */
#include "commands/CommandRouter.h"
#include "documents/DocumentIdentity.h"
#include "documents/SheetLink.h"
#include "omnibar/OmnibarModel.h"
#include "platform/StandardFolders.h"
#include "workspaces/QuickOpenLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// A folder's own name; the root has none and is shown as "/".
QString omnibarFolderName(const QString& folder) {
  // A path with a trailing slash has an empty file name as well and would also read as "/", so
  // folders are expected here without one.
  const QString name = QFileInfo(folder).fileName();
  return name.isEmpty() ? QStringLiteral("/") : name;
}

// The file below the folder, as "folder/sub/file.pdf"; its bare name when it lies elsewhere.
QString omnibarUnderFolder(const QString& file, const QString& folder) {
  // The slash belongs to the prefix so that "/a/bc/x.pdf" is not taken to lie under "/a/b". The
  // root already ends in one, and a second would match no path.
  const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
  const QString relative = file.startsWith(prefix) ? file.mid(prefix.size()) : QFileInfo(file).fileName();
  // The folder's name leads in both cases: "/home/docs/sub/a.pdf" under "/home/docs" becomes
  // "docs/sub/a.pdf".
  return omnibarFolderName(folder) + u'/' + relative;
}

// The Invalid payload makes the row inert: submit returns as soon as it sees one, and activate has
// no case for it.
OmnibarResult omnibarStatusRow(const QString& id, const QString& title, const QString& detail, const QString& icon,
                               std::optional<QString> badge) {
  return {id, title, detail, icon, std::move(badge), OmnibarResult::Invalid{}};
}

OmnibarResult omnibarSearchingRow(const QString& id, const QString& title, const QString& detail) {
  return omnibarStatusRow(id, title, detail, QStringLiteral("folder.badge.magnifyingglass"),
                          QStringLiteral("SEARCHING"));
}

// An unset variable and an empty one both fall back to the process's current folder.
QString omnibarLaunchFolder() {
  const QString launch = qEnvironmentVariable("TARNWICK_LAUNCH_CWD");
  return QDir::cleanPath(launch.isEmpty() ? QDir::currentPath() : launch);
}

}  // namespace

void OmnibarModel::refreshOpenResults(const QString& text) {
  // A text of five characters or fewer leaves this empty. The loops below strip quotes from each
  // end independently, so a path whose closing quote is not typed yet still works.
  QString typed = text.mid(5).trimmed();
  while (!typed.isEmpty() && (typed.front() == u'"' || typed.front() == u'\'')) typed.remove(0, 1);
  while (!typed.isEmpty() && (typed.back() == u'"' || typed.back() == u'\'')) typed.chop(1);

  // Strict parsing rejects an address with a raw space instead of repairing it. Scheme and host
  // are both required, so a half-typed "https:" goes on to the file routes.
  const QUrl url(typed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) {
    // This route starts no search of its own, so an earlier one has to be ended here. A wildcard
    // search accepts any text beginning with ":open", and would still count as wanted for this
    // one.
    cancelOpenSearch();
    const QString address = QString::fromUtf8(url.toEncoded());
    OmnibarResult row{QStringLiteral("open-url:") + address, QString(), QString(), QString(), QStringLiteral("OPEN"),
                      OmnibarResult::Target{address}};
    // The target is the same encoded address in both cases; only the wording and the icon differ.
    if (googleSheetReference(url)) {
      row.title = QStringLiteral("Import Google Sheet");
      row.detail = QStringLiteral("Download this worksheet as an editable local CSV snapshot");
      row.icon = QStringLiteral("tablecells");
    } else {
      row.title = QStringLiteral("Open webpage");
      row.detail = address;
      row.icon = QStringLiteral("globe");
    }
    setResults({row});
    return;
  }
  if (isBareFileQuery(typed)) {
    startConfiguredFolderSearch(typed);
    return;
  }
  // The launch folder, "~" and a path typed relative follow the rule the opener and the command
  // bar's completion use; a trailing "/" names the folder itself.
  const CommandRouter::CompletionBase base = CommandRouter::completionBase(typed);
  // A filter such as "*.pdf" is looked for in the folder and everything below it. One without
  // wildcards, such as "rep", lists only the folder's own level and keeps the names containing it.
  if (base.nameFilter.contains(u'*') || base.nameFilter.contains(u'?')) {
    startOpenSearch(base.folder, base.nameFilter);
  } else {
    startFolderListing(base.folder, base.nameFilter, typed);
  }
}

// A source containing "://" is an address with no folder on disk, so it falls through to the
// launch folder just as a missing document does.
QString OmnibarModel::fallbackSearchFolder() const {
  const QString source = runtime_.currentDocumentSource();
  if (!source.isEmpty() && !source.contains(u"://")) {
    return QFileInfo(DocumentIdentity::standardizedPath(source)).absolutePath();
  }
  return omnibarLaunchFolder();
}

// The order matters: scanFolders credits a file to the first folder that reaches it and stops at
// its total limit, so library folders win over the workspace root or its fallback, which comes
// last.
QStringList OmnibarModel::configuredSearchFolders() const {
  QStringList folders;
  for (const QUrl& url : runtime_.libraryFolders()) folders.append(StandardFolders::standardizedPath(url));
  const std::optional<QUrl> root = runtime_.workspaceRoot();
  folders.append(root ? StandardFolders::standardizedPath(*root) : fallbackSearchFolder());
  QStringList distinct;
  // Only equal paths are dropped here. A folder nested in another stays, and scanFolders removes
  // the files both of them reach.
  for (const QString& folder : folders) {
    if (!folder.isEmpty() && !distinct.contains(folder)) distinct.append(folder);
  }
  return distinct;
}

void OmnibarModel::startConfiguredFolderSearch(const QString& query) {
  const QStringList folders = configuredSearchFolders();
  beginSearch();
  // The whole command text is kept and compared exactly, so even one more typed character makes
  // these rows unwanted.
  const QString kept = runtime_.commandText();
  setResults({omnibarSearchingRow(QStringLiteral("configured-searching"),
                                  QStringLiteral("Searching %1 folders…").arg(folders.size()),
                                  QStringLiteral("Openable documents matching ") + query)});
  BackgroundSearch search;
  search.pause = folderSearchPause;
  search.stillAsked = [kept](const QString& text) { return text == kept; };
  search.walk = [folders, query, open = folderOpener()](std::stop_token stop) {
    QList<OmnibarResult> rows;
    // The per-folder limit counts files whose names match, before other file types are dropped, so
    // a folder may yield fewer rows than its limit.
    for (const OmnibarFolderScan::ScanHit& hit :
         OmnibarFolderScan::scanFolders(folders, query, configuredFilesPerFolder, configuredHitLimit, stop, open)) {
      rows.append({QStringLiteral("configured-open:") + hit.file, QFileInfo(hit.file).fileName(),
                   omnibarUnderFolder(hit.file, hit.folder), fileSymbol(hit.file), QStringLiteral("FILE · ↵"),
                   OmnibarResult::Target{hit.file}});
    }
    if (rows.isEmpty()) {
      rows.append(omnibarStatusRow(QStringLiteral("configured-no-matches"),
                                   QStringLiteral("No documents matched ") + query, folders.join(QStringLiteral(" · ")),
                                   QStringLiteral("magnifyingglass"), std::nullopt));
    }
    return rows;
  };
  startBackgroundSearch(std::move(search));
}

// Lists one folder level for a path being typed. The exact match leads, and the entries after it
// can complete the text.
void OmnibarModel::startFolderListing(const QString& folder, const QString& name, const QString& typedText) {
  beginSearch();
  const QString kept = runtime_.commandText();
  // No status row: the rows on screen stay until the listing lands.
  BackgroundSearch search;
  search.pause = folderListingPause;
  // Of the five searches started here, only this one clears the flag; its walk reads a single
  // level and never descends.
  search.walkStopsWithSearch = false;
  search.stillAsked = [kept](const QString& text) { return text == kept; };
  search.walk = [folder, name, typedText, open = folderOpener()](std::stop_token stop) {
    const QString folderName = omnibarFolderName(folder);
    QList<OmnibarResult> rows;
    // What the text names exactly comes first, before every name that merely contains it: the
    // file, opened by Return, or the folder, opened as the workspace.
    const QString exact = name.isEmpty() ? folder : QDir(folder).filePath(name);
    // Folder "/docs" with name "a.pdf" gives "/docs/a.pdf", while an empty name means the folder
    // itself.
    const QFileInfo named(exact);
    const bool exactFile = !name.isEmpty() && named.isFile() && OmnibarFolderScan::isOpenableDocument(exact);
    // ":open" alone names no folder: the launch folder's listing is no offer of a workspace.
    if (named.isDir() && !typedText.trimmed().isEmpty()) {
      rows.append({QStringLiteral("open-workspace:") + exact, QStringLiteral("Open folder as workspace"),
                   QuickOpenLibrary::displayPath(QUrl::fromLocalFile(exact)), QStringLiteral("folder"),
                   QStringLiteral("WORKSPACE · ↵"), OmnibarResult::Target{exact}});
    } else if (exactFile) {
      rows.append({QStringLiteral("open-exact:") + exact, named.fileName(),
                   QStringLiteral("Open ") + named.suffix().toUpper() + QStringLiteral(" file · ") + folderName,
                   fileSymbol(exact), QStringLiteral("FILE · ↵"), OmnibarResult::Target{exact}});
    }
    for (const OmnibarFolderScan::ListingEntry& entry :
         OmnibarFolderScan::listFolder(folder, name, listingEntryLimit, stop, open)) {
      // The listing returns the exact file again, since its name contains itself, and this keeps
      // it from appearing twice. An exact folder does stay: one row opens it as the workspace, the
      // other browses it.
      if (exactFile && entry.path == exact) continue;
      const QString entryName = QFileInfo(entry.path).fileName();
      CommandPaletteItem item;
      item.key = entryName;
      item.description = entry.isFolder ? QStringLiteral("Browse folder · ") + folderName
                                        : QStringLiteral("Open ") + QFileInfo(entryName).suffix().toUpper() +
                                              QStringLiteral(" file · ") + folderName;
      // Activating the row puts this completion into the field. The payload below also holds the
      // path for a file, which submit opens directly, and nothing for a folder, which submit
      // enters through its "open-path:" id.
      item.insertionText = completionText(entry.path, typedText, entry.isFolder);
      item.replacesCurrentToken = true;
      // The text is taken before item is moved into the payload.
      const QString detail = item.description;
      rows.append(
          {QStringLiteral("open-path:") + entry.path, entryName + (entry.isFolder ? QStringLiteral("/") : QString()),
           detail, entry.isFolder ? QStringLiteral("folder") : QStringLiteral("doc"),
           entry.isFolder ? QStringLiteral("TAB · FOLDER") : QStringLiteral("TAB · FILE"),
           OmnibarResult::Parameter{std::move(item), entry.isFolder ? std::nullopt : std::optional(entry.path)}});
    }
    // With no match this is an empty list; unlike the wildcard search, no row says so.
    return rows;
  };
  startBackgroundSearch(std::move(search));
}

// Finds files by wildcard at any depth below the folder. The pattern has to match the whole name,
// ignoring case.
void OmnibarModel::startOpenSearch(const QString& folder, const QString& pattern) {
  beginSearch();
  setResults({omnibarStatusRow(
      QStringLiteral("open-searching"), QStringLiteral("Searching ") + omnibarFolderName(folder) + QStringLiteral("…"),
      QStringLiteral("Looking for ") + pattern + QStringLiteral(" · type to refine or Esc to cancel"),
      QStringLiteral("magnifyingglass"), QStringLiteral("SEARCHING"))});
  BackgroundSearch search;
  search.pause = folderSearchPause;
  // Any ":open" text may still want the pattern's files: refining the pattern starts a newer search.
  search.stillAsked = [](const QString& text) {
    return text.startsWith(QStringLiteral(":open")) || text.startsWith(QStringLiteral(">open"));
  };
  search.walk = [folder, pattern, open = folderOpener()](std::stop_token stop) {
    QList<OmnibarResult> rows;
    // Files are not filtered by type here, so "*.zip" lists archives that the other searches would
    // leave out.
    for (const QString& file : OmnibarFolderScan::findFiles(folder, pattern, patternFileLimit, stop, open)) {
      // The id prefix is shared with the folder listing, but the payload is a Target, so submit
      // opens the file and never reaches its handling of folder rows.
      rows.append({QStringLiteral("open-path:") + file, QFileInfo(file).fileName(),
                   QuickOpenLibrary::displayPath(QUrl::fromLocalFile(QFileInfo(file).path())), fileSymbol(file),
                   QStringLiteral("FILE · ↵"), OmnibarResult::Target{file}});
    }
    if (rows.isEmpty()) {
      rows.append(omnibarStatusRow(QStringLiteral("open-no-matches"), QStringLiteral("No files matched ") + pattern,
                                   folder, QStringLiteral("magnifyingglass"), std::nullopt));
    }
    return rows;
  };
  startBackgroundSearch(std::move(search));
}

// Searches one folder tree for documents whose names contain the query. Wrapping it in "*" turns
// the whole-name match into containment: "rep" becomes "*rep*" and finds "Annual Report.pdf".
void OmnibarModel::startFolderQuerySearch(const QString& folder, const QString& query) {
  beginSearch();
  const QString kept = runtime_.commandText();
  setResults({omnibarSearchingRow(QStringLiteral("folder-searching"),
                                  QStringLiteral("Searching ") + omnibarFolderName(folder) + QStringLiteral("…"),
                                  QStringLiteral("Openable documents matching ") + query)});
  BackgroundSearch search;
  search.pause = folderSearchPause;
  search.stillAsked = [kept](const QString& text) { return text == kept; };
  search.walk = [folder, query, open = folderOpener()](std::stop_token stop) {
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QList<OmnibarResult> rows;
    for (const QString& file :
         OmnibarFolderScan::findFiles(folder, u'*' + query + u'*', folderQueryFileLimit, stop, open)) {
      // findFiles has already applied its limit by now, so files dropped here are not replaced by
      // further matches.
      if (!OmnibarFolderScan::isOpenableDocument(file)) continue;
      const QFileInfo info(file);
      // Only the last extension leaves the title: "notes.v2.pdf" shows as "notes.v2" with the
      // badge "PDF · ↵".
      rows.append({QStringLiteral("folder-search:") + file, info.completeBaseName(),
                   file.startsWith(prefix) ? file.mid(prefix.size()) : file, fileSymbol(file),
                   info.suffix().toUpper() + QStringLiteral(" · ↵"), OmnibarResult::Target{file}});
    }
    if (rows.isEmpty()) {
      rows.append(omnibarStatusRow(QStringLiteral("folder-no-matches"), QStringLiteral("No documents matched ") + query,
                                   folder, QStringLiteral("magnifyingglass"), std::nullopt));
    }
    return rows;
  };
  startBackgroundSearch(std::move(search));
}

// Puts matches from the library folders above the rows passed in. Those rows are copied into the
// walk, which merges both sets and returns a complete list.
void OmnibarModel::startLibrarySearch(const QString& query, const QList<OmnibarResult>& currentRows) {
  QStringList folders;
  for (const QUrl& url : runtime_.libraryFolders()) folders.append(StandardFolders::standardizedPath(url));
  // Empty paths go before the check below, so a library with no usable folder returns without
  // beginning a search and leaves the rows on screen alone.
  folders.removeAll(QString());
  if (folders.isEmpty()) return;
  beginSearch();
  const QString kept = runtime_.commandText();
  // No status row: the rows just shown stay until the finds land above them.
  BackgroundSearch search;
  search.pause = librarySearchPause;
  search.stillAsked = [kept](const QString& text) { return text == kept; };
  search.walk = [folders, query, currentRows, open = folderOpener()](std::stop_token stop) {
    const QList<OmnibarFolderScan::ScanHit> hits =
        OmnibarFolderScan::scanFolders(folders, query, libraryFilesPerFolder, libraryHitLimit, stop, open);
    QList<OmnibarResult> rows;
    QSet<QString> found;
    for (const OmnibarFolderScan::ScanHit& hit : hits) {
      found.insert(QDir::cleanPath(hit.file));
      if (rows.size() >= libraryRowsShown) continue;
      rows.append({QStringLiteral("library-search:") + hit.file, QFileInfo(hit.file).completeBaseName(),
                   omnibarUnderFolder(hit.file, hit.folder), fileSymbol(hit.file), QStringLiteral("LIBRARY · ↵"),
                   OmnibarResult::Target{hit.file}});
    }
    // A row already shown for a file the library found (a recent document) gives way to its library row.
    for (const OmnibarResult& row : currentRows) {
      const auto* target = row.as<OmnibarResult::Target>();
      // Only a Target row can name the same file as a hit. Rows with other payloads, such as pages
      // or commands, are kept in their order.
      if (target && found.contains(DocumentIdentity::standardizedPath(target->target))) continue;
      rows.append(row);
    }
    // Library rows were added first, so the limit cuts from the end, where the earlier rows are.
    return rows.mid(0, libraryMergedRowLimit);
  };
  startBackgroundSearch(std::move(search));
}
