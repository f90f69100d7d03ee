/*
 * Pins down the decisions behind the root layout: what fills the side column, where panels and
 * modals go, which toast shows, and when the home view, the chips and the edit button appear.
 * These are free functions, so a test sets up stores or plain values, calls one and compares the
 * answer, often row by row from a table. Functions that act instead of answering get recording
 * subclasses of the store interfaces, and the test reads back what was called. Toast expiry runs
 * on a manual clock that the test moves forward itself.
 */
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "shell/RootLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace RootLayout {

namespace {
// A document of 10 pages without text. The tests rely on its page count and on its being non-null.
class PagesDriver : public DocumentDriver {
 public:
  QString title() const override { return QStringLiteral("Pages"); }
  int pageCount() const override { return 10; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return QStringLiteral("pdf"); }
};

// Keeps the arguments of each pageChanged call and holds the other state in plain fields, so a
// test can set it beforehand and inspect it afterwards.
class RecordingTiles : public ProactiveTileStore {
 public:
  void pageChanged(int page, const DocumentDriverPtr& driver, bool generate) override {
    // Just the presence of a driver is recorded, which is what the tests need to know.
    calls.push_back({page, driver != nullptr, generate});
  }
  void setDismissedIDs(const QSet<QString>& ids) override { dismissed = ids; }
  int lastDeepQuestionsPage() const override { return lastDeep; }
  void setLastDeepQuestionsPage(int page) override { lastDeep = page; }
  void clearDeepQuestions() override { deepQuestions.clear(); }

  struct Call {
    int page;
    bool hasDriver;
    bool generate;
  };
  std::vector<Call> calls;
  // Starts with an entry, as deepQuestions does, so that clearing it leaves a visible difference.
  QSet<QString> dismissed{QStringLiteral("chip-1")};
  int lastDeep = -1;
  QStringList deepQuestions{QStringLiteral("Why?")};
};

// Hiding with setVisible and closing both end with visible false, but closing is also counted, so
// a test can tell the two apart.
class RecordingXRay : public XRayStore {
 public:
  bool isVisible() const override { return visible; }
  void setVisible(bool value) override { visible = value; }
  void close() override {
    visible = false;
    ++closed;
  }
  bool visible = true;
  int closed = 0;
};

// Logs the argument string of a created artifact and the title of a quizzed one, in call order.
class RecordingArtifacts : public StudyArtifactController {
 public:
  void createArtifact(const QString& arguments) override { created << arguments; }
  void startQuiz(const StudyArtifact& artifact) override { quizzes << artifact.title; }
  QStringList created;
  QStringList quizzes;
};
}  // namespace

TEST(RootLayoutTest, HomeShowsOnlyWithNothingOpenOpeningOrRestoring) {
  DocumentStore documents;
  EXPECT_TRUE(showsHome(documents, false));
  EXPECT_FALSE(showsHome(documents, true)) << "a workspace restore keeps the document area";
  documents.beginOpeningDocument();
  EXPECT_FALSE(showsHome(documents, false)) << "a document still opening keeps the document area";
  // Ends the opening begun above, so the next check depends on the tab alone.
  documents.endOpeningDocument();
  documents.setTabs({DocumentTabState{}});
  EXPECT_FALSE(showsHome(documents, false));
}

