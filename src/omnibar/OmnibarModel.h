#pragma once

#include "base/Clock.h"
#include "base/Store.h"
#include "commands/CommandRouter.h"
#include "omnibar/OmnibarFolderScan.h"
#include "omnibar/OmnibarResult.h"
#include "omnibar/OmnibarRuntime.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

// What the omnibar shows while it is up: the rows, the highlighted one, and the background folder
// search that may still replace them. The view draws it; the lists are built here from the
// application's state, read through the runtime. Main thread only: the folder walks alone run on
// workers, and their rows are applied here only while the search that asked for them is the newest
// and the typed text still asks for it.
class OmnibarModel : public Store {
  Q_OBJECT
 public:
  // How long typing must rest before a folder walk starts: a keystroke within it cancels the walk.
  static constexpr std::chrono::milliseconds folderListingPause{90};
  static constexpr std::chrono::milliseconds folderSearchPause{220};
  static constexpr std::chrono::milliseconds librarySearchPause{260};

  // Files asked of one folder, and hits kept in all, by the searches.
  static constexpr int configuredFilesPerFolder = 150;
  static constexpr int configuredHitLimit = 300;
  static constexpr int libraryFilesPerFolder = 100;
  static constexpr int libraryHitLimit = 200;
  static constexpr int folderQueryFileLimit = 200;
  static constexpr int patternFileLimit = 500;
  static constexpr int listingEntryLimit = 500;
  // Library rows placed above the rows shown, and rows kept after the merge.
  static constexpr int libraryRowsShown = 6;
  static constexpr int libraryMergedRowLimit = 8;
  // Sessions asked of each audio source, and rows kept in all.
  static constexpr int audioSessionLimit = 100;
  // Rows of the lists built on each keystroke.
  static constexpr int paletteRowLimit = 12;
  static constexpr int searchRowLimit = 8;
  static constexpr int sectionRowLimit = 10;
  static constexpr int conceptRowLimit = 10;
  static constexpr int workspaceModeRowLimit = 10;
  static constexpr int defaultRowLimit = 32;
  static constexpr int typedDefaultRowLimit = 7;
  // Recent documents are read this many at a time.
  static constexpr int recentPageSize = 32;

  // The header of the mode the text is in: its word, symbol and hue.
  enum class Tint { blue, purple, cyan, orange, mint, accent };
  struct Appearance {
    QString title;
    QString icon;
    Tint tint = Tint::accent;
    bool operator==(const Appearance&) const = default;
  };
  static Appearance modeAppearance(const QString& text);
  // The field's placeholder for a mode's word.
  static QString fieldTitle(const QString& modeTitle);

  explicit OmnibarModel(OmnibarRuntime runtime, QObject* parent = nullptr);
  ~OmnibarModel() override;

  const QList<OmnibarResult>& results() const { return results_; }
  // An index into results (0 for the first row); may point past an empty list.
  int selection() const { return selection_; }
  void setSelection(int index) { assign(selection_, index); }
  // Replaces the list as a whole and highlights its first row.
  void setResults(QList<OmnibarResult> rows);
  // Raised by every new list, so a view tells a new list from a moved highlight.
  quint64 resultsVersion() const { return resultsVersion_; }

  // The running background search, if any: its stop source is the cancellation flag its walk polls.
  const std::optional<std::stop_source>& openSearchTask() const { return openSearchTask_; }
  // The newest background search; rows are applied only while it is the one they were asked for.
  const QUuid& openSearchGeneration() const { return openSearchGeneration_; }

  // Seams: the clock the pauses wait on (the shared one by default) and the folder opener the walks use.
  void setClock(Clock* clock) { clock_ = clock ? clock : &Clock::shared(); }
  void setFolderOpener(OmnibarFolderScan::FolderOpener open) { folderOpener_ = std::move(open); }

  // Cancels the running search and starts a new generation, so no answer still in flight shows.
  void cancelOpenSearch();

