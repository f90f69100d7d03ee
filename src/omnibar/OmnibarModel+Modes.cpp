/*
 * Turns the omnibar's text into the rows below it, choosing a builder by the text's prefix, and
 * supplies the matching header and placeholder. refreshResults() cancels the running background
 * search, remembers the text and sends it down one branch, which reads state through runtime_ and
 * either builds rows for setResults() or hands over to a search. noteDocumentChange() picks up
 * document data that arrives after typing, by comparing it with the copies kept from the last
 * build. The static row functions each turn one item into an OmnibarResult whose payload says what
 * the row stands for. A new prefix needs a branch in both modeAppearance() and refreshResults().
 */
#include "omnibar/OmnibarModel.h"

#include <QFileInfo>

namespace {

// The space belongs to the test: ":open x" matches, while ":openx" does not and stays an ordinary
// command text.
bool omnibarIsOpenText(const QString& text) {
  return text == u":open" || text == u">open" || text.startsWith(u":open ") || text.startsWith(u">open ");
}

// A row's title or name holding the query, ignoring case.
bool omnibarHolds(const QString& text, const QString& query) { return text.contains(query, Qt::CaseInsensitive); }

}  // namespace

// The first match wins, so the order of the tests is part of the result. The ":open" test has to
// precede the general ":" test, or those texts would get the COMMAND header.
OmnibarModel::Appearance OmnibarModel::modeAppearance(const QString& text) {
  // The prefixes first, then the folder query, as the dispatcher decides: header, symbol, field
  // title and list always agree ("/Users/ann/papers graph" is a document search).
  if (omnibarIsOpenText(text)) return {QStringLiteral("FILES"), QStringLiteral("folder"), Tint::blue};
  if (text.startsWith(u':') || text.startsWith(u'>')) {
    return {QStringLiteral("COMMAND"), QStringLiteral("chevron.right.2"), Tint::purple};
  }
  if (text.startsWith(u'/'))
    return {QStringLiteral("DOCUMENT"), QStringLiteral("doc.text.magnifyingglass"), Tint::cyan};
  if (text.startsWith(u'@')) return {QStringLiteral("STRUCTURE"), QStringLiteral("list.bullet.indent"), Tint::orange};
  if (text.startsWith(u'#')) return {QStringLiteral("CONCEPTS"), QStringLiteral("number"), Tint::mint};
  // No colon here: "open " with its space filters the workspace's files, while ":open" goes
  // through commandResults().
  if (text.startsWith(u"open ")) return {QStringLiteral("FILES"), QStringLiteral("doc"), Tint::blue};
  // A text whose first character is "/" has already returned as DOCUMENT, so this mostly sees
  // "~/papers graph". folderQuery() trims its input, so a path typed after a leading space gets
  // here too.
  if (folderQuery(text)) return {QStringLiteral("FILES"), QStringLiteral("folder.badge.magnifyingglass"), Tint::blue};
  return {QStringLiteral("TARNWICK"), QStringLiteral("sparkles"), Tint::accent};
}

// Keyed by the exact titles modeAppearance() returns. A title changed there but not here falls
// through to the general placeholder at the end.
QString OmnibarModel::fieldTitle(const QString& modeTitle) {
  if (modeTitle == u"FILES") return QStringLiteral("Open a document in this workspace…");
  if (modeTitle == u"DOCUMENT") return QStringLiteral("Search inside this document…");
  if (modeTitle == u"STRUCTURE") return QStringLiteral("Jump to a section, figure, table, or equation…");
  if (modeTitle == u"CONCEPTS") return QStringLiteral("Find a concept or entity…");
  if (modeTitle == u"COMMAND") return QStringLiteral("Run a Tarnwick command…");
  return QStringLiteral("Open, navigate, command, or ask about what you’re reading…");
}