TEST(RootLayoutTest, SideColumnFollowsTheBarTheSidebarAndThePanel) {
  // The activity bar comes first: without it the column is empty whatever else is open. A visible
  // sidebar then wins over the study panel. Find in overlay presentation on the search tab floats
  // and takes no column, so that row gives none, or the study panel if it is open. The same
  // overlay setting on the outline tab still gives the sidebar.
  const struct {
    bool bar, find, panel;
    SearchPresentation presentation;
    LeftSidebarTab tab;
    SideColumn expected;
  } cases[] = {
      {true, true, true, SearchPresentation::sidebar, LeftSidebarTab::files, SideColumn::sidebar},
      {true, false, true, SearchPresentation::sidebar, LeftSidebarTab::files, SideColumn::studyPanel},
      {true, true, false, SearchPresentation::overlay, LeftSidebarTab::search, SideColumn::none},
      {true, true, true, SearchPresentation::overlay, LeftSidebarTab::search, SideColumn::studyPanel},
      {true, true, false, SearchPresentation::overlay, LeftSidebarTab::outline, SideColumn::sidebar},
      {false, true, true, SearchPresentation::sidebar, LeftSidebarTab::files, SideColumn::none},
      {true, false, false, SearchPresentation::sidebar, LeftSidebarTab::files, SideColumn::none},
  };
  int row = 0;
  for (const auto& c : cases) {
    // A new store per row, so the observers do not carry panel state from one row into the next.
    UIStore ui;
    // Past the store's observers, which keep the two panels apart: the panel first, then the
    // floating find bar beside it, then the tab and presentation of the row.
    ui.setShowAgentPanel(c.panel);
    ui.setLeftSidebarTab(LeftSidebarTab::search);
    ui.setSearchPresentation(SearchPresentation::overlay);
    ui.setFindVisible(c.find);
    ui.setLeftSidebarTab(c.tab);
    ui.setSearchPresentation(c.presentation);
    ui.setActivityBarVisible(c.bar);
    // Confirms that the observers left the row's state intact. Otherwise the row would be checking
    // some other combination, so a mismatch stops the test.
    ASSERT_EQ(ui.findVisible(), c.find) << row;
    ASSERT_EQ(ui.showAgentPanel(), c.panel) << row;
    EXPECT_EQ(sideColumn(ui), c.expected) << "row " << row;
    ++row;
  }
}

TEST(RootLayoutTest, LivePanelDocksByPlacementAndShowsWhileTheAssistantIsLive) {
  // Each value turns on a single mode, so a row shows what that mode does by itself.
  AssistantModes voice;
  voice.voiceModeEnabled = true;
  AssistantModes walkthrough;
  walkthrough.hasWalkthroughSteps = true;
  AssistantModes show;
  show.showModeEnabled = true;
  AssistantModes quiz;
  quiz.quizLiveOverlayVisible = true;
  // Docked says where the panel belongs, and shown whether it is there now. With "auto",
  // walkthrough steps dock it without showing it, while show mode does both. "dockRight" docks it
  // with no mode on but shows it only when one is live, and "float" never docks it in these rows.
  const struct {
    const char* placement;
    AssistantModes modes;
    bool docked, shown;
  } cases[] = {
      {"auto", voice, false, false},  // voice alone does not dock it in "auto"
      {"auto", walkthrough, true, false},
      {"auto", show, true, true},
      {"dockRight", voice, true, true},
      {"dockRight", quiz, true, true},
      {"dockRight", AssistantModes{}, true, false},
      {"float", show, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLivePanelDocked(QString::fromLatin1(c.placement), c.modes), c.docked) << c.placement;
    EXPECT_EQ(showsDockedLive(QString::fromLatin1(c.placement), c.modes), c.shown) << c.placement;
  }
}

TEST(RootLayoutTest, TheHotkeyToastWinsAndTheActionToastFollowsWhenItClears) {
  // Declared before the status store, which is built on it, so the clock is destroyed last.
  ManualClock clock;
  StatusStore status(clock);
  EXPECT_FALSE(shownToast(status));
  status.post(QStringLiteral("Copied"));
  status.attachDetailToLatest(QStringLiteral("/notes/a.md"));
  ASSERT_TRUE(shownToast(status));
  EXPECT_EQ(shownToast(status)->kind, ToastKind::action);
  status.showHotkeyToast(QStringLiteral("Saved"), std::nullopt, std::chrono::seconds(1));
  // The action toast is still held underneath, so the hotkey toast wins by precedence and not by
  // replacing it.
  ASSERT_TRUE(status.actionToast());
  EXPECT_EQ(shownToast(status)->kind, ToastKind::hotkey);
  EXPECT_EQ(shownToast(status)->event->message, "Saved");
  // Past the hotkey toast's 1 second, but still within the life of the action toast, which becomes
  // visible again.
  clock.advance(std::chrono::milliseconds(1500));
  ASSERT_TRUE(shownToast(status));
  EXPECT_EQ(shownToast(status)->kind, ToastKind::action);
  EXPECT_EQ(shownToast(status)->event->message, "Copied");
}

