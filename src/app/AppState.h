#pragma once

#include "ai/ProviderNeed.h"
#include "app/state/LeftSidebarTab.h"
#include "app/state/NavigationReturnPoint.h"
#include "app/state/ReadingLocation.h"
#include "app/state/RegionToolIntent.h"
#include "app/state/SearchPresentation.h"
#include "app/state/SidePanelTab.h"
#include "app/state/VisualRegionSelection.h"
#include "assistant/ActiveSTTConsumer.h"
#include "assistant/AgentReadingCheckpoint.h"
#include "assistant/records/AgentBeatActionLogEntry.h"
#include "assistant/records/AgentSourceAnchor.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/Store.h"
#include "narration/ReadingDisplayMode.h"
#include "narration/VoicePlayback.h"
#include "narration/records/PersistedVoiceSession.h"
#include "platform/PerformanceProbe.h"
#include "platform/ocr/TextRecognizer.h"
#include "shell/LocalDefinitionLookup.h"
#include "threads/PassageThreadReplyProvider.h"
#include "viewer/RegionOCRService.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AgentController;
class AgentStore;
class AgentVoiceInputController;
class CommandRouter;
class ArtifactController;
class AutoScrollStore;
class Database;
class DocumentController;
class DocumentDriver;
class AgentClient;
class EditRecovery;
class EditingQuestions;
class FilePanels;
class HttpClient;
class FlashcardController;
class FlashcardStore;
class HotkeyController;
class KeymapRegistry;
struct KeyBinding;
struct KeyEvent;
class QKeyEvent;
class LiveModeController;
class LiveModeStore;
class LiveVoiceSessionController;
class ModifierFlagsMonitor;
class PassageThreadController;
class PassageThreadStore;
struct PassageThread;
struct PassageThreadQuizAction;
struct PassageThreadReplyStep;
struct LiveAnnotationDraft;
class PdfAnnotation;
struct Section;
class QUrl;
class ProgressController;
class ProgressStore;
class DocumentStore;
struct LibraryItem;
class QuizController;
class QuizStore;
class SettingsStore;
class SpeedReaderController;
class SpeedReaderStore;
class StatusStore;
struct StudyArtifact;
class StudyArtifactController;
struct StudyArtifactRuntime;
class TabStudyStores;
class UIController;
class UIStore;
class ViewerDocumentViewport;
class VoiceController;
class WorkspaceCoordinator;
class WorkspaceRestorer;
class WorkspaceStore;
class WebArticleCaptureService;
class WebCaptureBrowser;
class XRayStore;
class ProactiveTileStore;
class VoiceNarrator;
class VoiceStore;
struct AgentQuizCommands;
struct AgentRuntime;
struct AgentVoiceInputRuntime;
struct AgentWalkthroughStep;
struct PassageThreadReplyStep;
struct CommandRuntime;
struct DocumentRuntime;
struct FlashcardRuntime;
struct HotkeyRuntime;
struct LiveVoiceSessionRuntime;
struct DocumentSearchResult;
struct ProgressRuntime;
struct QuizRuntime;
struct SpeedReaderRuntime;
struct SpeedReaderSessionRuntime;
struct VoiceRuntime;
struct WorkspaceTabsContext;
struct OmnibarRuntime;
namespace RootLayout {
struct AssistantModes;
}

// The root of the running program: one instance, made by main() before the window and kept until
// the process ends. It owns every store and controller and the database, loads what must be
// there before the first frame, and hands controllers their runtime bundles, built per call.
//
// It grows with the application. A subsystem joins by adding its stores and controllers below
// in their place in the creation order, its construction steps to AppState.cpp, its bundle
// fields and builders to AppState+Runtimes.cpp and its actions to AppState+Actions.cpp.
// Main thread only.
class AppState : public Store {
  Q_OBJECT
 public:
  using TraceMark = std::function<void(const QString& label)>;

  static constexpr std::chrono::seconds progressSnapshotInterval{5};
  static constexpr std::chrono::milliseconds workspaceSaveDelay{500};
  static constexpr std::chrono::milliseconds initialWorkspaceRestoreDelay{250};
  // The warm-up waits this long after the first document, so that reading the word embedding does
  // not compete with drawing its first pages.
  static constexpr std::chrono::milliseconds warmUpDelayAfterFirstDocument{1500};

  // Started a moment after the first document is shown, neither awaited nor kept: the word
  // embedding is loaded, so that page signals find it ready. (The local model service is not: it
  // starts with the first sign of speech, anticipateSpeech.)
  using BackgroundWarmUp = std::function<void()>;
  // Replaces the warm-up of every AppState made from now on (tests install one that starts
  // nothing); returns the one it replaced. An empty function restores the real warm-up.
  static BackgroundWarmUp replaceBackgroundWarmUp(BackgroundWarmUp warmUp);

  // Writes its start-up milestones through `trace` (the process's start-up trace by default).
  explicit AppState(Clock& clock = Clock::shared(), TraceMark trace = {}, QObject* parent = nullptr);
  ~AppState() override;

  // Text of the command bar.
  const QString& commandText() const { return commandText_; }
  void setCommandText(const QString& value) {
    // What is typed replaces a suggestion.
    if (value != commandText_) commandSuggestion_.reset();
    assign(commandText_, value);
  }
  // An earlier text offered in the field while its own text is only ":" (drawn after it, taken
  // with Tab); none once the text changes.
  const std::optional<QString>& commandSuggestion() const { return commandSuggestion_; }
  void setCommandSuggestion(const std::optional<QString>& value) { assign(commandSuggestion_, value); }
  // Submitted command texts, oldest first, at most commandHistoryLimit; the entry being shown
  // while stepping through them (none when not stepping) and the text typed before stepping.
  static constexpr int commandHistoryLimit = 100;
  const QStringList& commandHistory() const { return commandHistory_; }
  void setCommandHistory(const QStringList& value) { assign(commandHistory_, value); }
  std::optional<int> commandHistoryIndex() const { return commandHistoryIndex_; }
  void setCommandHistoryIndex(std::optional<int> value) { assign(commandHistoryIndex_, value); }
  const QString& commandHistoryDraft() const { return commandHistoryDraft_; }
  void setCommandHistoryDraft(const QString& value) { assign(commandHistoryDraft_, value); }
  // True while saved workspace tabs are being reopened.
  bool workspaceRestoreInProgress() const { return workspaceRestoreInProgress_; }
  void setWorkspaceRestoreInProgress(bool value) { assign(workspaceRestoreInProgress_, value); }
  // Which feature owns speech-to-text input; none while the microphone is free.
  std::optional<ActiveSTTConsumer> activeSTTConsumer() const { return activeSTTConsumer_; }
  void setActiveSTTConsumer(std::optional<ActiveSTTConsumer> value);

  // Actions.
  // Cancels a pending save of the workspace tabs; saves now, or 0.5 s after the last request.
  void saveWorkspaceTabs(bool immediately);
  // The delayed form: every request restarts the 0.5 s, so a burst ends in one save.
  void scheduleWorkspaceTabsSave();
  // Opens a path, file URL or app URL in a tab (an open tab of it is shown instead).
  void openTarget(const QString& target);