// While a command runs it may empty the text, and that must not rebuild the list. builtForText_
// starts without a value, which differs from any text, so the first call builds a list even for an
// empty field.
void OmnibarModel::refreshIfTextChanged() {
  if (runningCommandText_) return;
  if (builtForText_ != runtime_.commandText()) refreshResults();
}

// Rebuilds from scratch even when the text is unchanged; refreshIfTextChanged() is the variant
// that skips equal text. The old search is cancelled before a branch runs, because the branch may
// start a new one.
void OmnibarModel::refreshResults() {
  if (closed_) return;
  cancelOpenSearch();
  selection_ = 0;
  selectionChosen_ = false;
  const QString text = runtime_.commandText();
  // Recorded before the rows are built: setResults() emits changed(), and a listener that answers
  // with refreshIfTextChanged() then finds the text already handled and does not build again.
  builtForText_ = text;
  if (text.startsWith(u':') || text.startsWith(u'>')) {
    commandResults();
  } else if (text.startsWith(u'/')) {
    // The rows shown right after this call are whatever results the runtime holds at that moment.
    // Results published later come in through noteDocumentChange().
    runtime_.search(text.mid(1));
    refreshDocumentResults();
  } else if (text.startsWith(u'@')) {
    const QString query = text.mid(1).trimmed();
    // The whole list is kept, not just the matching rows, since noteDocumentChange() compares it
    // with the document's full list.
    shownSections_ = runtime_.documentSections();
    QList<OmnibarResult> rows;
    for (const Section& section : shownSections_) {
      // The limit counts rows added, not sections looked at, so a match far down a long document
      // is still found while fewer than ten rows are filled.
      if (rows.size() >= sectionRowLimit) break;
      if (query.isEmpty() || omnibarHolds(section.title, query)) rows.append(sectionRow(section));
    }
    setResults(rows);
  } else if (text.startsWith(u'#')) {
    const QString query = text.mid(1).trimmed();
    const QList<XRayEntry> entries = runtime_.xrayEntries();
    QList<OmnibarResult> rows;
    for (const XRayEntry& entry : query.isEmpty() ? entries : XRayEntry::filter(entries, query)) {
      if (rows.size() >= conceptRowLimit) break;
      rows.append(conceptRow(entry));
    }
    setResults(rows);
  } else if (text.startsWith(u"open ")) {
    const QString query = text.mid(5).trimmed();
    QList<OmnibarResult> rows;
    for (const WorkspaceFileItem& item : flattenWorkspaceFiles(runtime_.workspaceFiles())) {
      if (rows.size() >= workspaceModeRowLimit) break;
      // The relative path counts as well as the name, so typing a folder's name lists the files
      // under it. The default list matches names alone.
      if (query.isEmpty() || omnibarHolds(item.name, query) || omnibarHolds(item.relativePath, query)) {
        rows.append(workspaceFileRow(item));
      }
    }
    setResults(rows);
  } else if (const std::optional<FolderQuery> query = folderQuery(text)) {
    // Leaves the present rows alone at this point; the search is handed the folder with "~"
    // already expanded, and the remaining words.
    startFolderQuerySearch(query->folder, query->query);
  } else {
    defaultResults();
  }
}

// The store can publish for reasons unrelated to these lists. Rebuilding only on a real difference
// keeps the reader's highlight, which setResults() would move back to the first row.
void OmnibarModel::noteDocumentChange() {
  if (closed_ || runningCommandText_) return;
  const QString text = runtime_.commandText();
  if (text.startsWith(u'/') && runtime_.searchResults() != shownSearchResults_) {
    // Rebuilds the rows without going through refreshResults(), which would call runtime_.search()
    // again for each batch of results that arrives.
    refreshDocumentResults();
  } else if (text.startsWith(u'@') && runtime_.documentSections() != shownSections_) {
    // A PDF's bookmarks come from a worker after the text was typed.
    refreshResults();
  }
}

