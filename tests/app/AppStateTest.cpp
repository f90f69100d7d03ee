/*
 * Drives a whole AppState on a hand-moved clock and a test home, checking what construction loads,
 * how the stores, controllers and runtime bundles are joined, and what still answers after the
 * state is destroyed. Tests that need files, settings or database rows write them before calling
 * makeState, because construction is what reads them. The bundles a state hands out are plain
 * values that may outlive it, so several tests keep one, reset the state and call through it
 * again. Timers move by advance or clock.advance, while real file, indexing and network work is
 * awaited with waitUntil, settleWork or QCoro::waitFor.
 */
#include "ai/AgentClient.h"
#include "ai/LocalServerModel.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentRuntime.h"
#include "assistant/AgentStore.h"
#include "assistant/AgentVoiceInputController.h"
#include "assistant/AgentVoiceInputRuntime.h"
#include "base/WeakCallback.h"
#include "documents/ReadingPosition.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "live/records/LiveSessionStore.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/VoiceController.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceRuntime.h"
#include "narration/VoiceStore.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "platform/pdf/PdfDocument.h"
#include "progress/ProactiveTileStore.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "shell/views/HotkeyToastView.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderRuntime.h"
#include "speed_reader/SpeedReaderStore.h"
#include "support/FakeHttpServer.h"
#include "support/LocalModelServerReplies.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/SettleWork.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/ViewerDocumentViewport.h"
#include "workspaces/WorkspaceTabsContext.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>

namespace {
// Compared as a complete list, so an extra, missing or reordered label fails. The damaged-database
// test expects these same four, which means recovery must not add a label of its own.
const QStringList initTrace = {"AppState.init begin", "library loaded from DB", "quiz/voice history loaded",
                               "AppState.init end"};

// Keeps the store's own order, so comparing the result with an expected list checks the sorting as
// well as the contents.
QStringList librarySources(const DocumentStore& documents) {
  QStringList sources;
  for (const LibraryItem& item : documents.libraryItems()) sources << item.source;
  return sources;
}
}  // namespace

// Builds no state in its setup: each test calls makeState itself, once the disk and environment
// hold what construction should find.
class AppStateTest : public ManualClockTest {
 protected:
  // Hands the state the fixture's clock and a callback that appends to trace. The callback
  // captures this fixture, so the state must be gone before the fixture is; holding it in a local
  // of the test body ensures that.
  std::unique_ptr<AppState> makeState() {
    return std::make_unique<AppState>(clock, [this](const QString& label) { trace << label; });
  }
  // The file a new state opens, as the empty-database test confirms against database().path().
  // Other tests use it to seed rows before a state exists, or to read them back after it has gone.
  QString databasePath() const {
    return QDir(TestEnvironment::dataHome()).filePath(QStringLiteral("Tarnwick/") + Database::fileName);
  }

  // Nothing clears this list, so a second makeState in one test would append its labels after the
  // first one's.
  QStringList trace;
};

// With nothing seeded, this fixes the baseline: the three lists are empty, the database is open at
// the expected path and the status is still plain "Ready".
TEST_F(AppStateTest, EmptyDatabaseGivesAnEmptyLibraryAndTheFourTraceLines) {
  auto state = makeState();
  EXPECT_EQ(trace, initTrace);
  EXPECT_TRUE(state->documents->libraryItems().isEmpty());
  EXPECT_TRUE(state->quiz->historyRows().isEmpty());
  EXPECT_TRUE(state->voiceStore->historyRows().isEmpty());
  EXPECT_EQ(state->statusStore->current(), "Ready") << "a healthy start reports nothing";
  EXPECT_TRUE(state->database().isOpen());
  EXPECT_EQ(state->database().path(), databasePath());
}

// The library is cut by recency: of 100 seeded documents, the 20 oldest must be left out and the
// rest listed newest first.
TEST_F(AppStateTest, LibraryHoldsTheEightyNewestRecentDocuments) {
  {
    // Scoped so that this connection is closed before the state opens the same file.
    Database db(databasePath(), {}, clock);
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(db.recordRecentDocument(QStringLiteral("Doc %1").arg(i), QStringLiteral("/docs/%1.pdf").arg(i),
                                          QStringLiteral("pdf")));
      // Gives each row its own second; with equal times, "newest" would not fix which rows survive
      // the cut or their order.
      advance(1);
    }
  }
  auto state = makeState();
  QStringList expected;
  // From 99 down to 20 is 80 sources, so documents 0 to 19 are the ones dropped.
  for (int i = 99; i >= 20; --i) expected << QStringLiteral("/docs/%1.pdf").arg(i);
  EXPECT_EQ(librarySources(*state->documents), expected);
  EXPECT_EQ(state->documents->libraryItems().first().title, "Doc 99");
}

// The two histories have separate limits, so each is seeded past its own: 15 quizzes against 12,
// and 30 narrations against 24.
TEST_F(AppStateTest, HistoryHoldsTheTwelveNewestQuizzesAndTwentyFourNewestNarrations) {
  {
    // Closed at the end of the block, before the state reads the histories from the same file.
    Database db(databasePath(), {}, clock);
    for (int i = 0; i < 15; ++i) {
      ASSERT_TRUE(db.createQuizSession(QStringLiteral("doc"), QStringLiteral("Book"), QStringLiteral("Quiz %1").arg(i),
                                       i + 1, i + 1, {}));
      // Separates the creation times of the quizzes, which come from the clock given to this
      // database.
      advance(1);
    }
    // Nothing in the application writes narration rows yet; the test writes them as a narrator would.
    for (int i = 0; i < 30; ++i) {
      Statement insert = db.prepare(
          "INSERT INTO voice_session (id, doc_id, doc_title, page_start, page_end, provider, voice_name, "
          "created_at) VALUES (?, 'doc', 'Book', 1, 1, 'kokoro', 'af_heart', ?);");
      // The two placeholders are id and created_at. The times rise by one with i and owe nothing
      // to the clock, which makes V29 the newest and V0 the oldest.
      insert.bindAll(QStringLiteral("V%1").arg(i), 1000.0 + i);
      ASSERT_TRUE(insert.run());
    }
  }
  auto state = makeState();
  QStringList quizzes;
  for (const PersistedQuizSession& session : state->quiz->historyRows()) quizzes << session.quizTitle;
  QStringList expectedQuizzes;
  // From 14 down to 3 is 12 titles; quizzes 0, 1 and 2 fall off.
  for (int i = 14; i >= 3; --i) expectedQuizzes << QStringLiteral("Quiz %1").arg(i);
  EXPECT_EQ(quizzes, expectedQuizzes);

  QStringList narrations;
  for (const PersistedVoiceSession& session : state->voiceStore->historyRows()) narrations << session.id;
  QStringList expectedNarrations;
  // From 29 down to 6 is 24 ids; V0 to V5 fall off.
  for (int i = 29; i >= 6; --i) expectedNarrations << QStringLiteral("V%1").arg(i);
  EXPECT_EQ(narrations, expectedNarrations);
}