TEST(RootLayoutTest, ChipsHideForTheFirstConditionThatFails) {
  AssistantModes none;
  UIStore ui;
  EXPECT_TRUE(proactiveChipsVisible(ui, none));
  ui.setActiveModal(ActiveModal::documentMap);
  EXPECT_FALSE(proactiveChipsVisible(ui, none)) << "any modal hides the chips";
  // Each condition is undone before the next is tried, so a later check cannot pass because of an
  // earlier cause.
  ui.setActiveModal(std::nullopt);
  ui.setChipsCollapsed(true);
  EXPECT_FALSE(proactiveChipsVisible(ui, none));
  ui.setChipsCollapsed(false);
  // Pointers to members let the loop switch on one flag at a time in a fresh AssistantModes, so
  // each flag must hide the chips by itself.
  bool AssistantModes::*const flags[] = {&AssistantModes::voiceModeEnabled, &AssistantModes::voiceListening,
                                         &AssistantModes::showModeEnabled, &AssistantModes::quizLiveOverlayVisible};
  for (bool AssistantModes::*flag : flags) {
    AssistantModes modes;
    modes.*flag = true;
    EXPECT_FALSE(proactiveChipsVisible(ui, modes));
  }
}

// The full-area placement is shared by the quiz, the passage thread and X-ray. Settings is centred
// with an inset, while the recent library is simply centred.
TEST(RootLayoutTest, EachModalHasItsPlacement) {
  const struct {
    ActiveModal modal;
    ModalPlacement placement;
  } cases[] = {
      {ActiveModal::speedReader, ModalPlacement::top},        {ActiveModal::autoScroll, ModalPlacement::bottom},
      {ActiveModal::documentMap, ModalPlacement::bottom},     {ActiveModal::quiz, ModalPlacement::fullArea},
      {ActiveModal::passageThread, ModalPlacement::fullArea}, {ActiveModal::settings, ModalPlacement::centredInset},
      {ActiveModal::hotkeys, ModalPlacement::bottom},         {ActiveModal::statusHistory, ModalPlacement::bottom},
      {ActiveModal::recentLibrary, ModalPlacement::centred},  {ActiveModal::xray, ModalPlacement::fullArea},
  };
  // The modal is printed as its number, since the enum has no text form here.
  for (const auto& c : cases) EXPECT_EQ(modalPlacement(c.modal), c.placement) << int(c.modal);
}

TEST(RootLayoutTest, APageChangeKeepsDeepQuestionsNextDoorAndClearsThemFurtherAway) {
  const DocumentDriverPtr driver = std::make_shared<PagesDriver>();
  RecordingTiles tiles;
  // Deep questions were last made for page 4, so page 5 is 1 away and keeps them, while page 6 is
  // 2 away and clears them.
  tiles.lastDeep = 4;
  refreshProactiveChipsForPage(tiles, driver, 5, true, {});
  EXPECT_EQ(tiles.deepQuestions.size(), 1) << "a neighbouring page keeps them";
  EXPECT_EQ(tiles.lastDeep, 4);
  // The dismissed chips come back on this page change even though the deep questions stay.
  EXPECT_TRUE(tiles.dismissed.isEmpty());

  refreshProactiveChipsForPage(tiles, driver, 6, true, {});
  EXPECT_TRUE(tiles.deepQuestions.isEmpty());
  // Clearing also resets the remembered page to -1, so no later page counts as its neighbour by
  // accident.
  EXPECT_EQ(tiles.lastDeep, -1);

  // Past the last page the page is the last one; no document and no page give page 1 and no
  // driver; generation is off without the setting.
  refreshProactiveChipsForPage(tiles, driver, 14, true, {});
  // No document, no page and the setting off: the call is still made, with page 1 and generation
  // off.
  refreshProactiveChipsForPage(tiles, nullptr, std::nullopt, false, {});
  refreshProactiveChipsForPage(tiles, nullptr, 5, true, {});
  // The indices follow the calls above: 0 is page 5, 1 is page 6, 2 asked for page 14 of 10, and 3
  // and 4 had no driver.
  ASSERT_EQ(tiles.calls.size(), 5u);
  EXPECT_EQ(tiles.calls[0].page, 5);
  EXPECT_TRUE(tiles.calls[0].generate);
  EXPECT_TRUE(tiles.calls[0].hasDriver);
  EXPECT_EQ(tiles.calls[2].page, 10);
  EXPECT_EQ(tiles.calls[3].page, 1);
  EXPECT_FALSE(tiles.calls[3].hasDriver);
  EXPECT_FALSE(tiles.calls[3].generate);
  EXPECT_EQ(tiles.calls[4].page, 1) << "without a driver the page cannot pass 1";
}