void OmnibarModel::refreshDocumentResults() {
  // Stored in full before the rows are cut to searchRowLimit, so the comparison in
  // noteDocumentChange() is between complete lists.
  shownSearchResults_ = runtime_.searchResults();
  QList<OmnibarResult> rows;
  for (const DocumentSearchResult& result : shownSearchResults_.mid(0, searchRowLimit)) rows.append(searchRow(result));
  setResults(rows);
}

// The special forms are tried before the palette. Matching uses the lowered copy, but arguments
// are cut from the text as typed, because paths and queries must keep their case.
void OmnibarModel::commandResults() {
  QString text = runtime_.commandText();
  if (text.startsWith(u'>')) text[0] = u':';
  const QString lower = text.toLower();
  if (lower == u":audio" || lower.startsWith(u":audio ")) {
    // ":audio" is six characters long, so the query is empty or begins with the space after the
    // word.
    refreshAudioResults(text.mid(6));
    return;
  }
  if (lower == u":open" || lower.startsWith(u":open ")) {
    refreshOpenResults(text);
    return;
  }
  const QString rest = text.mid(1).trimmed();
  // ":12" becomes a jump to page 12. ":0" is no page number and falls through to the palette, as
  // does a bare ":", whose empty rest is never parsed.
  if (const std::optional<qint64> number = rest.isEmpty() ? std::nullopt : CommandRouter::parseWholeNumber(rest);
      number && *number >= 1) {
    setResults({pageJumpRow(*number, runtime_.pageCount())});
    return;
  }
  // ":p N", as the command bar's page button starts it, offers the same jump as ":N"; until a
  // number is typed, the row says what to type.
  if (lower.startsWith(u":p ")) {
    // Three characters, ":p ", are skipped, so ":p 12" gives "12". Here ":p 0" and ":p x" both
    // show the hint row rather than the palette; ":p" without the space still reaches the palette.
    const QString argument = text.mid(3).trimmed();
    const std::optional<qint64> number = argument.isEmpty() ? std::nullopt : CommandRouter::parseWholeNumber(argument);
    setResults({number && *number >= 1 ? pageJumpRow(*number, runtime_.pageCount())
                                       : pageNumberHintRow(runtime_.pageCount())});
    return;
  }
  QList<OmnibarResult> rows;
  for (const CommandPaletteItem& item : router_.suggestions(text, paletteRowLimit)) rows.append(paletteRow(item));
  setResults(rows);
}

// Shares its id form with the command rows of paletteRow(), but is badged CMD so that commands
// stand out among the recents and files of the default list.
OmnibarResult OmnibarModel::defaultCommandRow(const CommandPaletteItem& item) const {
  return {QStringLiteral("command:") + item.id(),
          u':' + item.key,
          item.description,
          commandSymbol(item.key),
          QStringLiteral("CMD"),
          OmnibarResult::Command{item}};
}