// A database cut short at the launch: it is moved aside, never written over, the program starts
// with a new one holding what still read in it (the library shows its recent documents), says on
// screen how many threads and comments came back and where the old file went, and keeps what is
// done now.
TEST_F(AppStateTest, ADamagedDatabaseIsMovedAsideAndWhatStillReadsComesBack) {
  {
    Database old(databasePath());
    // 300 threads, each with a 200-character quote and a 100-character comment, spread the rows
    // over enough of the file that a cut can take some and leave others.
    for (int i = 0; i < 300; ++i) {
      const QString thread = QStringLiteral("T%1").arg(i);
      ASSERT_TRUE(old.insertPassageThread({thread, "doc", i, QString(200, u'q'), clock.wallNow(), std::nullopt}));
      ASSERT_TRUE(old.insertPassageThreadComment(
          {thread + "-C", thread, "user", QString(100, u'c'), std::nullopt, clock.wallNow(), std::nullopt}));
      // True for i = 0, 30, 60 and so on up to 270, which makes exactly the 10 recent documents
      // expected after recovery.
      if (i % 30 == 0) {
        ASSERT_TRUE(
            old.recordRecentDocument(QStringLiteral("Paper %1").arg(i), QStringLiteral("/p/%1.pdf").arg(i), "pdf"));
      }
    }
  }
  QFile file(databasePath());
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Keeps the first seven tenths of the bytes. The block above has already closed its connection,
  // so the file is cut at rest. The product is taken before the division, so the integer
  // arithmetic loses less than one byte.
  ASSERT_TRUE(file.resize(file.size() * 7 / 10));
  file.close();

  auto state = makeState();
  EXPECT_EQ(trace, initTrace) << "construction never fails";
  // A state that merely opened would not do: the replacement database must accept writes, which
  // the end of the test relies on.
  ASSERT_TRUE(state->database().isWritable());
  const int threads = int(state->database().passageThreads(QStringLiteral("doc"), std::nullopt, true).size());
  int comments = 0;
  // Asks under all 300 original thread ids, not just those of the recovered threads, so the total
  // does not depend on which threads came back.
  for (int i = 0; i < 300; ++i) {
    comments += int(state->database().passageThreadComments(QStringLiteral("T%1").arg(i), true).size());
  }
  // How many threads survive depends on how the rows were laid out in the file, so the test sets
  // bounds (some, but not all) and then requires the message to state the very number found.
  EXPECT_GT(threads, 0);
  EXPECT_LT(threads, 300);
  EXPECT_EQ(state->documents->libraryItems().size(), 10) << "the recent documents come back into view";
  // The name carries the wall time of the manual clock. That clock has not moved since the state
  // was built, so the exact name can be worked out here.
  const QString aside = databasePath() + ".damaged-" + clock.wallNow().toString("yyyyMMdd-HHmmss");
  EXPECT_TRUE(QFileInfo(aside).isFile());
  // Must hold before the next line looks inside the toast.
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  const QString said = state->statusStore->hotkeyToast()->message;
  // Both counts read from the file's own indexes, which the cut left whole.
  EXPECT_EQ(said, QStringLiteral("The study database was damaged and set aside; %1 of its 300 threads, %2 of its 300 "
                                 "comments and 10 recent documents were recovered; the old one is now %3")
                      .arg(threads)
                      .arg(comments)
                      .arg(aside));
  // The recovery is the latest event and ranks as an error, even though the program carries on
  // with a working database.
  EXPECT_EQ(state->statusStore->events().last().level, StatusLevel::error);
  // The toast's one line keeps the point whole, even as narrow as an ordinary toast.
  HotkeyToastView toast(*state->statusStore->hotkeyToast());
  // Gives the content a width of 420, with the padding added once for each side.
  toast.resize(420 + 2 * StatusToastView::outerPadding, toast.sizeHint().height());
  toast.show();
  // The narrow toast shows a shorter sentence that keeps the thread count and drops the comments,
  // the documents and the path.
  EXPECT_EQ(toast.shownMessage(), QStringLiteral("Damaged database set aside; %1 threads recovered").arg(threads));
  EXPECT_TRUE(state->database().recordRecentDocument("Paper", "/tmp/paper.pdf", "pdf"));
  // The 10 recovered documents plus the one just recorded; the limit of 20 leaves room for a
  // surplus row to show.
  EXPECT_EQ(state->database().recentDocuments(20, 0).size(), 11);
}