  // The viewport. Every caller that may have moved the document runs refreshViewportStatus(): it
  // copies the viewer's page and zoom labels into the UI store and, only when the page label
  // changed, records the place left, moves the reading progress and refreshes the voice panel's
  // hint; it schedules the tab save on any change (and on every call for a web document) unless a
  // saved position is being restored. Unchanged labels cost two string comparisons.
  void refreshViewportStatus();
  // Shows a 1-based page, clamped into the document (page 1 without one), then refreshes the labels.
  void goToPage(int page);
  // Shows a ranked search hit: in a web document the occurrence nearest its snippet, otherwise its
  // page with the term highlighted there and the find counter set; reports where it went.
  void openSearchResult(const DocumentSearchResult& result);
  // The shown document's id, page and scroll position; none without a document or a page.
  std::optional<ReadingLocation> currentReadingLocation() const;
  // The viewer's 1-based page (1 when unknown), within 1...maximum.
  int currentPageNumber(int clampedTo) const;
  // Back to the newest earlier place in the shown document; places in other documents stay.
  void jumpBackToPreviousLocation();
  // Keeps where the reader is before the assistant first moves the view in a turn.
  void captureVisualReturnLocation();
  // Back to the point a view set before it moved the reader; one of another document is dropped.
  void returnToNavigationReturnPoint();
  // Back and Forward. Every jump (a link, the outline, a search hit, a citation, a page asked
  // for, a thread) first records where the reader is, on the stack of previous locations, marked
  // as a place jumped from, and forgets what Forward had. Back goes to the newest such place
  // that is not where the reader is and whose tab is still open, dropping the pages passed since
  // (a closed tab's places are skipped); the place it leaves is what Forward goes to. A place in
  // another document shows that document again in its tab.
  void recordJump();
  void navigateBack();
  void navigateForward();
  // The places Forward goes to, the next one last.
  const QList<ReadingLocation>& nextLocations() const { return nextLocations_; }
  // A page asked for by the reader (a command, the omnibar, a panel): recorded as a jump.
  void jumpToPage(int page);
  // The outline's jump: in a web document the section's heading at the top of the window, else
  // (or when the page has no such element) the section's page.
  void goToSection(const Section& section);
  // A link clicked in the shown web document, its address as written and the base it is relative
  // to: a place in the document, another document (in the shown tab, or a new tab behind it when
  // asked for or in front of a tab being edited), the desktop's handler for web and mail
  // addresses; a target that is not there is said in one sentence.
  void followDocumentLink(const QString& href, const QUrl& base, bool newTab);
  // Earlier places across documents, oldest first; not stored.
  static constexpr int previousLocationsLimit = 100;
  const QList<ReadingLocation>& previousLocations() const { return previousLocations_; }
  const std::optional<ReadingLocation>& observedReadingLocation() const { return observedReadingLocation_; }
  const std::optional<NavigationReturnPoint>& navigationReturnPoint() const { return navigationReturnPoint_; }
  void setNavigationReturnPoint(const std::optional<NavigationReturnPoint>& value) {
    assign(navigationReturnPoint_, value);
  }
  // Tabs and the new-tab page. The recent-library modal serves as the new tab: New Tab opens it,
  // and closes it again when it is open.
  void newTab();
  void openNewTabPage();
  // Asks the tab strip to start renaming the shown tab.
  void requestActiveTabRename();
  // Renames the tab's file to the name typed in the strip, on a later turn; the controller
  // reports the outcome.
  void renameTab(const QUuid& id, const QString& name);
  // The shown document's file shown in the file manager, or its path (a web address as it is)
  // copied to the clipboard.
  void revealCurrentDocumentInFinder();
  void copyCurrentDocumentPath();
  // The recent documents, newest first: at most max(limit, 1).
  QList<LibraryItem> recentLibraryItems(int limit) const;
  // One page of the recent documents from the database, newest first (equal times by row id),
  // each with a new id. The limit is raised to 1, the offset to 0, and both are kept within the
  // 32 bits the statement binds. Any database problem gives an empty page.
  static QList<LibraryItem> loadRecentLibraryItems(const Database& database, qint64 limit, qint64 offset);
  QList<LibraryItem> loadRecentLibraryItems(qint64 limit, qint64 offset) const;

  // Panels and the command bar.
  void toggleDocumentMap();
  void toggleHotkeysSheet();
  void toggleAgentPanel();
  // Shows the omnibar with this text and gives the command bar the focus.
  void openOmnibar(const QString& text);
  // The ":" key: the omnibar opens on ":" alone. The text left in it, or else the newest command
  // run, is offered as its suggestion, never put before what is typed next.
  void focusCommandBar();

  // The default key map (AppState+KeyScopes.cpp): sixteen scopes registered in `keymap` in six
  // steps and kept for the life of the process. registerDefaultKeyScopes() runs the six in order.
  void registerDefaultKeyScopes();
  void registerGlobalKeyScopes();
  void registerLiveModeGuardScope();
  void registerModalKeyScopes();
  void registerCommandBarKeyScopes();
  void registerPanelKeyScopes();
  void registerReadingKeyScope();
  // Keys 1 to 4 answer the current question with its first to fourth option.
  QList<KeyBinding> quizAnswerBindings();
  // Live mode records: the microphone or device audio, or a file being transcribed.
  bool isLiveModeRecording() const;
  // When the first "g" of a pending "gg" was pressed; none while no first press is pending.
  const std::optional<Clock::TimePoint>& lastGAt() const { return lastGAt_; }
  void setLastGAt(std::optional<Clock::TimePoint> value) { lastGAt_ = value; }
  // The small key actions. "g": the second of two presses within 0.5 s goes to the top.
  void pressJumpToTopKey();
  // Find in the left sidebar's search tab, reported as "Find" (overlay) or "Search" (sidebar).
  void openFind(SearchPresentation presentation);
  // The study panel closed when it shows the tab, else shown on it (the quiz tab with fresh
  // flashcard counts); the left sidebar likewise, its search tab as find's sidebar.
  void toggleStudyPanelTab(SidePanelTab tab);
  void toggleDocumentSidebarTab(LeftSidebarTab tab);
  void toggleOutlineSidebar();
  void toggleActivityBar();
  void toggleQuestionChips();
  // The open study panel scrolls a step; without it the document glides 100 points.
  void scrollPanelOrDocument(bool down);
  // Closes the active tab and toasts what the close said.
  void closeActiveTabFromKeys();
  // A passage thread on the text selection of the shown document.
  void addThreadFromSelection();
  // Takes the keyboard focus from whatever holds it; the widget layer provides how.
  void setKeyFocusClearer(std::function<void()> clearer) { keyFocusClearer_ = std::move(clearer); }
  void clearKeyFocus();

  // Key routing (AppState+Keys.cpp). Once per process: the default key scopes, then the Escape
  // surfaces, then the routing of every key press, release and modifier change of the
  // application through the handlers below.
  void installHotkeyMonitors();
  bool hotkeyMonitorsInstalled() const { return hotkeyMonitorsInstalled_; }
  // A key press: true when it was consumed (the widgets never see it).
  bool handleKeyDown(const KeyEvent& event);
  bool handleKeyUp(const KeyEvent& event);
  // The modifiers held now, in the key layer's flags: the held-key flags are published, then
  // exactly Meta+Alt is push-to-talk and exactly Shift+Alt the live modifier.
  void handleFlagsChanged(quint64 modifierFlags);
  // Whether the focused widget takes this press itself (the CSV grid's own keys); the widget layer
  // provides it.
  void setFocusKeyTest(std::function<bool(const QKeyEvent&)> test) { focusKeyTest_ = std::move(test); }
  // Whether a key event's delivery is the one to the focused widget; the widget layer provides it.
  void setFocusDeliveryTest(std::function<bool(const QObject*)> test) { focusDeliveryTest_ = std::move(test); }
  // The ten things Escape closes, the one first seen showing most recently first.
  void registerDismissibleSurfaces();
  // Whether Escape in the focused text field closes the modal around it rather than leaving the field.
  bool escapeInTextClosesModal() const;
  void closeActiveModal();
  void clearLiveLayer();
  void stopLiveListening();
  // Hold-to-talk for the assistant, and Shift+Alt over the live quiz.
  void pushToTalkPressed();
  void pushToTalkReleased();
  void liveModifierPressed();
  bool pushToTalkHotkeyDown() const { return pushToTalkHotkeyDown_; }
  // Space over the live quiz overlay: a tap pauses or resumes the question speech, a hold of
  // 0.24 s moves on once the question is answered.
  static constexpr std::chrono::milliseconds liveSpaceHoldDelay{240};
  bool liveQuizOverlayOwnsKeyboard() const;
  bool handleLiveQuizSpaceDown(const KeyEvent& event);
  bool handleLiveQuizSpaceUp(const KeyEvent& event);
  // Escape in a text field nobody took: the field loses the focus ("Unfocused").
  void unfocusTextInput();

