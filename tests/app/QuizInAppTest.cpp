/*
 * Checks how quizzes are wired into the application state: the runtime bundle given to quiz code,
 * the quiz fields kept per tab, the saved session ids and the assistant's quiz commands. Each test
 * builds a real AppState on the manual clock and works through its stores, so a change made
 * through a bundle can be read back from the state. Opening documents and switching tabs start
 * background loads, which are drained before results are read. Two tests destroy the state early
 * and go on using bundles and commands made from it, which must then do nothing.
 */
#include "ai/AgentClient.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentRuntime.h"
#include "assistant/LiveVoiceSessionController.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "narration/VoiceStore.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressController.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/TextPagesDriver.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// Holds the state under test and the helpers for documents. The state is not built in a SetUp, so
// a test can arrange its environment first.
class QuizInAppTest : public ManualClockTest {
 protected:
  // The order matters. Loads are drained while the state they report to still exists, the state
  // goes before the base fixture whose clock it was built on, and the shared heatmap store, which
  // outlives the state, is waited for once more in case destruction queued work. The pointer is
  // null here if a test stopped before building a state.
  void TearDown() override {
    if (state) drain();
    state.reset();
    HeatmapStore::shared().executor().waitForDone();
    ManualClockTest::TearDown();
  }

  // Writes a document of two empty pages into the test home; the name is the only thing that tells
  // two such documents apart.
  QString writePdf(const QString& name) {
    PdfFixtureWriter writer;
    writer.pages = {PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}};
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    writer.write(path);
    return path;
  }
  // Opens a document and lets the loads its opening starts finish.
  void open(const QString& path) {
    state->openTarget(path);
    // Opening must have produced a driver by the time openTarget returns. A failure here leaves
    // only this helper, not the calling test.
    ASSERT_TRUE(state->documents->driver());
    drain();
  }
  void drain() {
    // Finished background work can post events, and handling those can start new work, so a single
    // pass could stop halfway. Three rounds let such a chain run on.
    for (int round = 0; round < 3; ++round) {
      HeatmapStore::shared().executor().waitForDone();
      state->progressController->waitForCommentFiles();
      QCoreApplication::processEvents();
    }
  }

  std::unique_ptr<AppState> state;
};