// A run killed in the middle of a save left temporary copies in the program's own folders: the
// next start removes them, and nothing else there.
TEST_F(AppStateTest, TemporariesAKilledRunLeftInTheProgramsFoldersGoAtStart) {
  const QString settings = SettingsStore::settingsFolderPath();
  const QString preferences = TestEnvironment::configHome() + "/Tarnwick";
  const QString data = TestEnvironment::dataHome() + "/Tarnwick";
  const QString recovery = data + "/Recovery";
  // Each name is a dot, the name of the file being saved, ".tmp-" and 16 hexadecimal digits. For
  // ".env" the leading dot doubles, giving "..env.tmp-0123456789abcdef".
  const QStringList left = {settings + "/..env.tmp-0123456789abcdef", settings + "/..env.bak.tmp-00000000deadbeef",
                            preferences + "/.Tarnwick.conf.tmp-fedcba9876543210",
                            recovery + "/.5f2c.json.tmp-0123456789abcdef", data + "/.notes.md.tmp-0123456789abcdef"};
  // Two finished files and one near miss: "..env.tmp-mine" has the right beginning, but its ending
  // is not 16 hexadecimal digits, so it must be taken for someone's own file.
  const QStringList kept = {settings + "/.env", settings + "/..env.tmp-mine", recovery + "/5f2c.json"};
  // Uses the system's time, not the manual clock, because file times are kept in system time.
  const timespec hourAgo{std::time(nullptr) - 3600, 0};
  // utimensat takes the access time first and the modification time second; both are set to an
  // hour ago.
  const timespec times[2] = {hourAgo, hourAgo};
  // The kept files get the same content and the same age as the others, so the name alone can
  // decide which ones go.
  for (const QString& path : left + kept) {
    // No state has run yet, so the folders may not exist and are made here.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MODEL_PROVIDER=gemini\n");
    file.close();
    // Comes after the close, since a later write would renew the modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  }
  auto state = makeState();
  for (const QString& path : left) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

// The file is written before the state exists, so the value can reach the settings only if
// construction reads it.
TEST_F(AppStateTest, SettingsAreLoadedFromTheSettingsFile) {
  ASSERT_TRUE(QDir().mkpath(SettingsStore::settingsFolderPath()));
  QFile file(SettingsStore::settingsFilePath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("GEMINI_MODEL=gemini-from-file\n");
  file.close();
  auto state = makeState();
  EXPECT_EQ(state->settings->geminiModel(), "gemini-from-file");
}

// Construction must do two things in order: load the settings, which name the sessions folder, and
// then sweep that folder for sessions that were never finished.
TEST_F(AppStateTest, SessionsLeftRecordingInTheConfiguredFolderAreInterruptedAtLaunch) {
  const QString root = TestEnvironment::home() + "/talks";
  ASSERT_TRUE(QDir().mkpath(SettingsStore::settingsFolderPath()));
  QFile settingsFile(SettingsStore::settingsFilePath());
  ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
  settingsFile.write(("TARNWICK_LIVE_SESSIONS_DIR=" + root + "\n").toUtf8());
  settingsFile.close();
  QUrl folder;
  // The sessions directory is shared by the whole process. It points at the test folder just long
  // enough for create to put the session there.
  LiveSessionStore::setSessionsDirectory(QUrl::fromLocalFile(root));
  {
    auto left = LiveSessionStore::create("Graphs", "");
    ASSERT_TRUE(left);
    folder = (*left)->folder();
  }  // dropped unfinished, as by a crash
  // Confirms the setup: had the session landed elsewhere, the sweep would have nothing to find and
  // the test would say little.
  ASSERT_TRUE(folder.toLocalFile().startsWith(root + "/"));
  // Only the settings file names the folder now: the sweep must run after the settings load.
  LiveSessionStore::setSessionsDirectory(QUrl::fromLocalFile(TestEnvironment::home() + "/elsewhere"));

  auto state = makeState();
  // Loads the session again by its folder, so the check sees the manifest the sweep stored rather
  // than the object dropped above.
  const auto session = LiveSessionStore::loadSession(folder);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->manifest.status, LiveSessionManifest::Status::interrupted);
}

// Ticks fall at 5, 10 and 15 seconds: none by 4.9, one at 5.0, and two more during the following
// 10.
TEST_F(AppStateTest, ProgressSnapshotTicksEveryFiveSecondsUntilTheStateIsGone) {
  auto state = makeState();
  QSignalSpy ticks(state.get(), &AppState::progressSnapshotDue);
  advance(4.9);
  EXPECT_EQ(ticks.count(), 0);
  advance(0.1);
  EXPECT_EQ(ticks.count(), 1);
  advance(10);
  EXPECT_EQ(ticks.count(), 3);

  state.reset();
  // Destruction must cancel whatever the state had scheduled on the shared clock, not just the
  // progress tick.
  EXPECT_EQ(clock.pendingCount(), 0);
  advance(10);  // a tick after the end would touch a dead state
}

TEST_F(AppStateTest, WorkspaceTabSavesAreDebouncedToOneHalfASecondAfterTheLastRequest) {
  auto state = makeState();
  QSignalSpy saves(state.get(), &AppState::workspaceTabsSaveDue);
  const DocumentRuntime runtime = state->documentRuntime();
  runtime.saveWorkspaceTabs();
  advance(0.2);
  runtime.saveWorkspaceTabs();
  advance(0.2);
  state->saveWorkspaceTabs(false);
  advance(0.49);
  EXPECT_EQ(saves.count(), 0) << "each request restarts the 0.5 s";
  advance(0.01);
  EXPECT_EQ(saves.count(), 1);
  // A long wait shows that the timer fires once and does not repeat.
  advance(5);
  EXPECT_EQ(saves.count(), 1);

  // An immediate save cancels the pending one.
  runtime.saveWorkspaceTabs();
  // Passing true saves during the call, so the count reaches 2 with no time passing. The wait that
  // follows shows that the request made just before it was dropped, not merely overtaken.
  state->saveWorkspaceTabs(true);
  EXPECT_EQ(saves.count(), 2);
  advance(1);
  EXPECT_EQ(saves.count(), 2);
}

// A bundle is a set of pointers into the state. Two built one after the other must agree on each
// part, so a caller may ask for a new one at will instead of storing it.
TEST_F(AppStateTest, BundlesAreBuiltAfreshOverTheSameStoresAndState) {
  auto state = makeState();
  const DocumentRuntime first = state->documentRuntime();
  const DocumentRuntime second = state->documentRuntime();
  for (const DocumentRuntime* runtime : {&first, &second}) {
    EXPECT_EQ(runtime->documents, state->documents.get());
    EXPECT_EQ(runtime->quiz, state->quiz.get());
    EXPECT_EQ(runtime->ui, state->ui.get());
    EXPECT_EQ(runtime->status, state->statusStore.get());
    EXPECT_EQ(runtime->settings, state->settings.get());
    // The state gives its database out by reference, so the addresses are compared; an equal path
    // on a second connection would not pass.
    EXPECT_EQ(runtime->database, &state->database());
    EXPECT_EQ(runtime->viewport, state->documentViewport.get());
    EXPECT_EQ(runtime->study, state->studyStores());
  }
  const SpeedReaderRuntime reader = state->speedReaderRuntime();
  EXPECT_EQ(reader.documents, state->documents.get());
  EXPECT_EQ(reader.speedReader, state->speedReader.get());
  EXPECT_EQ(reader.ui, state->ui.get());
  EXPECT_EQ(reader.status, state->statusStore.get());
  EXPECT_EQ(reader.progress, state->progress.get());
  // Shows the bundle at work, not just filled in: the controller reaches the ui store to open the
  // modal and the speed reader store to hold the two words of "Read this".
  state->speedReaderController->start(QStringLiteral("Read this"), QStringLiteral("Selection"), 1, 320, reader);
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::speedReader);
  EXPECT_EQ(state->speedReader->words().size(), 2);

  const WorkspaceTabsContext context = state->workspaceTabsContext();
  EXPECT_EQ(context.documents, state->documents.get());
  EXPECT_EQ(context.documentController, state->documentController.get());
  QSignalSpy saves(state.get(), &AppState::workspaceTabsSaveDue);
  // Here documentRuntime is a callable that builds a bundle when asked. A save requested through
  // it must end in the same state's half-second timer.
  context.documentRuntime().saveWorkspaceTabs();
  advance(0.5);
  EXPECT_EQ(saves.count(), 1) << "the provided bundle reaches the same state";

  // Listens to the change signal the state inherits from Store, which should be emitted when the
  // flag really changes.
  QSignalSpy changes(state.get(), &Store::changed);
  context.setWorkspaceRestoreInProgress(true);
  EXPECT_TRUE(state->workspaceRestoreInProgress());
  // Repeats the value already set, so it must emit nothing: three calls give two signals.
  context.setWorkspaceRestoreInProgress(true);
  context.setWorkspaceRestoreInProgress(false);
  EXPECT_FALSE(state->workspaceRestoreInProgress());
  EXPECT_EQ(changes.count(), 2);
}

// A bundle must notice that its state has gone: its store pointers turn null and its callbacks do
// nothing, so a holder needs no notice of the destruction.
TEST_F(AppStateTest, BundlesOutlivingTheStateAnswerTheirFallbacks) {
  auto state = makeState();
  const DocumentRuntime runtime = state->documentRuntime();
  const WorkspaceTabsContext context = state->workspaceTabsContext();
  const SpeedReaderRuntime reader = state->speedReaderRuntime();
  // Leaves a timer running when the state goes, so the pending count below also proves that
  // destruction cancelled it.
  runtime.saveWorkspaceTabs();  // pending when the state goes
  state.reset();

  EXPECT_FALSE(reader.documents || reader.speedReader || reader.ui || reader.status);
  // A separate controller, since the state's own went with it. With null stores the call has to
  // return without touching them.
  SpeedReaderController().start(QStringLiteral("Read this"), QStringLiteral("Selection"), 1, 320, reader);

  runtime.saveWorkspaceTabs();
  context.setWorkspaceRestoreInProgress(true);
  advance(1);
  EXPECT_EQ(clock.pendingCount(), 0) << "nothing was scheduled for the dead state";

  // Asks for a bundle after the state has gone. The provider must still return one, and its save
  // must schedule nothing.
  context.documentRuntime().saveWorkspaceTabs();
  EXPECT_EQ(clock.pendingCount(), 0);
}

// Runs the document operations through bundles whose state is gone, then looks for traces on disk:
// rows, reading positions, renamed files and new documents. The first file is opened while the
// state lives, the second only through the dead bundles.
TEST_F(AppStateTest, DocumentOperationsWithBundlesOutlivingTheStateDoNothing) {
  const QString first = QDir(TestEnvironment::home()).filePath("First.pdf");
  const QString second = QDir(TestEnvironment::home()).filePath("Second.pdf");
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}};
  writer.write(first);
  writer.write(second);

  auto state = makeState();
  state->openTarget(first);
  ASSERT_EQ(state->documents->tabs().size(), 1);
  // The id of a tab that really existed, so the operations below cannot be refused merely for a
  // malformed id.
  const QUuid tab = state->documents->tabs().first().id;
  // This bundle is filled while the state lives; the context is kept to build another after it has
  // gone. The two reach emptiness by different ways and both are tried.
  const DocumentRuntime earlier = state->documentRuntime();
  const WorkspaceTabsContext context = state->workspaceTabsContext();
  state.reset();

  EXPECT_FALSE(context.documents);
  EXPECT_FALSE(context.documentController);
  using Operation = std::function<void(DocumentController&, const DocumentRuntime&)>;
  // Kept as data so that the same list runs against both bundles. The lambdas capture second and
  // tab by reference, and both outlive the list.
  const std::vector<std::pair<QString, Operation>> operations = {
      {"open", [&](DocumentController& c, const DocumentRuntime& r) { QCoro::waitFor(c.open(second, r)); }},
      {"open at a page",
       [&](DocumentController& c, const DocumentRuntime& r) {
         // A link that names a page could leave that page waiting in the controller, which
         // pendingExplicitPages checks after the loops.
         QCoro::waitFor(c.open("tarnwick://open?path=" + second + "&page=2", r));
       }},
      {"switch", [&](DocumentController& c, const DocumentRuntime& r) { c.switchToTab(tab, r); }},
      {"switch by number", [](DocumentController& c, const DocumentRuntime& r) { c.switchToTab(1, r); }},
      {"next", [](DocumentController& c, const DocumentRuntime& r) { c.selectNextTab(r); }},
      {"previous", [](DocumentController& c, const DocumentRuntime& r) { c.selectPreviousTab(r); }},
      {"close", [&](DocumentController& c, const DocumentRuntime& r) { c.closeTab(tab, r); }},
      {"close the shown", [](DocumentController& c, const DocumentRuntime& r) { c.closeActiveTab(r); }},
      {"save tab state", [](DocumentController& c, const DocumentRuntime& r) { c.saveActiveTabState(r); }},
      {"restore", [](DocumentController& c, const DocumentRuntime& r) { c.applyPendingViewportRestore(r); }},
      {"rename",
       [&](DocumentController& c, const DocumentRuntime& r) { QCoro::waitFor(c.renameDocument(tab, "Renamed", r)); }},
      {"refresh", [](DocumentController& c, const DocumentRuntime& r) { QCoro::waitFor(c.refreshCurrentDocument(r)); }},
      {"save", [](DocumentController& c, const DocumentRuntime& r) { c.saveCurrentDocument(r); }},
      {"save a copy", [](DocumentController& c, const DocumentRuntime& r) { QCoro::waitFor(c.savePDFCopy(r)); }},
      {"open panel", [](DocumentController& c, const DocumentRuntime& r) { QCoro::waitFor(c.presentOpenPanel(r)); }},
      {"from the clipboard",
       [](DocumentController& c, const DocumentRuntime& r) {
         // Puts text on the clipboard first, so an empty clipboard cannot be the reason that no
         // document is made.
         QGuiApplication::clipboard()->setText("pasted");
         QCoro::waitFor(c.createMarkdownDocumentFromClipboard(r));
       }},
  };
  const std::vector<std::pair<QString, DocumentRuntime>> bundles = {{"built before", earlier},
                                                                    {"provided after", context.documentRuntime()}};
  // One controller serves both bundles and all operations, so anything one of them left behind
  // would still be there at the final check.
  DocumentController controller;
  for (const auto& [bundleName, runtime] : bundles) {
    SCOPED_TRACE(bundleName.toStdString());
    // The parts have different types; their raw addresses are gathered as const void* so that one
    // loop can check them all for null.
    const std::initializer_list<const void*> parts = {
        runtime.documents.data(), runtime.quiz.data(),     runtime.ui.data(),
        runtime.status.data(),    runtime.settings.data(), runtime.database.data(),
        runtime.study.data(),     runtime.viewport.data(), runtime.filePanels.data()};
    for (const void* part : parts) EXPECT_EQ(part, nullptr);
    for (const auto& [operationName, operation] : operations) {
      // Names the operation beside the bundle in a failure, since the same line runs for each
      // pair.
      SCOPED_TRACE(operationName.toStdString());
      operation(controller, runtime);
    }
  }
  EXPECT_TRUE(controller.pendingExplicitPages().isEmpty());

  // Opened anew on the file, because the state and its connection are gone.
  const Database database(databasePath());
  QStringList recent;
  // The limit of 5 leaves room for unwanted rows, so a recorded open of the second file would
  // show.
  for (const PersistedRecentDocument& row : database.recentDocuments(5, 0)) recent << row.source;
  EXPECT_EQ(recent, QStringList{first}) << "only the open made while the state lived";
  for (const QString& path : {first, second}) {
    // Neither file has a stored position, not even the first, whose tab was still open when the
    // state was destroyed.
    EXPECT_FALSE(ReadingPosition::load(database, path, 2)) << path.toStdString();
  }
  EXPECT_TRUE(QFile::exists(first)) << "not renamed";
  EXPECT_TRUE(QDir(TestEnvironment::home()).entryList({"Clipboard*"}, QDir::Files).isEmpty());
  // Both the home folder and the default storage folder are searched, so a document made in either
  // would be noticed.
  const QString downloads = SettingsStore::defaultDocumentStorageDirectory().toLocalFile();
  EXPECT_TRUE(QDir(downloads).entryList({"Clipboard*"}, QDir::Files).isEmpty()) << "no document was made";
}