  // The region tools of PDF pages: rectangle selection and text-box placement, and cancelling
  // either (with the selected region).
  void startVisualRegionSelection();
  void startTextBoxPlacement();
  // Leaves the drag mode; a region already selected stays.
  void cancelRegionSelectionMode();
  void clearSelectedRegion();
  // A finished drag over a page, from the region overlay: stored as the selected region, or, while
  // a text box is being placed, the place of the new box.
  void completeVisualRegionSelection(const VisualRegionSelection& selection);
  // What the region strip and the floating region offer for the selected region.
  void attachSelectedRegionToCommandBar();
  void copySelectedRegionImage();
  void copyOCRTextForSelectedRegion();
  void speakOCRTextForSelectedRegion();
  void readSelectedRegionWithSpeedReader();
  void floatSelectedRegion();
  void closeFloatingRegion();

  // Reading the selected region's text. One reading runs at a time; `regionOCRInProgress` is held
  // from its start until 0.45 s after it ends.
  enum class RegionReading { copy, speak, speedRead };
  static constexpr std::chrono::milliseconds regionReadingReleaseDelay{450};
  static constexpr std::chrono::milliseconds regionCopyToastDuration{1800};
  // Starts the reading on a later turn, unless no region is selected or a reading runs.
  void recognizeSelectedRegion(RegionReading then);
  // The selected region and a picture of it, as copied and floated: 1.75 times its size in
  // points, at most 1800 pixels on the longer side, never below its size in points. None when
  // nothing is selected or the page cannot be drawn (the reason is reported).
  struct RegionCapture {
    VisualRegionSelection selection;
    QImage image;
  };
  std::optional<RegionCapture> captureSelectedRegionImage();
  // The selected region's text. The accurate level with language correction is cached by region
  // and reused until the region changes. A value of none: there was nothing to read (the reason
  // is reported) or the state went away meanwhile. An error: the recogniser failed.
  struct RegionText {
    VisualRegionSelection selection;
    QString text;
  };
  QCoro::Task<Result<std::optional<RegionText>>> recognizeSelectedRegionText(TextRecognizer::Level level,
                                                                             bool usesLanguageCorrection,
                                                                             QStringList languages);
  // "page:x:y:width:height" of the normalised page rectangle, each tenths of a point rounded
  // half away from zero.
  static QString regionOCRCacheKey(const VisualRegionSelection& selection);
  // Shows the small copy toast for 1.8 s.
  void showRegionCopyToast(const QString& text);
  // How regions are drawn and read; tests count or replace them. Unset fields keep the viewer's
  // renderer and the on-device recogniser.
  struct RegionImaging {
    std::function<std::optional<QImage>(const VisualRegionSelection&, double scale, double maxPixelSize)> render;
    RegionOCRService::Recognizer recognizer;
  };
  void setRegionImaging(RegionImaging imaging);

  // The same with a command: a ":" is put in front unless the text starts with one.
  void prefillCommandBar(const QString& text);
  // The open dialog; the shown document built afresh; its edits or filled form saved, or a
  // filled copy saved elsewhere; a new document from the clipboard's text.
  void presentOpenPanel();
  void refreshCurrentDocument();
  void saveCurrentDocument();
  void savePDFCopy();
  void createMarkdownDocumentFromClipboard();
  // Makes a workspace of a chosen folder around the shown local document (copied in unless it
  // is there already) and opens it from there.
  void saveAsWorkspace();
  // The review of a recorded live session, from its folder.
  void replayLiveSession(const QString& sessionFolder);
  // The :live command: shows the study panel's audio tab and the live layer, then starts, stops,
  // reveals, replays the newest session or imports a recording by its word (any case, spaces
  // around it), or reports its usage for any other.
  void liveModeCommand(const QString& text);
  // The text of selected pages as a Markdown file and on the clipboard; copies of selected PDF
  // pages as a new PDF, the file on the clipboard. The argument is the command's page text.
  void exportMarkdownArtifact(const QString& arguments);
  void exportPDFSliceArtifact(const QString& arguments);
  // Runs for every input event of the application with the modifiers held after it: Ctrl is the
  // command key, Meta the control key.
  void handleModifierFlags(Qt::KeyboardModifiers modifiers);
  // Before the application ends at the reader's wish (the menu's Quit, Ctrl+Q, closing the
  // window): with unsaved edits in any tab, asks once, naming the files, whether to save them all,
  // discard them or cancel. True when the application may end: nothing unsaved, everything saved,
  // or the edits discarded (their recovery copies removed); false after a cancel or a failed save,
  // the window and every edit staying. Asked once: after a yes it answers yes at once.
  bool confirmQuit();
  bool quitConfirmed() const { return quitConfirmed_; }
  // The menu's Quit: ends the application once confirmQuit() agrees.
  void quit();
  // The process was told to end (a logout's SIGTERM, SIGINT, SIGHUP): there is no one to ask, so
  // every unsaved edit is written to its recovery copy at once and the application ends.
  void endWithoutAsking();
  // The first half of it: the copies written and the quit agreed to, nothing ended.
  void keepEditsForAnEndWithoutAsking();
  // The application is about to quit: the reading time of the shown page is credited, the
  // heatmap written, the shown document's reading position kept, the open tabs saved and a live
  // recording stopped and finished, all before the process goes.
  void handleWillTerminate();
  // How long the quit waits for a live session to finish its folder.
  static constexpr std::chrono::seconds liveStopAtQuitBound{20};
  // Clear State: the reading time saved first, then every document closed, auto-scroll stopped
  // and the speed reader, quiz and progress emptied; the empty tab list is saved 0.5 s later.
  void clearAllStateFromCommand();
  // Stops auto-scroll, running or not, and closes its modal when it is the one shown.
  void closeAutoScroll();
  // Auto-scroll of the shown PDF at a pace in pages per minute (none: the stored one), at least
  // 0.1, with its control as the modal; where nothing can scroll it says so and changes nothing.
  void openAutoScroll(std::optional<double> pagesPerMinute);
  // While auto-scroll is open (or its control shown): pause or resume at the stored pace, and a
  // pace step by steps of 0.1 within 0.1 ... 10, a running scroll taking the new pace at once.
  void toggleAutoScrollPlayback();
  void adjustAutoScrollSpeed(int steps);
  // The reading key "a": closes auto-scroll while its control is the modal shown, otherwise opens
  // it at the stored pace.
  void toggleAutoScroll();

  // The editor view's actions on the open editing session (src/app/AppState+Editing.cpp). Save
  // first copies what an editor holds into the session, and does nothing for a clean session;
  // Revert drops that copy; Done saves a dirty session and leaves the editor unless the save
  // failed. The CSV actions act on the selection's active cell.
  void saveEditingSession();
  // The typed save command: what an editor holds, then the session written even when clean ("Edits saved"),
  // or else the document's own save.
  void saveEdits();
  void revertEditingSession();
  void finishEditingSession();
  void copyEditingSheet();
  void copyEditingSelection();
  void copyEditingMarkdown();
  void addEditingRowBelow();
  void deleteEditingRow();
  void addEditingColumn();

  // Reading progress.
  // Credits the time on the tracked page (every 5 s, before a tab switch or close, at quit).
  void snapshotCurrentPageTime();
  // The viewer's page changed: credits the page left and tracks the new one. Run by
  // refreshViewportStatus() only.
  void trackCurrentPage();
  // Writes the shown document's heatmap now.
  void persistProgressNow();
  // Page time stops while a modal or the live quiz overlay covers the document (auto-scroll's
  // bar leaves it in view) and starts again when it leaves.
  void followDocumentCover();
  // A document was opened: its tracking starts afresh and its heatmap and comments load.
  void resetProgressTrackingForCurrentDocument();
  // A tab was shown: its heatmap loads unless its progress is already there; its comments load.
  void hydrateHeatmapFromStoreIfNeeded(const QString& documentId);
  // Comments on the shown document: one added on the viewer's page; all copied to the clipboard
  // as Markdown (exportComments refuses when there are none).
  void addComment(const QString& text);
  void exportComments();
  void copyComments();
  // Extracts flashcards from a page the reader has read long enough (0-based index).
  void runAutomaticFlashcardExtraction(int pageIndex);