TEST_F(QuizInAppTest, QuizBundlesShareTheStoresAndAnswerNothingOnceTheStateIsGone) {
  ScopedEnvironment environment;
  // Removes the key from the environment before the state is built, so the key resolved below can
  // only be the one from the settings.
  environment.unset("GEMINI_API_KEY");
  state = std::make_unique<AppState>(clock);
  // The spaces around the key are deliberate: the bundle is expected to return it trimmed.
  state->settings->setGeminiKey(" g-key ");
  QuizRuntime first = state->quizRuntime();
  const QuizRuntime second = state->quizRuntime();
  EXPECT_EQ(first.documents, state->documents.get());
  EXPECT_EQ(first.quiz, state->quiz.get());
  EXPECT_EQ(first.ui, state->ui.get());
  EXPECT_EQ(first.progress, state->progress.get());
  EXPECT_EQ(first.status, state->statusStore.get());
  EXPECT_EQ(first.settings, state->settings.get());
  EXPECT_EQ(first.agentClient, state->agentClient.get());
  EXPECT_EQ(first.liveMode, state->liveMode.get());
  EXPECT_EQ(first.workspace, state->workspaceStore.get());
  EXPECT_EQ(first.liveVoiceSession, state->liveVoiceSessionController.get());
  EXPECT_EQ(first.database, &state->database());
  first.quiz->setTitle("Fact Check · p.2");
  EXPECT_EQ(second.quiz->title(), "Fact Check · p.2") << "one store behind both bundles";

  EXPECT_EQ(first.resolvedGoogleAPIKey(), "g-key");
  first.pushAgentStatus("Quiz ready", QString("4 questions"));
  ASSERT_TRUE(state->statusStore->latestEvent());
  EXPECT_EQ(state->statusStore->latestEvent()->detail, "4 questions");
  EXPECT_TRUE(first.canStartAudioInput());

  // The spy is attached before the claim, so the count of 1 covers the whole claim and shows that
  // ownership is announced once.
  QSignalSpy owners(state.get(), &AppState::activeSTTConsumerChanged);
  const LiveVoiceSessionRuntime session = first.liveVoiceSessionRuntime();
  EXPECT_EQ(session.status, state->statusStore.get());
  // Claims through the session bundle, yet the owner is then read from both the state and the
  // bundle, which shows that the bundle writes through and keeps no copy of its own.
  ASSERT_TRUE(state->liveVoiceSessionController->claim(ActiveSTTConsumer::quiz, session));
  EXPECT_EQ(state->activeSTTConsumer(), ActiveSTTConsumer::quiz);
  EXPECT_EQ(session.activeSTTConsumer(), ActiveSTTConsumer::quiz);
  EXPECT_EQ(owners.count(), 1);

  // The bundles do not own the stores. Once the state is gone their pointers read as null, and
  // each call below has to give an empty answer or do nothing.
  state.reset();
  EXPECT_FALSE(first.documents || first.quiz || first.ui || first.progress || first.status || first.settings ||
               first.agentClient || first.liveMode || first.workspace || first.liveVoiceSession || first.database);
  EXPECT_FALSE(first.canStartAudioInput());
  // No value is checked for calls like this one; the test is that they return without touching the
  // destroyed state.
  first.prepareAudioOutput();
  first.pushAgentStatus("Nobody hears this", std::nullopt);
  EXPECT_EQ(first.resolvedGoogleAPIKey(), "");
  EXPECT_TRUE(first.quizHistoryForCurrentDocument(12).isEmpty());
  EXPECT_EQ(first.liveVoiceSessionRuntime().activeSTTConsumer(), std::nullopt);
  // This bundle was made while the state lived and had quiz as its owner, so it also shows that no
  // earlier answer is remembered.
  EXPECT_EQ(session.activeSTTConsumer(), std::nullopt);
  session.setActiveSTTConsumer(ActiveSTTConsumer::agent);  // reaches nothing
  first.viewport.goToPage(3);                               // reaches nothing
}

TEST_F(QuizInAppTest, NoMicrophoneStartsWhileAudioIsPreparedOrPlaying) {
  state = std::make_unique<AppState>(clock);
  const QuizRuntime runtime = state->quizRuntime();
  struct Case {
    const char* name;
    // Lambdas without captures convert to a plain function pointer, so a case can reach the state
    // only through its parameter.
    void (*set)(AppState&, bool);
  };
  const Case cases[] = {
      {"narration loading", [](AppState& s, bool on) { s.voiceStore->setLoading(on); }},
      {"narration generating, not yet playing", [](AppState& s, bool on) { s.voiceStore->setGenerating(on); }},
      {"narration playing", [](AppState& s, bool on) { s.voiceStore->setPlaying(on); }},
      {"question audio playing", [](AppState& s, bool on) { s.quiz->setLiveAudioPlaying(on); }},
  };
  for (const Case& c : cases) {
    c.set(*state, true);
    EXPECT_FALSE(state->canStartAudioInput()) << c.name;
    EXPECT_FALSE(runtime.canStartAudioInput()) << c.name;
    // Switching the flag off again keeps the cases independent, and the check after it shows that
    // this flag alone was what blocked the microphone.
    c.set(*state, false);
    EXPECT_TRUE(runtime.canStartAudioInput()) << c.name;
  }
}