// One open must show in four places: the tabs, the library list, the recent documents table and,
// after indexing, the open_event table.
TEST_F(AppStateTest, OpeningATargetShowsItAndRecordsItInTheLibrary) {
  const QString path = QDir(TestEnvironment::home()).filePath("Opened.pdf");
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{}};
  writer.write(path);

  auto state = makeState();
  const DocumentRuntime runtime = state->documentRuntime();
  // Created before the open, so an indexing run that finishes early is still counted.
  QSignalSpy indexed(state->documents.get(), &DocumentStore::indexingFinished);
  runtime.openTarget(path);
  // Checked with no wait: the tab has to exist by the time openTarget returns, while indexing goes
  // on behind it.
  ASSERT_EQ(state->documents->tabs().size(), 1);
  EXPECT_EQ(state->documents->currentDocumentSource(), path);
  EXPECT_EQ(librarySources(*state->documents), QStringList{path});
  EXPECT_EQ(state->database().recentDocuments(5, 0).size(), 1);

  // Indexing records the open in the state's database.
  ASSERT_TRUE(waitUntil([&] { return !indexed.isEmpty(); }));
  Statement events = state->database().prepare("SELECT doc_id, source_type FROM open_event;");
  ASSERT_TRUE(events.next());
  EXPECT_EQ(events.textOrEmpty(0), state->documents->currentDocumentId());
  EXPECT_EQ(events.textOrEmpty(1), "pdf");
  // A second next must find nothing: one open leaves exactly one event row.
  EXPECT_FALSE(events.next());

  state.reset();
  runtime.openTarget(path);  // does nothing once the state is gone
}