  // Audio input and output.
  // Releases every microphone listener before the application speaks and leaves no speech-input
  // owner; never fails.
  void pauseAudioInputsForSpeech();
  // The runtime bundles' name for the same step.
  void prepareAudioOutput() { pauseAudioInputsForSpeech(); }
  // A microphone may start listening: no narration is loading, generating or playing and no
  // question audio plays.
  bool canStartAudioInput() const;

  // Window chrome. The widget layer says how a window is found and fitted; without it only the
  // appearance is applied.
  struct WindowChrome {
    // The application's main windows (not dialogs, panels or popups), in order.
    std::function<QList<QObject*>()> titledWindows;
    // Puts one top bar into the window as the first row of its content; returns it, or null
    // when the window cannot take one.
    std::function<QObject*(QObject* window)> installTopBar;
  };
  void setWindowChrome(WindowChrome chrome) { windowChrome_ = std::move(chrome); }
  // The appearance (which paints every window's background), then a top bar in each main
  // window that has none yet. Running it again changes nothing.
  void configureWindowChrome();
  // Light or dark by the UI store's flag, applied to everything on screen.
  void applyAppearance();
  // One top bar per window, however often it is called.
  void installTitlebarView(QObject* window);
  // The top bar installed in each window, by window.
  const QHash<const QObject*, QPointer<QObject>>& titlebarHostingViews() const { return titlebarHostingViews_; }

  // The popovers over the page (a definition, a selection's actions), which Escape closes before
  // anything under them: whether one shows and how the top one closes. The widget layer supplies
  // them; without them there is none.
  struct PopoverHooks {
    std::function<bool()> isOpen;
    std::function<void()> closeTop;
  };
  void setPopoverHooks(PopoverHooks hooks) { popoverHooks_ = std::move(hooks); }

  // Word definitions, looked up without the assistant: WordNet first, then the document's text.
  // The widget layer shows the popover (it closes the popover before calling onAskAgent).
  struct DefinitionPopover {
    QString term;
    std::optional<LocalDefinitionLookup::Result> result;
    QRectF near;  // the selection, in screen coordinates
    std::function<void()> onAskAgent;
  };
  void setDefinitionPopoverPresenter(std::function<void(DefinitionPopover)> presenter) {
    definitionPresenter_ = std::move(presenter);
  }
  // Where the lookups come from; tests replace them.
  struct DefinitionSources {
    std::function<std::optional<LocalDefinitionLookup::Result>(const QString& term)> dictionary;
    std::function<std::optional<LocalDefinitionLookup::Result>(const QString& term, const QString& text)> document;
    std::function<QCoro::Task<std::optional<QStringList>>(QString documentId, std::shared_ptr<DocumentDriver>)>
        pageTexts;
  };
  void setDefinitionSources(DefinitionSources sources) { definitionSources_ = std::move(sources); }
  // Looks the selected text up on workers and shows the popover near the selection, unless the
  // document changed meanwhile. Returns at once. `pageIndex` is 0-based.
  void defineWord(const QString& text, int pageIndex, const QRectF& near);
  // The term as a question to the agent ("Define " term "."), filed under a thread on the term.
  void askAgentToDefine(const QString& text, int pageIndex);
  // Every define request takes a ticket; only the newest one's lookup shows its popover.
  quint64 takeDefinitionTicket() { return ++definitionTicket_; }
  bool isLatestDefinition(quint64 ticket) const { return ticket == definitionTicket_; }
  // The selection as looked up: trimmed, whitespace runs as one space.
  static QString definitionTerm(const QString& text);
  // The sources set, with the real lookups in place of those not set.
  DefinitionSources definitionSources() const;
  void showDefinitionPopover(const QString& term, const std::optional<LocalDefinitionLookup::Result>& result,
                             const QRectF& near, int pageIndex);

  // Launch. What the command line, the environment or another start of the program asked to
  // open, and the one restore of the last workspace, which an explicit target suppresses.
  // Closes the new-tab page and the omnibar and takes the focus from the command bar.
  void prepareForExternalOpen();
  // Opens every openable target queued in the launch router, in order (the queue is emptied);
  // the first routed target cancels a pending restore and, before any restore, clears the window.
  void routeLaunchTargets();
  // Opens a URL handed to the window as it stands.
  void handleOpenURL(const QString& url);
  // Once per process: 0.25 s later, unless a target was routed by then, the saved workspace
  // folder and tabs are reopened; TARNWICK_CLEAN_LAUNCH=1 skips that and says so.
  void scheduleInitialWorkspaceRestore();
  bool didHandleExplicitLaunchTarget() const { return didHandleExplicitLaunchTarget_; }
  // The workspace code's restorer; the default one restores nothing.
  void setWorkspaceRestorer(std::unique_ptr<WorkspaceRestorer> restorer);
  WorkspaceRestorer& workspaceRestorer() const { return *workspaceRestorer_; }

  // Rereads the settings file and shows the settings; with the settings already shown, leaves
  // their unsaved edits alone.
  void openSettings();
  // The same, at the tab and card a target names ("settings:agent:gemini"): what a failure's
  // "Open Settings" asks for. The settings window takes the card with takeRequestedSettingsCard().
  void openSettingsAt(const QString& target);
  std::optional<SettingsCardTarget> takeRequestedSettingsCard();
  // Escape over the settings window: closes it and says so.
  void closeSettingsModal();
  // Runs what a status toast's button names: only Settings targets are known.
  void runStatusAction(const QString& target);
  // When `need` is not ready: says on screen that `feature` needs that provider, with a button to
  // its card in Settings, and answers true, so that the caller starts nothing to wait on.
  bool reportUnmetProviderNeed(const ProviderNeed& need, const QString& feature, bool plural = false);
  // The provider the assistant, passage threads and study artifacts write through, as configured.
  ProviderNeed assistantProviderNeed() const;
  // Flashcards are always made with Gemini.
  ProviderNeed flashcardProviderNeed() const;

  // A review session over the due cards of every document.
  void startFlashcardReview();

  // Text recognition of whole PDF pages (":ocr" and its arguments): the pages' text copied as
  // Markdown, one section a page. With a selected region and no pages, or with "speak", the
  // region's text is copied or spoken instead. Returns at once; the pages are read later.
  void runOCRCommand(const QString& arguments);
  struct OCRArguments {
    QString selection;  // what is left once the flags are taken out, single-spaced
    bool fast = false;
  };
  static OCRArguments parseOCRArguments(const QString& arguments);
  // Ascending 1-based pages of the selection, or none when it reads as no pages.
  static std::optional<QList<int>> resolveOCRPages(const QString& selection, int pageCount, int currentPage);
  // "p.--", "p.7" or runs such as "p.1-3,5,8-9".
  static QString ocrPageLabel(const QList<int>& pages);
  // How the pages are read: each drawn as an image (0-based index), then recognised on a worker.
  // Tests replace them; what is not set is the real one.
  struct PageOCRSources {
    std::function<std::optional<QImage>(int pageIndex)> render;
    RegionOCRService::Recognizer recognize;
  };
  void setPageOCRSources(PageOCRSources sources) { pageOCRSources_ = std::move(sources); }
  PageOCRSources pageOCRSources() const;
  // Every text reading (pages or region) takes a ticket as it starts. Only the newest one reports
  // and copies its text: an older reading that ends late never overwrites the status or the
  // clipboard of the one the user asked for since.
  quint64 takeOCRReadingTicket() { return ++ocrReadingTicket_; }
  bool isLatestOCRReading(quint64 ticket) const { return ticket == ocrReadingTicket_; }