// Rows are added in order of precedence: address, recents, files, commands. The limits below cut
// from the end, so the later groups are dropped first.
void OmnibarModel::defaultResults() {
  const QString query = runtime_.commandText().trimmed();
  QList<OmnibarResult> rows;
  const std::optional<QString> address = webAddress(query);
  if (address) {
    const QString lower = address->toLower();
    const bool pdf = lower.endsWith(u".pdf") || lower.contains(u"/pdf/");
    rows.append({QStringLiteral("url:") + *address, QStringLiteral("Open in Tarnwick"), *address,
                 pdf ? QStringLiteral("doc.text") : QStringLiteral("globe"),
                 pdf ? QStringLiteral("PDF · ↵") : QStringLiteral("WEB · ↵"), OmnibarResult::Target{*address}});
  }
  if (query.isEmpty()) {
    const QStringList open = runtime_.openTabSources();
    for (const LibraryItem& item : recentItems_) {
      // Documents already open in a tab are left out of the recents.
      if (open.contains(item.source)) continue;
      rows.append({QStringLiteral("recent:") + item.source, item.title, item.source,
                   QStringLiteral("clock.arrow.circlepath"), QStringLiteral("RECENT"),
                   OmnibarResult::Target{item.source}});
    }
  }
  // Two files when nothing is typed, four for a query. The count is separate from rows.size(),
  // which already includes the address and recents.
  const int fileLimit = query.isEmpty() ? 2 : 4;
  int files = 0;
  for (const WorkspaceFileItem& item : flattenWorkspaceFiles(runtime_.workspaceFiles())) {
    if (files >= fileLimit) break;
    if (!query.isEmpty() && !omnibarHolds(item.name, query)) continue;
    rows.append(workspaceFileRow(item));
    ++files;
  }
  // Suggestions expect a command text, so the typed words get a ":" in front: "quiz" is looked up
  // as ":quiz".
  const QList<CommandPaletteItem> commands =
      query.isEmpty() ? router_.suggestions(QStringLiteral(":"), 4) : router_.suggestions(u':' + query, 3);
  for (const CommandPaletteItem& item : commands) rows.append(defaultCommandRow(item));
  if (query.isEmpty()) {
    setResults(rows.mid(0, defaultRowLimit));
  } else {
    // The cut comes before the ask row is added, so that row survives a full list. One address,
    // four files and three commands make eight rows; the last command goes, and the ask row brings
    // the count back to eight.
    rows = rows.mid(0, typedDefaultRowLimit);
    rows.append({QStringLiteral("ask"), QStringLiteral("Ask Tarnwick"), query, QStringLiteral("sparkles"),
                 QStringLiteral("ASK"), OmnibarResult::Ask{}});
    setResults(rows);
  }
  // Must follow setResults(), because results_ is passed as the rows the finds are placed above.
  // One letter would match too much to be worth a walk, and an address is no file name.
  if (query.size() >= 2 && !address) startLibrarySearch(query, results_);
}

OmnibarResult OmnibarModel::workspaceFileRow(const WorkspaceFileItem& item) {
  using Kind = WorkspaceFileItem::Kind;
  static const QHash<Kind, QString> symbols = {
      {Kind::folder, QStringLiteral("folder")},
      {Kind::pdf, QStringLiteral("doc.richtext")},
      {Kind::markdown, QStringLiteral("doc.plaintext")},
      {Kind::html, QStringLiteral("globe")},
      {Kind::text, QStringLiteral("doc.text")},
      {Kind::code, QStringLiteral("chevron.left.forwardslash.chevron.right")},
      {Kind::csv, QStringLiteral("tablecells")},
      {Kind::liveSession, QStringLiteral("waveform")},
  };
  // toLocalFile() is empty for a URL that is not a file URL; its plain path is used then.
  const QString path = item.url.toLocalFile().isEmpty() ? item.url.path() : item.url.toLocalFile();
  OmnibarResult row{
      QStringLiteral("file:") + path, item.name, item.relativePath, symbols.value(item.kind), QStringLiteral("FILE"),
      OmnibarResult::Target{path}};
  if (item.kind == Kind::liveSession) {
    // A recording's folder is reviewed in the live panel; opened as a target it would replace
    // the open workspace.
    LiveSessionSummary session;
    // Only the folder, id and title are filled in, the id being the folder's own name. The
    // manifest on disk is not read here.
    session.folder = QUrl::fromLocalFile(path);
    session.manifest.id = QFileInfo(path).fileName();
    session.manifest.documentTitle = item.name;
    row.payload = OmnibarResult::LiveAudio{session};
  }
  return row;
}