// Closing a tab lets go of everything it held: nothing keeps its driver (and with it the page
// texts, the index and the engine's document), whatever ran for it in the background.
TEST_F(AppStateTest, AClosedTabLetsGoOfItsDocument) {
  const QDir home(TestEnvironment::home());
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{.texts = {{.text = QStringLiteral("Osmosis moves water across a membrane.")}}},
                  PdfFixtureWriter::Page{.texts = {{.text = QStringLiteral("Diffusion spreads solutes evenly.")}}}};
  writer.write(home.filePath("Cells.pdf"));
  // ASSERT_TRUE inside a lambda leaves the lambda, not the test. The file is flushed and closed
  // when the QFile goes out of scope, so it is complete before anything opens it.
  const auto writeText = [&](const char* name, const QByteArray& text) {
    QFile file(home.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  writeText("Notes.md", "# Cells\n\nOsmosis moves water.\n\n## Membranes\n\nThey let water through.\n");
  writeText("Page.html", "<html><body><h1>Cells</h1><p>Osmosis moves water.</p></body></html>");
  writeText("Plain.txt", "Osmosis moves water across a membrane.\n");
  writeText("Table.csv", "cell,size\nred,7\nplant,50\n");

  auto state = makeState();
  const DocumentRuntime runtime = state->documentRuntime();
  // Weak pointers, so that the test watches the drivers without keeping them alive itself.
  QList<std::weak_ptr<DocumentDriver>> drivers;
  for (const char* name : {"Cells.pdf", "Notes.md", "Page.html", "Plain.txt", "Table.csv"}) {
    // A new spy for each document, set up before the open, so the wait below ends on this
    // document's indexing and not on an earlier one's.
    QSignalSpy indexed(state->documents.get(), &DocumentStore::indexingFinished);
    runtime.openTarget(home.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(state->documents->driver()) << name;
    drivers << state->documents->driver();
    ASSERT_TRUE(waitUntil([&] { return !indexed.isEmpty(); })) << name;
  }
  // Twice the delay brings the warm-up on as well, so the work it starts has also had its chance
  // to hold a driver before the tabs close.
  clock.advance(AppState::warmUpDelayAfterFirstDocument * 2);
  ASSERT_TRUE(settleWork());
  // Closed from the first, so that both a tab in the background and the active one go.
  while (!state->documents->tabs().isEmpty()) {
    // Takes whichever tab is first at the moment. The loop ends because each close shortens the
    // list by one.
    state->documentController->closeTab(state->documents->tabs().first().id, runtime);
  }
  // A job still running may rightly hold its driver, so the pending work and then the proactive
  // analyses must finish before the weak pointers are judged.
  ASSERT_TRUE(settleWork());
  state->proactive->waitForAnalyses();
  for (qsizetype i = 0; i < drivers.size(); ++i) EXPECT_TRUE(drivers[i].expired()) << "document " << i;
  // The store's own pointer and search index must be empty too, or the last document would live on
  // through them.
  EXPECT_FALSE(state->documents->driver());
  EXPECT_TRUE(state->documents->searchIndex().isEmpty());
}

// The warm-up waits for the first document (a start with none stays lean) and runs once.
TEST_F(AppStateTest, TheFirstDocumentStartsTheBackgroundWarmUpOnce) {
  const QString path = QDir(TestEnvironment::home()).filePath("First.pdf");
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{}};
  writer.write(path);
  // Builds the driver directly, so that setDriver alone can be what sets off the warm-up, without
  // the rest of an open.
  const Result<DocumentDriverPtr> driver = DocumentController::buildLocalDriver(path, QStringLiteral("pdf"));
  ASSERT_TRUE(driver.has_value()) << driver.error().message.toStdString();

  int warmUps = 0;
  // The warm-up function is shared by all states. The one in place is kept here and put back at
  // the end, or later tests would call a lambda that refers to a dead counter.
  auto previous = AppState::replaceBackgroundWarmUp([&warmUps] { ++warmUps; });
  {
    auto state = makeState();
    ASSERT_TRUE(state->voice);
    EXPECT_EQ(state->voice->snapshot(), VoicePlaybackSnapshot{});
    EXPECT_EQ(warmUps, 0);
    // Setting no driver must not count as the first document, nor use up the single run.
    state->documents->setDriver(nullptr);
    EXPECT_EQ(warmUps, 0) << "no document yet";
    state->documents->setDriver(*driver);
    EXPECT_EQ(warmUps, 0) << "the first pages are drawn first";
    // Exactly the delay, so the warm-up is due at its end and not a moment later.
    clock.advance(AppState::warmUpDelayAfterFirstDocument);
    EXPECT_EQ(warmUps, 1);
    // Taking the document away and setting one again looks like a first document. The count must
    // stay at 1 even after the delay has passed once more.
    state->documents->setDriver(nullptr);
    state->documents->setDriver(*driver);
    clock.advance(AppState::warmUpDelayAfterFirstDocument);
    EXPECT_EQ(warmUps, 1);
  }
  AppState::replaceBackgroundWarmUp(std::move(previous));
  // Checked again after the state has gone, in case its destruction had set off another run.
  EXPECT_EQ(warmUps, 1);
}

// The local model service starts with the first sign of narration, not with the application, its
// first document or the warm-up after it: until then the client the application uses is asked
// nothing. The sign asks for a ping (which launches the service when none answers), once.
TEST_F(AppStateTest, TheModelServiceStartsWithTheFirstSignOfNarrationNotAtLaunch) {
  const QString path = QDir(TestEnvironment::home()).filePath("Spoken.pdf");
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{.texts = {{.text = QStringLiteral("A page with words to read aloud.")}}}};
  writer.write(path);
  const Result<DocumentDriverPtr> driver = DocumentController::buildLocalDriver(path, QStringLiteral("pdf"));
  ASSERT_TRUE(driver.has_value()) << driver.error().message.toStdString();

  using Operation = ModelServiceRequest::Operation;
  // Each case names one action that hints at narration. A cloud voice does not need the local
  // service, so its case expects no ping at all.
  const struct {
    const char* name;
    std::function<void(AppState&)> sign;
    bool cloudVoice = false;
  } cases[] = {
      {"narration of the page asked for", [](AppState& state) { state.generateCurrentPageVoice(); }},
      {"the player bar shown", [](AppState& state) { state.playCurrentPageVoice(); }},
      {"the study panel's Audio tab opened",
       [](AppState& state) { state.ui->toggleStudyPanelTab(SidePanelTab::audio); }},
      {"the narration controls hovered", [](AppState& state) { state.anticipateSpeech(); }},
      {"the Audio tab opened with a cloud voice",
       [](AppState& state) { state.ui->toggleStudyPanelTab(SidePanelTab::audio); }, true},
  };
  // The warm-up the application itself runs after the first document.
  AppState::BackgroundWarmUp testWarmUp = AppState::replaceBackgroundWarmUp({});
  // Each case gets its own client and state, since the service is asked once per state and a
  // shared one would hide the later signs.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Declared, like the client, outside the state's block, so both outlive the state that uses
    // them.
    QList<Operation> exchanges;
    TarnwickModelServiceClient::Options options;
    // No service to launch: a launch fails at once.
    options.applicationExecutable = QDir(TestEnvironment::home()).filePath("nowhere/tarnwick");
    options.log = [](const QString&) {};
    // Records an operation as its exchange starts, so a ping counts even though nothing answers
    // it.
    options.exchangeStarting = [&exchanges](Operation operation) { exchanges << operation; };
    TarnwickModelServiceClient client(options);
    // The client is a local of this loop, so the previous one must be put back before the round
    // ends; otherwise the shared pointer would refer to a dead object.
    TarnwickModelServiceClient* const previous = TarnwickModelServiceClient::replaceShared(&client);
    {
      auto state = makeState();
      if (test.cloudVoice) {
        // The provider and its key are set before the document and the sign, so the cloud voice is
        // already chosen when the state decides whether to ping.
        state->settings->setTtsProvider(QStringLiteral("elevenlabs"));
        state->settings->setElevenLabsKey(QStringLiteral("key"));
      }
      state->documents->setDriver(*driver);
      clock.advance(AppState::warmUpDelayAfterFirstDocument * 2);
      // Opening another tab of the study panel is no sign of narration. This shows that the Audio
      // tab counts, not the panel as such.
      state->ui->toggleStudyPanelTab(SidePanelTab::threads);
      EXPECT_TRUE(exchanges.isEmpty()) << "asked at launch, for the document or by its warm-up";

      // The ping must have started by the time the sign returns: nothing is waited for before the
      // check.
      test.sign(*state);
      EXPECT_EQ(exchanges, test.cloudVoice ? QList<Operation>{} : QList<Operation>{Operation::ping});
      test.sign(*state);  // for narration: stopped again
      // A further sign of another kind, which must not ask again either: the count stays at 1, or
      // at 0 for the cloud voice.
      state->anticipateSpeech();
      EXPECT_EQ(exchanges.size(), test.cloudVoice ? 0 : 1) << "prepared once";
    }
    TarnwickModelServiceClient::replaceShared(previous);
  }
  AppState::replaceBackgroundWarmUp(std::move(testWarmUp));
}