  // The ":open" text (">" already made ":"): a web address, a bare name for the configured
  // folders, a folder to list, or a path whose last part holds a wildcard.
  void refreshOpenResults(const QString& text);
  // The library folders and the workspace (or fallback) folder, searched for names holding the query.
  void startConfiguredFolderSearch(const QString& query);
  // One level of the folder, for completing the typed path.
  void startFolderListing(const QString& folder, const QString& name, const QString& typedText);
  // Text without a mode prefix naming a folder and words: the folder searched for them.
  void startFolderQuerySearch(const QString& folder, const QString& query);
  // The library folders searched for the typed words; the finds go above the rows just shown.
  void startLibrarySearch(const QString& query, const QList<OmnibarResult>& currentRows);
  // The folder searched below for names matching the wildcard pattern.
  void startOpenSearch(const QString& folder, const QString& pattern);
  // The saved live sessions, then the shown document's narrations, that the query names.
  void refreshAudioResults(const QString& query);

  // The list for the command text now, by its prefix; the running search is cancelled first and
  // the first row highlighted.
  void refreshResults();
  // refreshResults() when the command text differs from the one the list was last built for.
  void refreshIfTextChanged();
  // The shown document's store published: the document rows follow new search results under "/",
  // the structure rows new sections under "@".
  void noteDocumentChange();
  // ":" or ">" texts: page jumps, ":open", ":audio", else the palette.
  void commandResults();
  // Texts without a prefix: an address, recents, workspace files, commands and the ask row.
  void defaultResults();
  void refreshDocumentResults();

  // Shown: the recents start over from their first page, then the list is built.
  QCoro::Task<> appear();
  // The next page of recent documents, read on a later turn, while the text is empty.
  QCoro::Task<> loadMoreRecents();
  // A row came into view: the last one asks for more recents while the text is empty.
  void loadMoreRecentsIfNeeded(int index);
  const QList<LibraryItem>& recentItems() const { return recentItems_; }
  int recentOffset() const { return recentOffset_; }
  bool hasMoreRecents() const { return hasMoreRecents_; }

  // Up and Down, wrapping around.
  void moveSelection(int step);
  // Return: the text run as typed, or the selected row run or completed.
  void submit();
  // Tab, a click, and Return on most rows.
  void activate(const OmnibarResult& row);
  // Tab: the suggestion the field offers becomes its text; false when it offers none.
  bool acceptSuggestion();
  // Whether the typed text, trimmed, is the item's command word after its ":" or ">".
  bool textNamesCommand(const CommandPaletteItem& item) const;
  // Whether the typed text begins with a whole command word after its ":" or ">" (":quiz 3-5").
  bool typedTextRunsACommand() const;
  // The reader moved the highlight with Up or Down since the rows were last built.
  bool selectionChosen() const { return selectionChosen_; }
  // Hidden; the search stops and the command text stays.
  void dismiss();
  // The omnibar is going: from now on no list is built and no row runs, so a Return or a click
  // that reaches the panel while it fades out does nothing.
  void close();
  bool isClosed() const { return closed_; }
  // The command text is being run: what the run does to the text (it empties it) is not a query.
  bool isRunningCommandText() const { return runningCommandText_; }

  static OmnibarResult workspaceFileRow(const WorkspaceFileItem& item);
  static OmnibarResult paletteRow(const CommandPaletteItem& item);
  static QString commandSymbol(const QString& key);
  static OmnibarResult searchRow(const DocumentSearchResult& result);
  static OmnibarResult sectionRow(const Section& section);
  static OmnibarResult conceptRow(const XRayEntry& entry);

 signals:
  // The field should take the focus with the caret at the end of its text.
  void focusFieldRequested();

 public:
  // The folder the configured search takes when no workspace is open: the shown file's folder,
  // else the launch folder, else the current folder.
  QString fallbackSearchFolder() const;