  // Notes written into the open PDF: a text box dragged out on the page after
  // startTextBoxPlacement (empty, its editor open), or a note with the command's text in the
  // selected region or the middle of the view.
  void placeTextBox(const VisualRegionSelection& selection);
  void addTextNote(const QString& text);
  // Opens the note editor at a point on the screen; the widget layer gives it.
  void setNoteEditorPresenter(std::function<void(const PdfAnnotation& note, QPointF screenPoint)> presenter) {
    noteEditorPresenter_ = std::move(presenter);
  }

  // The settings window's Save: true when the file was written. The service and embedding
  // warm-ups then start without being waited for.
  bool saveSettings();
  // The narration key: stops a generation under way, else speaks the selected region, else
  // narrates the page (continuing when continuous narration is on).
  void generateCurrentPageVoice();
  // The read-along highlight kept in step with narration: the spoken word shown (and followed
  // when follow is on) in karaoke mode while audio is loaded, cleared otherwise and once playback
  // has finished. Called on every playback time and change of play state or reading view.
  void updateKaraokeHighlight();
  // Karaoke or ORP. Karaoke chosen again only brings the spoken word into view; ORP opens the
  // voice-synced speed reader on the loaded narration. Reports "Reading view: " and the mode.
  void setReadingDisplayMode(ReadingDisplayMode mode);
  // Turns follow of the highlight on or off (switching ORP to karaoke first) and says which.
  void toggleKaraokeFollow();
  // Narration from the selected word to the end of its 1-based page, then on. A web document's
  // selection is first found in the page texts. Inside loaded page narration it seeks there;
  // otherwise narration is generated from the word. Without a text the PDF selection is taken,
  // and without one either it asks for a selection.
  void narrateFromSelectedWord(const std::optional<QString>& text = std::nullopt,
                               std::optional<int> page = std::nullopt);
  // The selection popover's Narrate: a selected word narrates from it on (as above); a selected
  // passage is spoken and narration stops at its end. `fromSelection` runs from the selection's
  // start to the end of its 1-based page.
  void narrateSelection(const QString& selected, const QString& fromSelection, int page);

  // The speed reader. From a selection: the selection found in the page texts and read from
  // there to the end of its page at 320 words per minute, continuous reading on.
  void speedReadFromSelection(const QString& text, int page);
  // Voice sync: the reader paced by narration of the same pages or text, shown in ORP. The toggle
  // turns it off when on, else opens the reader on the current page when closed and turns it on.
  void toggleVoiceSyncedSpeedReader();
  // Off: playing narration pauses, the reader stays.
  void turnOffVoiceSync();
  // On for the open reader: matching page audio resumes; otherwise the reader's pages (a saved
  // narration of its single page replayed) or its text are narrated.
  void startVoiceSyncInSpeedReader();
  // The speed reader on what narration has loaded (its selection, or its page being spoken),
  // paced by the voice; "No voice audio loaded" without narration.
  void startVoiceSyncedSpeedReaderFromNarration();
  // The narrated 1-based page changed: a synced page reader moves to it at the same rate.
  void followNarratedPageInSpeedReader(int page);
  // The reader moved to other pages: while synced, narration follows it.
  void resumeVoiceSyncIfActive();
  // The speed reader's passage quiz: six mixed questions over the passage alone, in the quiz panel,
  // the reader staying open.
  void quizSpeedReaderPassage(const QString& text, int firstPage, int lastPage, const QString& label);

  // Where a selection lies in the document: its 1-based page and that page's readable text from
  // the selection's first character on. Occurrences are looked for blind to case and accents on
  // every page, the one whose preceding words best match `precedingText` winning, the nearer to
  // the current page on a tie; failing that, the words across any white space, the nearest page
  // first. Reads every page's text, so it wants extracted texts to be quick.
  struct LocatedSelection {
    int page = 1;
    QString text;
    bool operator==(const LocatedSelection&) const = default;
  };
  static std::optional<LocatedSelection> locateSelectionInDocument(const QString& text, int currentPage,
                                                                   const DocumentDriver& driver,
                                                                   const std::optional<QString>& precedingText);
  // How many of the two texts' last words agree, walking back from the end: 0 ... 20. Words are
  // runs of letters and digits compared in lower case; no preceding text gives 0.
  static int matchingTrailingWordCount(const std::optional<QString>& precedingText, QStringView text);

  // What the reading actions ask of the narrator and of the voice controller (each call with a
  // fresh voice runtime); tests stand in for them. What is not set is the real one.
  struct NarrationHooks {
    std::function<std::optional<NarrationPagePosition>()> currentPagePosition;
    std::function<std::optional<double>()> spokenFraction;
    std::function<bool(int page, double fraction)> seekToPage;
    std::function<void(double fraction)> seekToFraction;
    std::function<void()> togglePlayPause;
    std::function<void()> togglePlayback;
    std::function<std::optional<PersistedVoiceSession>(int page)> savedSession;
    std::function<void(const PersistedVoiceSession& session, bool replay)> loadSavedSession;
    std::function<void(const QString& argument)> handleVoiceCommand;
    std::function<void(const QString& text, std::optional<int> page)> speakSelection;
    std::function<void(const QString& text, int page)> narrateFromSelectedWord;
    std::function<void(int page)> continueAfterPage;
    std::function<void()> toggleContinuousNarration;
  };
  void setNarrationHooks(NarrationHooks hooks) { narrationHooks_ = std::move(hooks); }
  NarrationHooks narrationHooks();
  // One quarter step of the narration rate, down (step < 0) or up, within 0.5 ... 3; reports the
  // rate even when it stayed at a bound. The player bar and the speed reader's voice bar call it.
  void adjustAudioRate(int step);
  // Playback this close to its end, paused, counts as finished: the highlight goes.
  static constexpr double karaokeFinishedMargin = 0.25;  // seconds

  // The X-Ray and study artifacts of the open document.
  // Every change of the shown document (none when the last tab closed): the document's artifacts
  // are loaded or cleared, the previous document's index is dropped at once, and the document's
  // index comes from the cache or, a moment later, is built from its page texts.
  void handleDriverChange(const std::shared_ptr<DocumentDriver>& driver);
  // A find belongs to the tab it was made in: switching tabs sets its query aside for that tab and
  // empties the bar, its counter and its marks (the floating bar goes down, the search panel stays),
  // and coming back to a tab brings back the bar it had and runs its query there again. Another
  // document in the same tab (a link, Back, ":open") keeps the bar up with its query, found
  // again in that document; a hidden find is set aside.
  void followFindToActiveTab();
  // The find of the document now in front runs once the document is at the place it opens at (a
  // link's anchor, the place a tab or Back brings back), so that it counts from where the reader
  // is; meanwhile its counter waits.
  void findAgainOncePlaced();
  void findIfPlaced();
  // ":artifact" with the words after it, and an artifact suggestion's arguments.
  void createStudyArtifact(const QString& arguments);
  // "Quiz this artifact".
  void quizStudyArtifact(const StudyArtifact& artifact);
  // How the X-Ray index and artifact generation read a document's page texts; tests count or
  // replace it. Unset: the shared page-text extractor.
  using PageTextsReader =
      std::function<QCoro::Task<std::optional<QStringList>>(QString documentId, std::shared_ptr<DocumentDriver>)>;
  void setPageTextsReader(PageTextsReader reader);
  const PageTextsReader& pageTextsReader() const { return pageTextsReader_; }