// The local model server is looked at a second after launch when the on-device model is the
// chosen provider, and as soon as it becomes the chosen one; with a cloud provider nothing goes to
// the server.
TEST_F(AppStateTest, TheLocalModelServerIsProbedOnlyWhileTheOnDeviceModelIsChosen) {
  using namespace std::chrono_literals;
  using State = LocalServerModel::Probe::State;
  FakeHttpServer server;
  ScopedEnvironment environment;
  // Points the model at the fake server, whose request count then shows exactly what was sent.
  environment.set("LOCAL_MODEL_URL", server.baseUrl().toString());
  // One shared object that outlives both states below, which is why a reference taken here serves
  // throughout.
  LocalServerModel& model = LocalServerModel::system();
  // Waits for a finished probe: not checking any more and with a state other than unknown. The
  // condition is tied to probeChanged.
  const auto probed = [&] {
    return waitUntil(&model, &LocalServerModel::probeChanged,
                     [&] { return !model.isChecking() && model.lastProbe().state != State::unknown; });
  };
  {
    auto state = makeState();
    // A minute is far past the one-second launch look, so silence here means it was skipped and
    // not merely late.
    clock.advance(1min);
    EXPECT_FALSE(model.isChecking());
    EXPECT_EQ(model.lastProbe().state, State::unknown);

    // The reply is queued before the provider changes, so it is ready when the request comes.
    server.enqueue("/v1/models", LocalModelServerReplies::modelList({"llama3.2:3b"}));
    state->settings->setModelProvider(QStringLiteral("local"));
    // A change of provider is not probed on the spot; the model first waits for the settings to
    // settle.
    clock.advance(LocalServerModel::settleDelay);
    ASSERT_TRUE(probed());
    EXPECT_EQ(model.probeText(), "Local server ready \u00B7 llama3.2:3b");
    EXPECT_EQ(server.requestCount(), 1) << "nothing at the launch with a cloud provider";
  }

  // This time the provider is chosen before the state is built, which tests the launch path
  // instead of the change of setting.
  environment.set("MODEL_PROVIDER", "local");
  server.enqueue("/v1/models", LocalModelServerReplies::modelList({"qwen2.5:3b"}));
  auto state = makeState();
  // 999 ms and then 1 ms make exactly the second after launch, so both too early and too late
  // would fail.
  clock.advance(999ms);
  EXPECT_FALSE(model.isChecking()) << "launch does not wait for it";
  clock.advance(1ms);
  ASSERT_TRUE(probed());
  EXPECT_EQ(model.probeText(), "Local server ready \u00B7 qwen2.5:3b");
}