TEST(RootLayoutTest, BusyNarrationStopsQuestionGenerationButStillBringsDismissedChipsBack) {
  // One narration flag at a time, so each of the three has to stop generation without the others.
  for (NarrationActivity busy : {NarrationActivity{true, false, false}, NarrationActivity{false, true, false},
                                 NarrationActivity{false, false, true}}) {
    RecordingTiles tiles;
    refreshProactiveChipsForPage(tiles, nullptr, 1, true, busy);
    // The tiles are still told of the page. Returning early when busy would leave this list empty
    // and the dismissed chips hidden.
    ASSERT_EQ(tiles.calls.size(), 1u);
    EXPECT_FALSE(tiles.calls[0].generate);
    EXPECT_TRUE(tiles.dismissed.isEmpty());
  }
}

TEST(RootLayoutTest, XRayCallbacksJumpCreateCloseAndExpand) {
  UIStore ui;
  RecordingXRay xray;
  RecordingArtifacts artifacts;
  std::vector<int> pages;
  int refreshes = 0;
  // Filled by position: whether it sits in the modal, the three stores, the jump to a page index,
  // and the refresh. The stores are held by pointer, so they must outlive it.
  XRayCallbacks modal{true, &ui, &xray, &artifacts, [&](int index) { pages.push_back(index); }, [&] { ++refreshes; }};

  // Pages are one-based and the jump takes a zero-based index that stops at 0, so page 1 and the
  // out-of-range page 0 both give index 0.
  for (int page : {0, 1}) {
    // Set again on each pass because a jump from the modal closes it.
    ui.setActiveModal(ActiveModal::xray);
    modal.jumpToPage(page);
    EXPECT_FALSE(ui.activeModal());
  }
  EXPECT_EQ(pages, (std::vector<int>{0, 0}));
  EXPECT_EQ(refreshes, 2);

  ui.setActiveModal(ActiveModal::xray);
  modal.createSuggestedArtifact(StudyArtifactSuggestion::comparison(7));
  modal.createSuggestedArtifact(StudyArtifactSuggestion::flow(12));
  // The suggestion's kind picks the command word and its page becomes the --pages argument, so
  // comparison(7) gives "compare --pages 7".
  EXPECT_EQ(artifacts.created, (QStringList{"compare --pages 7", "flow --pages 12"}));
  EXPECT_EQ(ui.activeModal(), ActiveModal::xray) << "creating an artifact keeps the modal";

  StudyArtifact steps;
  steps.title = QStringLiteral("Steps");
  modal.quizArtifact(steps);
  EXPECT_EQ(artifacts.quizzes, QStringList{"Steps"});
  EXPECT_FALSE(ui.activeModal()) << "a quiz leaves the modal";
  // The quiz has just closed the modal, so it is opened again to give close something to do.
  ui.setActiveModal(ActiveModal::xray);

  modal.close();
  EXPECT_FALSE(ui.activeModal());
  EXPECT_EQ(xray.closed, 1);

  // From the side panel: expanding moves the panel into the modal; a jump leaves other modals alone.
  XRayCallbacks panel = modal;
  // The copy shares the stores and the recording callbacks with the modal's version and differs
  // only in this flag.
  panel.inModal = false;
  // The close above left the panel hidden, so it is shown again before expanding.
  xray.visible = true;
  panel.expand();
  // Expanding hides the side panel as it opens the modal, so X-ray is not on screen twice.
  EXPECT_FALSE(xray.visible);
  EXPECT_EQ(ui.activeModal(), ActiveModal::xray);
  ui.setActiveModal(ActiveModal::documentMap);
  panel.jumpToPage(3);
  // Page 3 becomes index 2, so the jump itself works as it does from the modal.
  EXPECT_EQ(pages.back(), 2);
  EXPECT_EQ(ui.activeModal(), ActiveModal::documentMap);
}