  // Passage threads. A thread just written from the selection strip joins the shown threads and
  // opens with its composer taking the keyboard.
  void showCreatedThread(const PassageThread& thread);
  // Create thread on a passage that has its thread already: that thread's card opens, the same way.
  void showExistingThread(const PassageThread& thread);
  // Create thread could write nothing: the reason is said, and the keyboard goes to the command
  // bar's field, open in sight (with the question typed for the thread, when there was one, to be
  // sent again), so that what is typed next is neither lost nor taken for shortcuts.
  void reportThreadNotCreated(const QString& sentence, const QString& typed = QString());
  // Command-bar text that is no command: without a document "No document open"; a quiz it asks
  // for in words starts at once; then "Thinking…" while a thread on the viewer's page is made, the
  // model asked and the thread moved onto the passage it cites; a started quiz is noted in the
  // thread. Reports "Thread added · p.N" or "Couldn't create the thread: …". Returns at once.
  void addThreadCommentWithAIAnchor(const QString& text);
  // Who writes thread replies: the provider client's thread reply, unless a test set another.
  void setThreadReplyProvider(PassageThreadReplyProvider provider) { threadReplyProvider_ = std::move(provider); }
  PassageThreadReplyProvider threadReplyProvider() const;
  // The model's reply in a thread. The reader's text is stored first when `postsUserComment` (an
  // empty one asks nothing; one that cannot be stored asks nothing and says "Couldn't save the
  // comment"); the model is asked with the thread's passage (when `anchoredToPassage`) and its
  // conversation while the thread shows as thinking; the reply's cited steps are stored, or the
  // failure as an agent-error comment that keeps `text` to send again. The steps stored, or none.
  // Runs on the main thread; it waits only for the provider.
  QCoro::Task<std::optional<QList<PassageThreadReplyStep>>> requestPassageThreadReply(
      QString threadId, QString text, QString documentContext, PassageThreadReplyProvider provider,
      QPointer<PassageThreadStore> store, bool anchoredToPassage, bool postsUserComment);
  // A question about a passage, filed in the thread anchored on it (found or made, then opened):
  // the quote on its 0-based page, or without a quote the passage the question is about on the
  // viewer's page. The model replies into the thread with the pages around it as context. Without
  // a document, or when no thread can be had, the assistant is asked the bare question instead.
  void askAgentAboutPassage(const QString& question, const std::optional<QString>& quote = std::nullopt,
                            std::optional<int> page = std::nullopt);
  // The document text a thread on this 0-based page is asked with: its page and up to three
  // either side, the first 16000 characters; empty without a document or past its last page.
  QString threadDocumentContext(int pageIndex) const;
  // A thread's quiz note: the quiz shown when it is the one loaded, else its stored session
  // resumed, else a quiz of its pages started.
  void openThreadQuizAction(const PassageThreadQuizAction& action);
  // A live session's suggested passage as a thread of the shown document, the draft as its first
  // comment stamped with the recording time, opened in the margin.
  void createPassageThread(const LiveAnnotationDraft& draft);

  // Narration from the menus: the voice panel on the shown page (closed, and the voice stopped,
  // when it shows), and the selection or the page read out. With `speak` the panel it opens starts
  // on the page at once, its saved narration or one made now, as the command bar's speaker does.
  void playCurrentPageVoice(bool speak = false);
  void speakSelectionOrPage();
  // The first sign that narration may be wanted soon: its controls hovered, the player bar, the
  // study panel's Audio tab or the settings' Audio tab shown. The local model service starts then,
  // not at launch (a reader who never listens never pays for it), so the first narration finds it
  // running. Once per state; nothing while narration speaks with a cloud voice.
  void anticipateSpeech();

  // The speed reader on the current page at the default rate, or closed when it is shown.
  void toggleSpeedReader();
  // The study panel's flashcards of every document.
  void openFlashcardLibrary();
  // A review of the shown document's due cards, newest first, or of all its cards when none is
  // due; without a document, the flashcards of every document as above.
  void openFlashcards();

  // The assistant's marks in the document: a passage it points at shown highlighted, with a label
  // in its source strip; each closes the find sidebar. The text trimmed, highlighted wherever it
  // occurs and its first match shown; the return point is where the reader was.
  void highlightSourceText(const QString& text);
  // A passage on its 0-based page: highlighted there, or that page shown when it is not there.
  void showSourcePassage(const QString& text, int pageIndex);
  // A thread reply step's citation on its 0-based page: its matched quote and annotation quotes
  // (the first four looked for, all listed when one is found). A series of citations returns to
  // where the reader was before the first.
  void showCitationSource(const PassageThreadReplyStep& step, int pageIndex);
  // Where an anchor's quote lies on its page (the anchor's, else the current one when asked, else
  // `fallbackPage`, 1-based, kept within the document): found blind to case and accents with
  // confidence 1, else its best-matching sentence, else with confidence 0. None without a quote,
  // a document or page text.
  std::optional<AgentResolvedSourceAnchor> resolveSourceAnchor(const std::optional<AgentSourceAnchor>& anchor,
                                                               qint64 fallbackPage, bool useCurrentPage) const;
  // A step that shows nothing of its own: up to three sentences of its page sharing its keywords
  // highlighted, the page shown first when the step names it. False when nothing was shown.
  bool showFallbackTourSource(const AgentWalkthroughStep& step);
  // Records what show mode did for a step; the log keeps the newest entries.
  void logBeatAction(const AgentWalkthroughStep& step, AgentBeatActionLogEntry::Kind kind,
                     const std::optional<AgentResolvedSourceAnchor>& source, const QStringList& highlightedQueries,
                     const std::optional<ReadingLocation>& locationBefore);
  // Show mode on a reply's steps (those that say or show something), from the step at
  // `startIndex` kept within them: voice input, narration and the live quiz overlay stop first.
  void startWalkthrough(const QList<AgentWalkthroughStep>& steps, qsizetype startIndex);
  // One step where the reader is: its phrases highlighted without moving the view (or a fallback
  // source), labelled, reported and logged. Keeps the first place of the show to return to.
  void showWalkthroughStep(const AgentWalkthroughStep& step);
  // Removes every mark the assistant left (highlights, labels, banner, show mode, find) and stops
  // narration; the conversation stays.
  void clearAgentHighlights();

  // The assistant's voice. Push-to-talk on or off, when the settings allow voice input.
  void toggleAgentVoiceInput();
  // The assistant's voice. A reply's Markdown as it is said.
  static QString stripMarkdownForSpeech(const QString& text);
  // "elevenlabs", "supertonic" or else "kokoro", by the speech setting.
  QString agentResponseSpeechProvider() const;
  // Reads an assistant text aloud with the voice settings, the microphones paused first; returns
  // at once. A failure of the narrator stays as the voice line.
  void speakAgentResponse(const QString& text);

  // The assistant's modes that the root window lays itself out by, read from its store now.
  RootLayout::AssistantModes assistantModes() const;

  // The command text, submitted (AppState+Commands.cpp). Trimmed, and when anything is left it is
  // recorded in the history and sent on by how it begins: ":" or ">" (the rest untrimmed) to the
  // command router; "/" to find and "#" to the X-Ray, each with the trimmed rest; "open " in any
  // case and texts that name something openable to the document controller; anything else to
  // the passage threads as a remark on the page. Then the text is emptied, the omnibar hidden
  // and the command field asked to give up the focus. White space alone changes nothing.
  void submitCommand();
  // Appends the text unless it repeats the newest entry, keeps the newest 100, and ends any
  // stepping through the history.
  void recordCommandHistory(const QString& text);
  void finishCommandSubmission();
  // Where submitted text goes; tests stand in for them. What is not set is the real one.
  struct CommandDispatchHooks {
    // A ":" or ">" line without its first character, with the bundle built for it.
    std::function<void(const QString& line, const CommandRuntime& runtime)> execute;
    std::function<void(const QString& target)> openTarget;
    // Every bundle the dispatch builds passes through this before it is used.
    std::function<void(CommandRuntime& runtime)> adjustRuntime;
  };
  void setCommandDispatchHooks(CommandDispatchHooks hooks) { commandDispatchHooks_ = std::move(hooks); }