// The test writes to the narrator's snapshot and never to the voice store, so the values seen
// there must have come through publishing.
TEST_F(AppStateTest, NarratorSnapshotsReachTheVoiceStore) {
  auto state = makeState();
  VoicePlaybackSnapshot& snapshot = state->voice->mutableSnapshot();
  snapshot.visible = true;
  snapshot.title = "Voice · p.3";
  snapshot.pageStart = 3;
  snapshot.pageEnd = 3;
  // Editing the snapshot is not enough by itself; this call sends it on.
  state->voice->publishSnapshot();
  EXPECT_TRUE(state->voiceStore->visible());
  EXPECT_EQ(state->voiceStore->title(), "Voice · p.3");
  EXPECT_EQ(state->voiceStore->loadedPageStart(), 3);

  // One call must undo both what is seen and what is loaded, so no old title bar or audio lingers
  // after a stop.
  state->voice->publishStopped();
  EXPECT_FALSE(state->voiceStore->visible());
  EXPECT_FALSE(state->voiceStore->hasLoadedAudio());
}

TEST_F(AppStateTest, VoiceRuntimeReachesTheStateUntilItIsGone) {
  ScopedEnvironment environment;
  // Keys set on the machine running the tests could otherwise stand in for those set below.
  environment.unset("GEMINI_API_KEY");
  environment.unset("ELEVENLABS_API_KEY");
  auto state = makeState();
  ASSERT_TRUE(state->voiceController);
  // The spaces are deliberate: the resolver must return "g-key" without them.
  state->settings->setGeminiKey(" g-key ");
  state->settings->setElevenLabsKey("e-key");
  const VoiceRuntime runtime = state->voiceRuntime();
  EXPECT_EQ(runtime.documents, state->documents.get());
  EXPECT_EQ(runtime.voiceStore, state->voiceStore.get());
  EXPECT_EQ(runtime.voice, state->voice.get());
  EXPECT_EQ(runtime.settings, state->settings.get());
  EXPECT_EQ(runtime.status, state->statusStore.get());
  EXPECT_EQ(runtime.ui, state->ui.get());
  EXPECT_EQ(runtime.database, &state->database());
  EXPECT_EQ(runtime.resolvedGoogleAPIKey(), "g-key");
  // The bundle was built before this change, so it must look the key up in the settings on each
  // call and not carry a copy.
  state->settings->setElevenLabsKey("newer-key");
  EXPECT_EQ(runtime.resolvedElevenLabsAPIKey(), "newer-key") << "read at the moment of the call";
  // The two arguments must arrive as message and detail of one event, not as two events or one
  // joined text.
  runtime.pushAgentStatus("Voice started · p.2", QString("detail"));
  ASSERT_TRUE(state->statusStore->latestEvent());
  EXPECT_EQ(state->statusStore->latestEvent()->message, "Voice started · p.2");
  EXPECT_EQ(state->statusStore->latestEvent()->detail, "detail");

  // One function under both names, and behind the bundle's callback.
  QSignalSpy pauses(state.get(), &AppState::audioInputsPausedForSpeech);
  // Three ways in, one signal each: a path that missed the shared function or ran it twice would
  // change the count of 3.
  state->prepareAudioOutput();
  state->pauseAudioInputsForSpeech();
  runtime.prepareAudioOutput();
  EXPECT_EQ(pauses.count(), 3);

  state.reset();
  EXPECT_FALSE(runtime.documents || runtime.voiceStore || runtime.voice || runtime.settings || runtime.status ||
               runtime.ui || runtime.database);
  // With no settings left to read, the resolvers answer an empty string, which callers can treat
  // as a missing key.
  EXPECT_EQ(runtime.resolvedGoogleAPIKey(), "");
  EXPECT_EQ(runtime.resolvedElevenLabsAPIKey(), "");
  // These calls have no result to check. The test is that they return, having found the state
  // gone.
  runtime.pushAgentStatus("Nobody hears this", std::nullopt);
  runtime.prepareAudioOutput();
  VoiceController().startPageGeneration(nullptr, 1, 1, "p.1", runtime);  // does nothing without its stores
}

// Each menu action is seen through the status it leaves. Playing works as a switch: the first call
// shows the player, the second stops it and hides it again.
TEST_F(AppStateTest, TheVoiceMenuActionsReachTheVoiceController) {
  auto state = makeState();
  // Continuous narration off, so no notice goes to the model service.
  state->settings->setNarrationContinuousDefault(false);
  state->playCurrentPageVoice();
  EXPECT_TRUE(state->voiceStore->visible());
  EXPECT_EQ(state->statusStore->current(), "Voice panel");
  state->playCurrentPageVoice();
  EXPECT_FALSE(state->voiceStore->visible());
  EXPECT_EQ(state->statusStore->current(), "Voice stopped");
  // With no document there is nothing to read aloud, and the user is told so.
  state->speakSelectionOrPage();
  EXPECT_EQ(state->statusStore->current(), "Open a document first");
}

TEST_F(AppStateTest, PageExportsReachTheOpenDocumentThroughTheState) {
  ScopedEnvironment environment;
  // The name of an exported slice carries the clock's time, so the zone is fixed to make
  // "20260101-090000" come out the same on any machine.
  environment.set(QStringLiteral("TZ"), QStringLiteral("UTC"));
  auto state = makeState();
  // With no document open, the export must end in a notice instead of an empty result.
  state->exportMarkdownArtifact(QStringLiteral("all"));
  EXPECT_EQ(state->statusStore->current(), "Open a document first");

  const QString path = QDir(TestEnvironment::home()).filePath("Three.pdf");
  PdfFixtureWriter writer;
  // A different word on each page, so the text of an export shows which pages went into it.
  for (const char* text : {"alpha", "beta", "gamma"}) {
    writer.pages.append(PdfFixtureWriter::Page{.texts = {{.text = QString::fromLatin1(text)}}});
  }
  writer.write(path);
  state->openTarget(path);
  ASSERT_NE(state->documents->driver(), nullptr);

  // No view shows the document here, so the current page is the first.
  state->exportMarkdownArtifact(QString());
  const QString markdown = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(markdown.contains(QLatin1String("\n## Page 1\n\nalpha\n"))) << markdown.toStdString();
  EXPECT_FALSE(markdown.contains(QLatin1String("beta")));

  // The range appears in the file name as "_p2-3_", and both ends are included, so the new file
  // has 2 pages.
  state->exportPDFSliceArtifact(QStringLiteral("2-3"));
  const std::optional<StatusEvent> latest = state->statusStore->latestEvent();
  // Both the event and its detail are optional and are checked before the lines below read them.
  ASSERT_TRUE(latest && latest->detail);
  EXPECT_TRUE(latest->detail->endsWith(QLatin1String("_p2-3_20260101-090000.pdf"))) << latest->detail->toStdString();
  // The detail is the path of the written file, which is opened again to show that it is a
  // readable PDF and not just a name.
  EXPECT_EQ(PdfDocument::open(*latest->detail).value().pageCount(), 2);
}