// An item either stands for a command or completes the word being typed. The second kind carries a
// Parameter payload and shows the text it would insert, or its key when it has none.
OmnibarResult OmnibarModel::paletteRow(const CommandPaletteItem& item) {
  if (!item.replacesCurrentToken) {
    return {QStringLiteral("command:") + item.id(),
            u':' + item.key,
            item.description,
            commandSymbol(item.key),
            item.takesArgument ? QStringLiteral("ARG") : QStringLiteral("↵"),
            OmnibarResult::Command{item}};
  }
  QString icon = QStringLiteral("text.cursor");
  QString badge = QStringLiteral("TAB");
  // The icon and badge depend on the wording of the description, so changing that wording where
  // the suggestions are made changes them here. The row's payload does not depend on it.
  if (item.description.startsWith(u"Browse folder")) {
    icon = QStringLiteral("folder");
    badge = QStringLiteral("TAB · FOLDER");
  } else if (item.description.startsWith(u"Open ") && item.description.contains(u" file")) {
    icon = QStringLiteral("doc");
    badge = QStringLiteral("TAB · FILE");
  }
  return {QStringLiteral("parameter:") + item.id(),
          item.insertionText.value_or(item.key),
          item.description,
          icon,
          badge,
          OmnibarResult::Parameter{item}};
}

// The first match wins: a key such as "openworkspace" would get the document symbol, since "open"
// is tested before "workspace".
QString OmnibarModel::commandSymbol(const QString& key) {
  if (key == u"copypath" || key == u"cp") return QStringLiteral("point.topleft.down.to.point.bottomright.curvepath");
  if (key.startsWith(u"open") || key.contains(u"recent")) return QStringLiteral("doc");
  if (key.contains(u"quiz") || key == u"practice" || key == u"review") return QStringLiteral("rectangle.stack");
  if (key.contains(u"voice") || key == u"v") return QStringLiteral("waveform");
  if (key.contains(u"xray")) return QStringLiteral("sparkle.magnifyingglass");
  if (key.contains(u"workspace")) return QStringLiteral("folder");
  return QStringLiteral("chevron.right");
}

// pageIndex counts from 0 and readers count from 1: index 4 is shown as "p.5", while the payload
// keeps 4.
OmnibarResult OmnibarModel::searchRow(const DocumentSearchResult& result) {
  const QString page = QString::number(result.pageIndex + 1);
  return {QStringLiteral("search:") + QString::number(result.pageIndex),
          result.heading.value_or(QStringLiteral("Page ") + page),
          result.snippet,
          QStringLiteral("doc.text.magnifyingglass"),
          QStringLiteral("p.") + page,
          OmnibarResult::Page{result.pageIndex}};
}

// The kind is guessed from the title, figure before table before equation, so "Table of figures"
// gets the photo symbol.
OmnibarResult OmnibarModel::sectionRow(const Section& section) {
  const QString lower = section.title.toLower();
  QString icon = QStringLiteral("text.alignleft");
  if (lower.contains(u"figure")) {
    icon = QStringLiteral("photo");
  } else if (lower.contains(u"table")) {
    icon = QStringLiteral("tablecells");
  } else if (lower.contains(u"equation")) {
    icon = QStringLiteral("function");
  }
  return {QStringLiteral("section:") + QString::number(section.pageIndex) + u':' + section.title,
          section.title,
          QStringLiteral("Document structure · level ") + QString::number(section.level),
          icon,
          QStringLiteral("p.") + QString::number(section.pageIndex + 1),
          OmnibarResult::Page{section.pageIndex}};
}

// introPage already counts from 1 and is printed unchanged, unlike the page indexes of the search
// and section rows. Entity types other than place and organization keep the person symbol.
OmnibarResult OmnibarModel::conceptRow(const XRayEntry& entry) {
  QString icon = QStringLiteral("person.fill");
  if (entry.entityType == XRayEntityType::place) icon = QStringLiteral("mappin.fill");
  if (entry.entityType == XRayEntityType::organization) icon = QStringLiteral("building.2.fill");
  return {QStringLiteral("concept:") + entry.id,
          entry.name,
          entry.introPassage,
          icon,
          QStringLiteral("p.") + QString::number(entry.introPage),
          OmnibarResult::Concept{entry}};
}