  // The command bar's own actions on the shown document.
  // The n-th most recent document (1 the newest), read from the database; "Recent index out of
  // range" below 1 or past the last.
  void openRecentDocument(qint64 index);
  // The X-Ray modal, unfiltered, the docked panel closed.
  void openStudyArtifacts();
  // The find bar over the document with the keyboard; a query, even an empty one, is searched.
  void openFind(const std::optional<QString>& query);
  // The X-Ray panel, on the first entry matching the query; refuses while indexing or without an
  // index, and offers an artifact for the shown page.
  void runXRay(const std::optional<QString>& query);
  // An editing session on the shown document, or the reason there is none.
  void beginEditing();
  // The Markdown editing session's preview.
  void showEditPreview();
  // The passage threads in the side panel, searched for the query ("" for all of them).
  void searchComments(const QString& query);
  // The demonstration proof map in the pinned, active or selected thread, else the newest one.
  void injectProofDemo();
  // The ":csv" and ":code" words on the editing session of that kind.
  void csvAction(const QString& action);
  void codeAction(const QString& action);
  // A text selection that is not blank in the PDF view, or in the web page without one.
  static bool hasActiveTextSelection();

  // The quiz commands the assistant's tools start, each with a fresh quiz bundle; once the state
  // is gone they start nothing and say nothing.
  AgentQuizCommands agentQuizCommands();
  // Asks the assistant in a task of its own (a turn with a fresh runtime, unless the state is gone
  // by then); returns at once. Spoken questions are submitted this way.
  void submitQuery(const QString& question);
  // In voice mode, when the assistant neither listens nor answers: push-to-talk listens again once
  // narration and question audio are quiet, looking again every 0.45 s until then.
  void resumeAgentVoiceInput();
  static constexpr std::chrono::milliseconds agentVoiceResumePoll{450};
  // The assistant's reading checkpoints and reports. Each credits the time on the shown page first.
  // The open document's reading progress now.
  AgentReadingCheckpoint makeAgentReadingCheckpoint();
  // The JSON of where the reader is and how the document has been read.
  QString agentReadingProgressJSON();
  // The JSON of what was read since the assistant call before the latest one; the slots stay.
  QString agentPagesSinceLastCallJSON();
  // At the start of every assistant call: the latest checkpoint becomes the baseline, and a
  // fresh one the latest.
  void prepareReadingCheckpointForAgentCall();
  // Both none until the first call; kept across documents.
  const std::optional<AgentReadingCheckpoint>& lastAgentReadingCheckpoint() const {
    return lastAgentReadingCheckpoint_;
  }
  const std::optional<AgentReadingCheckpoint>& activeAgentPreviousReadingCheckpoint() const {
    return activeAgentPreviousReadingCheckpoint_;
  }

  // Runtime bundles, new at every call.
  AgentRuntime agentRuntime();
  AgentVoiceInputRuntime agentVoiceInputRuntime();
  CommandRuntime commandRuntime();
  DocumentRuntime documentRuntime();
  ProgressRuntime progressRuntime();
  FlashcardRuntime flashcardRuntime();
  QuizRuntime quizRuntime();
  LiveVoiceSessionRuntime liveVoiceSessionRuntime();
  SpeedReaderRuntime speedReaderRuntime();
  SpeedReaderSessionRuntime speedReaderSessionRuntime();
  StudyArtifactRuntime studyArtifactRuntime();
  VoiceRuntime voiceRuntime();
  HotkeyRuntime hotkeyRuntime();
  WorkspaceTabsContext workspaceTabsContext();
  // What the omnibar reads while it is shown; every callback holds the state weakly.
  OmnibarRuntime omnibarRuntime();

  Database& database() const { return *database_; }
  // The clock the stores and timers of this state run on.
  Clock& clock() const { return clock_; }
  // The file dialogs, given by the window once it exists; without them no dialog is shown.
  void setFilePanels(std::unique_ptr<FilePanels> panels);
  FilePanels* filePanels() const { return filePanels_.get(); }
  // The questions about unsaved and recovered edits, given by the window once it exists; without
  // them quitting with unsaved edits and closing an edited tab are refused, and kept edits are
  // restored only by editing their file.
  void setEditingQuestions(std::unique_ptr<EditingQuestions> questions);
  EditingQuestions* editingQuestions() const { return editingQuestions_.get(); }
  // Where every editing session's unsaved edits are mirrored.
  EditRecovery& editRecovery() const { return *editRecovery_; }
  // The window through which a challenged web article is captured; the views provide it.
  void setCaptureBrowser(std::unique_ptr<WebCaptureBrowser> browser);
  WebCaptureBrowser* captureBrowser() const { return captureBrowser_.get(); }
  // The quiz and progress stores as the document controller swaps them per tab.
  TabStudyStores* studyStores() const { return studyStores_.get(); }
  // Alive while every member is, and destroyed before any: what the bundles' pointers to members
  // that are not QObjects (the database, the viewer) are anchored to. Null during destruction.
  const QObject* membersAnchor() const { return membersAnchor_.get(); }

 signals:
  // openSettingsAt() named a card: the settings window shows it (it takes it on its own when it
  // is made afterwards).
  void settingsCardRequested();
  // Every 5 s: time to credit the time spent on the visible page to the reading progress.
  void progressSnapshotDue();
  // The open tabs are to be written to the workspace now.
  void workspaceTabsSaveDue();
  // No microphone listener is left running: the application may speak.
  void audioInputsPausedForSpeech();
  // activeSTTConsumer() took another value.
  void activeSTTConsumerChanged();

 private:
  void performScheduledWorkspaceSave();
  // The viewport refresh's steps: the place left pushed on a page change, and the probe's end.
  void recordReadingLocationChange();
  void finishViewportRefreshInterval(const std::optional<PerformanceProbe::Interval>& interval);
  // Moves the viewer to a remembered place without recording the jump, then refreshes.
  void showRememberedLocation(const ReadingLocation& location);
  // Onto the stack of previous locations, which keeps the newest previousLocationsLimit.
  void pushPreviousLocation(const ReadingLocation& location);
  // The same for a place of any open tab: its tab shown (with its document again) first.
  void showPlaceInItsTab(const ReadingLocation& location);
  // Hands a web or mail address to the desktop's own handler, and says what became of it.
  void openExternalLink(const QUrl& url);
  void suppressInitialWorkspaceRestore();
  void resetWorkspaceRestoreState();
  void runInitialWorkspaceRestore();
  // The find sidebar closed with its query and counter emptied, as the assistant's marks replace it.
  void closeFindSidebar();
  // Where the reader is, as the point to return to.
  void saveNavigationReturnPoint();
  // Highlights the first four of the terms found and shows the first match: on the 0-based page
  // when it has one, else wherever the document has it (a web page finds its match nearest the
  // page). `shown` gets the number of matches, 0 when nothing matched; for a web page later,
  // and not at all once another document is shown.
  void showPassage(const QStringList& terms, int pageIndex, std::function<void(int matches)> shown);
  // The settings window's key scope and Escape, and the reload that drops what was never saved
  // when the window goes away without a save.
  void setUpSettingsWindow();
  void followSettingsWindow();
  // The on-device model (a local model server) follows the settings; its first probe comes
  // shortly after the start, so launch never waits for it.
  void setUpLocalModel();
  QCoro::Task<> readSelectedRegion(RegionReading action, quint64 ticket);
  // "Copied OCR text · p.3": a region action's message with the region's 1-based page.
  static QString regionMessage(const QString& message, const VisualRegionSelection& selection);
  void reportNoRegionSelected();