// Each callback is tried twice, first with the state alive and then without it, so that the
// fallbacks are told apart from ordinary answers.
TEST_F(AppStateTest, TheAssistantsBundlesAnswerTheirFallbacksOnceTheStateIsGone) {
  auto state = makeState();
  const AgentRuntime runtime = state->agentRuntime();
  const AgentVoiceInputRuntime voiceInput = state->agentVoiceInputRuntime();
  // Copied out of the client so that it can still be called after the client has gone with the
  // state.
  const AgentClient::ThreadToolExecutor executor = state->agentClient->threadToolExecutor();
  ASSERT_TRUE(executor) << "thread replies are offered the document tools";
  EXPECT_EQ(QCoro::waitFor(executor("find_pages", {{"query", "cells"}})), "No document open.");
  // A thread reply is offered fewer tools: this one is refused by name, a different answer from
  // that of a known tool with no document to search.
  EXPECT_EQ(QCoro::waitFor(executor("create_quiz", {})), "Unknown tool 'create_quiz'.");
  EXPECT_TRUE(runtime.callGetReadingProgress().contains("\"documentTitle\":\"Untitled\""));
  EXPECT_TRUE(voiceInput.canStartAudioInput());

  state.reset();
  EXPECT_EQ(runtime.callGetReadingProgress(), appStateUnavailableJson());
  EXPECT_EQ(runtime.callGetPagesSinceLastAgentCall(), appStateUnavailableJson());
  EXPECT_EQ(runtime.callRunQuizCommand("--pages 1"), AgentQuizOutcome{});
  EXPECT_FALSE(voiceInput.canStartAudioInput());
  EXPECT_EQ(voiceInput.activeSTTConsumer(), std::nullopt);
  // The executor must notice for itself that the state is gone and answer with a text, since its
  // caller is waiting for one.
  EXPECT_EQ(QCoro::waitFor(executor("find_pages", {{"query", "cells"}})), toolUnavailableText());
}

// The order matters to whoever listens for the signal: by then the microphone must already be
// released, or speech could start while something is still recording.
TEST_F(AppStateTest, PreparingAudioOutputStopsPushToTalkAndTheLiveQuizBeforeItSaysSo) {
  auto state = makeState();
  state->agent->setVoiceModeEnabled(true);
  state->agent->setVoiceListening(true);
  state->quiz->setLiveListening(true);
  state->setActiveSTTConsumer(ActiveSTTConsumer::agent);
  // Both values start as the opposite of what is expected, so the test also fails if the signal
  // never comes.
  bool listeningAtSignal = true;
  std::optional<ActiveSTTConsumer> ownerAtSignal = ActiveSTTConsumer::quiz;
  // Sender and receiver live in the same thread, so the lambda runs inside the emission and sees
  // the state as it is at that moment.
  QObject::connect(state.get(), &AppState::audioInputsPausedForSpeech, state.get(), [&] {
    listeningAtSignal = state->agent->voiceListening() || state->quiz->liveListening();
    ownerAtSignal = state->activeSTTConsumer();
  });
  state->agentRuntime().callPrepareAudioOutput();
  EXPECT_FALSE(listeningAtSignal);
  EXPECT_EQ(ownerAtSignal, std::nullopt);
  EXPECT_EQ(state->agent->voiceStatus(), "Paused while Tarnwick speaks");
  // Paused, not switched off: voice mode stays on, so listening can be taken up again after the
  // speech.
  EXPECT_TRUE(state->agent->voiceModeEnabled());
}

// Resuming is a repeated look: while narration is generating or playing it looks again later, once
// quiet it starts listening, and if voice mode is off it gives up.
TEST_F(AppStateTest, PushToTalkResumesOnlyOnceNarrationIsQuietLookingEveryFewTenthsOfASecond) {
  auto state = makeState();
  state->settings->setQuizVoiceInputEnabled(true);
  state->voiceStore->setGenerating(true);
  // A direct start does not wait: it is refused at once while narration generates, and the status
  // says why.
  state->agentVoiceInputController->startListening(state->agentVoiceInputRuntime());
  EXPECT_EQ(state->statusStore->current(), "Microphone paused while speaking") << "no start while narration generates";

  state->agent->setVoiceModeEnabled(true);
  const AgentRuntime runtime = state->agentRuntime();
  runtime.callResumeAgentVoiceInput();
  // Several looks in a row must change nothing. Each round moves the clock past one look and then
  // lets the event loop deliver what that released.
  for (int look = 0; look < 3; ++look) {
    advance(0.45);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(state->statusStore->current(), "Microphone paused while speaking") << "still generating";
  state->voiceStore->setGenerating(false);
  advance(0.45);
  QCoreApplication::processEvents();
  // The default way of hearing is the live session, whose recogniser is off in this build.
  EXPECT_EQ(state->statusStore->current(), "Agent mic unavailable") << "listening was started";

  // Voice mode turned off while looking: the next look is the last.
  state->voiceStore->setPlaying(true);
  runtime.callResumeAgentVoiceInput();
  state->agent->setVoiceModeEnabled(false);
  // Lets one look run while voice mode is off; that look must end the series.
  advance(0.45);
  QCoreApplication::processEvents();
  // A known text, which any later attempt to listen would replace.
  state->statusStore->setCurrent("Ready");
  // Makes all the conditions for listening true again. Had a look survived, the next two seconds
  // would start the microphone and change the status.
  state->agent->setVoiceModeEnabled(true);
  state->voiceStore->setPlaying(false);
  advance(2);
  QCoreApplication::processEvents();
  EXPECT_EQ(state->statusStore->current(), "Ready") << "no look was left waiting";

  // A pending reply: nothing at all.
  state->agent->setThinking(true);
  runtime.callResumeAgentVoiceInput();
  advance(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(state->statusStore->current(), "Ready");
}

// Each call must move the last checkpoint to the baseline before taking a new one. In the other
// order the baseline would equal the new checkpoint and show no reading between the calls.
TEST_F(AppStateTest, TwoCallsLeaveTheFirstCheckpointAsTheBaseline) {
  auto state = makeState();
  const AgentRuntime runtime = state->agentRuntime();
  runtime.callPrepareReadingCheckpointForAgentCall();
  const QDateTime first = state->lastAgentReadingCheckpoint()->capturedAt;
  // Sets the two captures three seconds apart, so they can be told from each other below.
  advance(3);
  runtime.callPrepareReadingCheckpointForAgentCall();
  ASSERT_TRUE(state->activeAgentPreviousReadingCheckpoint());
  EXPECT_EQ(state->activeAgentPreviousReadingCheckpoint()->capturedAt, first);
  EXPECT_EQ(state->lastAgentReadingCheckpoint()->capturedAt, first.addSecs(3));
}