TEST_F(QuizInAppTest, PreparingAudioOutputLeavesNoSpeechInputOwnerBeforeItAnnouncesThePause) {
  state = std::make_unique<AppState>(clock);
  const QuizRuntime runtime = state->quizRuntime();
  QList<std::optional<ActiveSTTConsumer>> ownersAtPause;
  // The owner is recorded inside the signal handler. Reading it after the call would not show
  // whether it was cleared before or after the announcement.
  QObject::connect(state.get(), &AppState::audioInputsPausedForSpeech,
                   [&] { ownersAtPause << state->activeSTTConsumer(); });
  for (ActiveSTTConsumer consumer : {ActiveSTTConsumer::agent, ActiveSTTConsumer::quiz}) {
    state->setActiveSTTConsumer(consumer);
    runtime.prepareAudioOutput();
  }
  // By now no owner is left, and the pause is still announced, which gives the third entry in the
  // list.
  state->prepareAudioOutput();
  EXPECT_EQ(ownersAtPause, (QList<std::optional<ActiveSTTConsumer>>{std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(QuizInAppTest, TheDocumentsHistoryIsPickedFromTheNewestSessionsOfAllDocuments) {
  state = std::make_unique<AppState>(clock);
  open(writePdf("Alpha.pdf"));
  const QString alpha = state->documents->currentDocumentId();
  const QuizRuntime runtime = state->quizRuntime();
  EXPECT_TRUE(runtime.quizHistoryForCurrentDocument(12).isEmpty());
  // Created oldest first: A2, B1, A1, so newest first they read A1, B1, A2.
  for (const auto& [docId, title] :
       {std::pair{alpha, "A2"}, std::pair{QString("beta"), "B1"}, std::pair{alpha, "A1"}}) {
    // The document id "beta" needs no open document; the sessions are written straight into the
    // database.
    ASSERT_TRUE(state->database().createQuizSession(docId, "Book", title, 1, 2, {}));
    // Gives each session its own time, without which newest first would have no clear order.
    advance(1);
  }
  auto titles = [&](int limit) {
    QStringList shown;
    for (const PersistedQuizSession& session : runtime.quizHistoryForCurrentDocument(limit)) shown << session.quizTitle;
    return shown;
  };
  // Limit 2 reads A1 and B1 and then drops B1, as it belongs to another document. Limit 3 also
  // reaches A2. Limit 0 is raised to 1 and reads A1 alone.
  EXPECT_EQ(titles(2), QStringList{"A1"}) << "the limit applies before the document is picked out";
  EXPECT_EQ(titles(3), (QStringList{"A1", "A2"}));
  EXPECT_EQ(titles(0), QStringList{"A1"}) << "a limit below 1 reads one session";
}

TEST_F(QuizInAppTest, AQuizStaysWithItsTabAndItsSessionIsSavedAtQuit) {
  state = std::make_unique<AppState>(clock);
  open(writePdf("Alpha.pdf"));
  // Kept now because opening the second document makes another tab active, and the switch back
  // needs this id.
  const QUuid alphaTab = *state->documents->activeTabId();
  QuizStore& quiz = *state->quiz;
  QuizQuestionState question;
  question.id = "Q1";
  question.prompt = "What produces ATP?";
  question.options = {"Mitochondria", "Ribosomes", "Nucleus", "Golgi"};
  question.selectedIndex = 0;
  // Filled by position, so the values depend on the order of the members in TabQuizFields. The
  // last one marks deeper questions as loading.
  const TabQuizFields alphaQuiz{
      "Fact Check · p.1-2", "p.1-2", {question, question}, 1, "Correct.", "Energy.", true, QString("S-ALPHA"),
      "Quick quiz ready.",  true};
  // Deeper questions still on their way belong to the quiz swapped out and are dropped when they
  // come, so the quiz swapped in is never left loading.
  TabQuizFields shownAlpha = alphaQuiz;
  shownAlpha.loadingDeeperQuestions = false;
  state->studyStores()->setQuizFields(alphaQuiz);
  ASSERT_EQ(state->studyStores()->quizFields(), shownAlpha);
  // Set to show the boundary: the tab switch below replaces the tab's fields but leaves this
  // status as it is.
  quiz.setLiveVoiceStatus("Answered.");  // the store's own, not the tab's

  open(writePdf("Beta.pdf"));
  EXPECT_EQ(state->studyStores()->quizFields(), TabQuizFields{}) << "a new tab shows no quiz";
  EXPECT_EQ(quiz.title(), "Quiz");
  EXPECT_EQ(quiz.sessionStartedAt(), std::nullopt);
  EXPECT_EQ(quiz.liveVoiceStatus(), "Answered.");

  // Moves the clock on, so the start time checked below can only match if it was stamped when the
  // tab was restored, not when the quiz was first set.
  advance(30);
  state->documentController->switchToTab(alphaTab, state->documentRuntime());
  drain();
  EXPECT_EQ(state->studyStores()->quizFields(), shownAlpha) << "all ten fields came back";
  EXPECT_EQ(quiz.sessionStartedAt(), clock.wallNow()) << "the restored session id was stamped";

  // Quitting writes the tabs to the database, and the test decodes that stored value instead of
  // asking the live stores.
  state->handleWillTerminate();
  const std::optional<QList<PersistedWorkspaceTab>> saved = WorkspaceCoordinator::decodePersistedTabs(
      state->database().appStateValue(WorkspaceCoordinator::tabsKey).value_or(QString()));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 2);
  // The tabs are saved in the order they were opened, Alpha then Beta, and a tab without a quiz
  // has no session id.
  EXPECT_EQ((*saved)[0].quizSessionId, "S-ALPHA");
  EXPECT_EQ((*saved)[1].quizSessionId, std::nullopt);

  // The session of the shown tab is saved even when no tab switch copied it.
  quiz.setSessionId("S-ALPHA-2");
  state->handleWillTerminate();
  const std::optional<QList<PersistedWorkspaceTab>> again = WorkspaceCoordinator::decodePersistedTabs(
      state->database().appStateValue(WorkspaceCoordinator::tabsKey).value_or(QString()));
  ASSERT_TRUE(again && again->size() == 2);
  EXPECT_EQ((*again)[0].quizSessionId, "S-ALPHA-2");

  // A quiz whose deeper questions are still on their way comes back showing them load.
  TabQuizFields stillLoading = alphaQuiz;
  // The loading flag survives only together with a generation. The quiz above set the flag without
  // one and was shown as not loading; with 41 set, the flag is kept.
  stillLoading.deeperQuestionsGeneration = 41;
  state->studyStores()->setQuizFields(stillLoading);
  EXPECT_TRUE(quiz.loadingDeeperQuestions());
  EXPECT_EQ(state->studyStores()->quizFields(), stillLoading);
}

TEST_F(QuizInAppTest, TheAssistantsQuizCommandsRunWithAFreshBundleAndSayWhetherAQuizStarted) {
  state = std::make_unique<AppState>(clock);
  // The commands are taken once, before a document is there. That the same object works later
  // shows it looks up the state at each call.
  const AgentQuizCommands commands = state->agentQuizCommands();
  EXPECT_EQ(commands.runQuizCommand("--pages 1"), (AgentQuizOutcome{false, "Open a document first"}));

  // Supplies one page of plain text directly as the current document, so the fast quiz has
  // sentences to build questions from and no file has to be opened.
  state->documents->setDriver(std::make_shared<TextPagesDriver>(
      QStringList{"Enzymes accelerate chemical reactions by lowering their activation energy considerably. "
                  "Substrates bind the active site of an enzyme with remarkable molecular specificity. "
                  "Temperature changes alter enzyme activity because proteins denature when heated. "
                  "Inhibitors compete with substrates for the active site and slow every reaction down."},
      "Enzymes", "pdf"));
  const AgentQuizOutcome fast = commands.runFastQuizCommand("--count 2 --pages 1");
  EXPECT_TRUE(fast.started) << fast.message.toStdString();
  // The assistant's answer and the status line must carry the same message.
  EXPECT_EQ(fast.message, state->statusStore->current());
  EXPECT_FALSE(state->quiz->questions().isEmpty());

  // The commands outlive the state here, as the bundles did in the first test, and answer with a
  // default outcome.
  state.reset();
  EXPECT_EQ(commands.runFastQuizCommand("--count 2"), AgentQuizOutcome{}) << "nothing once the state is gone";
}