TEST(RootLayoutTest, TheEditButtonShowsForTextAndCodeWithAnEditor) {
  // The kind of source decides: Markdown, plain text and code qualify, while CSV, PDF and EPUB do
  // not. A web address is refused even when it ends in .md.
  const struct {
    const char* source;
    bool shown;
  } cases[] = {
      {"/notes/a.md", true},
      {"/notes/a.txt", true},
      {"/src/a.py", true},
      {"/notes/a.csv", false},
      {"/notes/a.pdf", false},
      {"/books/a.epub", false},
      {"https://example.org/a.md", false},
  };
  for (const auto& c : cases) {
    DocumentStore documents;
    // Just the source string is set and no file is created, so the answer must not depend on the
    // file's contents.
    documents.setCurrentDocumentSource(QString::fromLatin1(c.source));
    EXPECT_EQ(showsEditButton(documents, true), c.shown) << c.source;
    EXPECT_FALSE(showsEditButton(documents, false)) << "no editor, no button: " << c.source;
  }
}

TEST(RootLayoutTest, EditingAnnouncesTheTitleOrSaysWhyItCouldNot) {
  ManualClock clock;
  StatusStore status(clock);
  DocumentStore documents;
  // The folder does not exist either, so opening the file fails.
  documents.setCurrentDocumentSource(QDir::temp().filePath(QStringLiteral("missing-folder/absent.md")));
  beginEditingCurrentDocument(documents, status);
  EXPECT_FALSE(documents.editingSession());
  EXPECT_TRUE(status.current().startsWith("Could not edit file: ")) << status.current().toStdString();
  ASSERT_TRUE(status.hotkeyToast());
  // The failure goes out twice with the same words, as the status line and as a hotkey toast.
  EXPECT_EQ(status.hotkeyToast()->message, status.current());

  QTemporaryDir folder;
  // UTF-16 reads (the reader follows the byte-order mark) but is not edited: saving would write UTF-8.
  const QString wide = folder.filePath(QStringLiteral("wide.txt"));
  QFile wideFile(wide);
  ASSERT_TRUE(wideFile.open(QIODevice::WriteOnly));
  // The length is given because the text contains zero bytes, at which a plain C string would end.
  // The 6 bytes are the mark FF FE and then h and i at two bytes each, low byte first.
  wideFile.write(QByteArray("\xFF\xFEh\0i\0", 6));
  // Closing flushes the buffered bytes, so the reader below finds the whole file.
  wideFile.close();
  documents.setCurrentDocumentSource(wide);
  beginEditingCurrentDocument(documents, status);
  // The file can be read, so the refusal has to come from its encoding, and no session may be left
  // open.
  EXPECT_FALSE(documents.editingSession());
  EXPECT_EQ(status.current(), "Could not edit file: wide.txt is not UTF-8 text");

  const QString path = folder.filePath(QStringLiteral("notes.md"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# Notes\n");
  file.close();
  documents.setCurrentDocumentSource(path);
  beginEditingCurrentDocument(documents, status);
  EXPECT_TRUE(documents.editingSession());
  EXPECT_EQ(status.current(), "Editing document") << "no driver: the plain word";
  // The newest event is first, so the message was logged as well as shown, after the two failures
  // before it.
  EXPECT_EQ(status.events().first().message, "Editing document");
}

}  // namespace RootLayout