  Clock& clock_;
  TraceMark trace_;
  std::function<void(DefinitionPopover)> definitionPresenter_;
  PopoverHooks popoverHooks_;
  DefinitionSources definitionSources_;
  quint64 definitionTicket_ = 0;
  PassageThreadReplyProvider threadReplyProvider_;
  std::unique_ptr<WorkspaceRestorer> workspaceRestorer_;
  bool didHandleExplicitLaunchTarget_ = false;
  bool didScheduleInitialWorkspaceRestore_ = false;
  // The pending restore by number; it runs only while it is still the one held.
  std::optional<quint64> initialWorkspaceRestoreTask_;
  quint64 lastInitialWorkspaceRestoreTask_ = 0;
  QString commandText_;
  std::optional<QString> commandSuggestion_;
  QStringList commandHistory_;
  std::optional<int> commandHistoryIndex_;
  QString commandHistoryDraft_;
  bool workspaceRestoreInProgress_ = false;
  std::optional<ActiveSTTConsumer> activeSTTConsumer_;
  std::unique_ptr<Clock::RepeatingTimer> progressSnapshotTimer_;
  // The pending workspace save by number; a scheduled save runs only while it is still the one held.
  std::optional<quint64> workspaceSaveWorkItem_;
  quint64 lastWorkspaceSaveWorkItem_ = 0;
  // Back navigation: the place the viewport refresh saw last, the places left before it, and
  // whether the next place is taken without pushing the last one (a jump back is not recorded).
  std::optional<ReadingLocation> observedReadingLocation_;
  QList<ReadingLocation> previousLocations_;
  QList<ReadingLocation> nextLocations_;
  bool suppressNextLocationRecord_ = false;
  std::optional<NavigationReturnPoint> navigationReturnPoint_;
  WindowChrome windowChrome_;
  QHash<const QObject*, QPointer<QObject>> titlebarHostingViews_;
  PageTextsReader pageTextsReader_;
  NarrationHooks narrationHooks_;
  CommandDispatchHooks commandDispatchHooks_;
  std::optional<AgentReadingCheckpoint> lastAgentReadingCheckpoint_;
  std::optional<AgentReadingCheckpoint> activeAgentPreviousReadingCheckpoint_;
  std::optional<Clock::TimePoint> lastGAt_;
  // The tab and document shown at the last driver change, and the find each other tab left.
  struct TabFind {
    QString query;
    SearchPresentation presentation = SearchPresentation::overlay;
  };
  std::optional<QUuid> findTab_;
  std::weak_ptr<DocumentDriver> findDriver_;
  bool findOncePlaced_ = false;
  QHash<QUuid, TabFind> findByTab_;
  std::function<void()> keyFocusClearer_;
  std::function<bool(const QKeyEvent&)> focusKeyTest_;
  std::function<bool(const QObject*)> focusDeliveryTest_;
  bool hotkeyMonitorsInstalled_ = false;
  bool pushToTalkHotkeyDown_ = false;
  bool liveModifierHotkeyDown_ = false;
  // The pending Space hold by number; it runs only while it is still the one held.
  std::optional<quint64> liveSpaceHoldTask_;
  quint64 lastLiveSpaceHoldTask_ = 0;
  bool liveSpaceHoldActivated_ = false;
  // Whether the settings window was shown at the last look, and whether a save succeeded since.
  bool settingsWindowShown_ = false;
  bool settingsSavedWhileShown_ = false;
  // Removes the settings window's own key scope once the default key map brings its own.
  std::function<void()> dropSettingsKeyScope_;
  // Removes the settings window's own Escape surface once the window's surfaces are installed.
  std::function<void()> dropSettingsSurface_;
  // The card openSettingsAt() asked for, until the settings window takes it.
  std::optional<SettingsCardTarget> requestedSettingsCard_;

 public:
  // Stores and controllers, in the order they are made.
  const std::unique_ptr<VoiceNarrator> voice;
  const std::unique_ptr<ArtifactController> artifacts;
  const std::unique_ptr<StudyArtifactController> studyArtifactController;
  // The assistant's logic; it keeps no state.
  const std::unique_ptr<AgentController> agentController;
  const std::unique_ptr<QuizController> quizController;
  // The one on-device listening session that quiz answers and voice questions share.
  const std::unique_ptr<LiveVoiceSessionController> liveVoiceSessionController;
  // Push-to-talk questions to the assistant.
  const std::unique_ptr<AgentVoiceInputController> agentVoiceInputController;
  const std::unique_ptr<ProgressController> progressController;
  const std::unique_ptr<SpeedReaderController> speedReaderController;
  const std::unique_ptr<VoiceController> voiceController;
  const std::unique_ptr<UIController> uiController;
  const std::unique_ptr<DocumentController> documentController;
  // The assistant's conversation, marks, voice and show modes.
  const std::unique_ptr<AgentStore> agent;
  // Whether auto-scroll is open and moving, and its pace.
  const std::unique_ptr<AutoScrollStore> autoScroll;
  const std::unique_ptr<SpeedReaderStore> speedReader;
  const std::unique_ptr<QuizStore> quiz;
  const std::unique_ptr<VoiceStore> voiceStore;
  const std::unique_ptr<ProgressStore> progress;
  const std::unique_ptr<DocumentStore> documents;
  const std::unique_ptr<StatusStore> statusStore;
  const std::unique_ptr<SettingsStore> settings;
  const std::unique_ptr<UIStore> ui;
  const std::unique_ptr<XRayStore> xray;
  // The question chips' material: the page's cues and the questions asked for it.
  const std::unique_ptr<ProactiveTileStore> proactive;
  const std::unique_ptr<FlashcardStore> flashcardStore;
  const std::unique_ptr<FlashcardController> flashcardController;
  const std::unique_ptr<LiveModeStore> liveMode;
  const std::unique_ptr<LiveModeController> liveModeController;
  // The window's viewer as the document controller reads and restores positions in it.
  const std::unique_ptr<ViewerDocumentViewport> documentViewport;
  // The one client of the language-model providers, and the HTTP client it sends through.
  const std::unique_ptr<HttpClient> httpClient;
  const std::unique_ptr<AgentClient> agentClient;
  // The open workspace folder and its tree, and the logic that opens, scans and watches it.
  const std::unique_ptr<WorkspaceStore> workspaceStore;
  const std::unique_ptr<WorkspaceCoordinator> workspaceCoordinator;
  // Captures web articles into the open workspace.
  const std::unique_ptr<WebArticleCaptureService> webArticleCapture;
  // The scoped key bindings and the surfaces Escape closes; made before any view is shown.
  const std::unique_ptr<KeymapRegistry> keymap;
  // Runs the submitted colon commands.
  const std::unique_ptr<CommandRouter> commandRouter;
  // The shown document's passage threads, and their logic.
  const std::unique_ptr<PassageThreadStore> passageThreads;
  const std::unique_ptr<PassageThreadController> passageThreadController;
  // The keys no key scope took.
  const std::unique_ptr<HotkeyController> hotkeyController;

 private:
  // Opened while the library loads, reporting its failures on the status channel.
  std::unique_ptr<Database> database_;
  std::unique_ptr<FilePanels> filePanels_;
  std::unique_ptr<EditingQuestions> editingQuestions_;
  std::unique_ptr<EditRecovery> editRecovery_;
  bool quitConfirmed_ = false;
  std::unique_ptr<WebCaptureBrowser> captureBrowser_;
  // The quiz and progress stores as a tab switch swaps them.
  std::unique_ptr<TabStudyStores> studyStores_;
  std::unique_ptr<QObject> membersAnchor_ = std::make_unique<QObject>();
  // Regions: the renderer and recogniser in use.
  RegionImaging regionImaging_;
  // The page renderer and recogniser of ":ocr", and what opens the note editor.
  PageOCRSources pageOCRSources_;
  quint64 ocrReadingTicket_ = 0;
  std::function<void(const PdfAnnotation&, QPointF)> noteEditorPresenter_;
  // Last, so it is the first to go: no event reaches a store being destroyed.
  std::unique_ptr<ModifierFlagsMonitor> modifierFlagsMonitor_;

  // Starts the background warm-up (or the one tests installed); waits for nothing.
  void startWarmUps();
  bool speechAnticipated_ = false;
  // Passage-thread replies run the assistant's read-only document tools through this state.
  void installThreadToolExecutor();
  // Typed questions' threads are answered through requestPassageThreadReply.
  void installThreadReplyRequest();
  // A new drag over the page, for a region or a text box: the old region, its text and any
  // reading in progress are dropped.
  void beginRegionDrag(RegionToolIntent intent);
};