  // The web address a typed text names: an http or https address typed in full, or a host with a
  // dot and a path, given "https://". A name that ends in a document or code type is a file.
  static std::optional<QString> webAddress(const QString& text);
  // A folder path ("~/" or "/" first), white space, then words: the folder (standardized) and
  // the words.
  struct FolderQuery {
    QString folder;
    QString query;
    bool operator==(const FolderQuery&) const = default;
  };
  static std::optional<FolderQuery> folderQuery(const QString& text);
  // Not empty, no "/", not beginning with "~".
  static bool isBareFileQuery(const QString& text);
  // The symbol of a file's row, by its extension.
  static QString fileSymbol(const QString& path);
  // The text that replaces the typed path when a listing row is chosen.
  static QString completionText(const QString& entryPath, const QString& typedText, bool isFolder);
  // The workspace's files in tree order, depth first, folders left out.
  static QList<WorkspaceFileItem> flattenWorkspaceFiles(const QList<WorkspaceFileItem>& items);
  // A live session's name: its intent, trimmed, else its document's title.
  static QString liveSessionTitle(const LiveSessionSummary& session);
  // "provider · voice", either alone, or "Voice audio".
  static QString voiceSessionLabel(const PersistedVoiceSession& session);
  // The row for a typed page number n >= 1 of a document of `pageCount` pages (0 when none is open).
  static OmnibarResult pageJumpRow(qint64 number, int pageCount);
  // What ":p " shows before a number is typed: the jump it will offer, which does nothing yet.
  static OmnibarResult pageNumberHintRow(int pageCount);
  // The 0-based page a concept row shows: the page before its 1-based first mention, never below 0.
  static int conceptPageIndex(const XRayEntry& entry);

 private:
  // One background search: its pause, the walk that builds its rows on a worker, whether
  // cancelling the search also stops the walk, and the flow's own check that the text still asks
  // for it.
  struct BackgroundSearch {
    Clock::Duration pause{};
    std::function<QList<OmnibarResult>(std::stop_token)> walk;
    bool walkStopsWithSearch = true;
    std::function<bool(const QString& commandText)> stillAsked;
  };
  // A fresh generation and task for a new search, the previous one cancelled.
  std::stop_source beginSearch();
  void startBackgroundSearch(BackgroundSearch search);
  QCoro::Task<> runBackgroundSearch(QUuid generation, std::stop_source task, BackgroundSearch search);
  // Rows on screen are an earlier text's while the running search makes the rows of this one (a
  // folder listing keeps the old rows until it lands). With none on screen, Return runs the text.
  bool rowsAreOfAnEarlierText() const;
  // The running search started again without its pause.
  void hurrySearch();
  QStringList configuredSearchFolders() const;
  QCoro::Task<> refreshOnNextTurn();
  // AppState::submitCommand() on the text as it stands; the list follows the text afterwards only
  // while the omnibar is still shown.
  void runCommandText();
  OmnibarResult defaultCommandRow(const CommandPaletteItem& item) const;
  OmnibarFolderScan::FolderOpener folderOpener() const;

  OmnibarRuntime runtime_;
  Clock* clock_ = &Clock::shared();
  OmnibarFolderScan::FolderOpener folderOpener_;
  QList<OmnibarResult> results_;
  int selection_ = 0;
  bool selectionChosen_ = false;
  quint64 resultsVersion_ = 0;
  // Its tables are fixed: any router suggests alike.
  CommandRouter router_;
  // The text the list was last asked for, and the text the rows on screen were made for.
  std::optional<QString> builtForText_;
  std::optional<QString> rowsForText_;
  std::optional<BackgroundSearch> runningSearch_;
  QList<DocumentSearchResult> shownSearchResults_;
  QList<Section> shownSections_;
  QList<LibraryItem> recentItems_;
  int recentOffset_ = 0;
  bool hasMoreRecents_ = true;
  bool loadingRecents_ = false;
  quint64 appearance_ = 0;
  bool closed_ = false;
  // Return was pressed while the rows of the text were on their way: it runs when they land.
  bool returnPending_ = false;
  bool runningCommandText_ = false;
  std::optional<std::stop_source> openSearchTask_;
  QUuid openSearchGeneration_ = QUuid::createUuid();
};
