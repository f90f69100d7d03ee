/*
 * Runs the window with the real application state and checks the study panel in its side column:
 * the tabs, the quiz's way into the modal and back, the notice about a missing key, the recording
 * pill and the quiz figures. The tests click widgets or act on the stores and controllers, then
 * call settle so that the views catch up before anything is read. The panel leaves the side column
 * when it is hidden or the quiz moves to the modal, so it is looked up again after such steps.
 * Quizzes are started by command or from scripted questions, whose right answers are known
 * beforehand.
 */
#include "CellsPdf.h"
#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/views/RootViewSlots.h"
#include "app/views/Theme.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/ProviderNeedNotice.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "assistant/views/panel/AgentPanelView.h"
#include "assistant/views/panel/QuizPanelCard.h"
#include "assistant/views/panel/QuizPanelSection.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressController.h"
#include "progress/views/ProgressHeatmapView.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/views/QuizView.h"
#include "settings_ui/views/SettingsView.h"
#include "shell/views/ActivityBarView.h"
#include "shell/views/LiveRecordingIndicator.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace study_panel_in_window {

// The texts the widget and its children show.
QStringList shownTexts(const QWidget* widget) {
  QStringList texts;
  for (const QLabel* label : widget->findChildren<QLabel*>()) {
    // isVisibleTo asks whether the label would show if the widget itself were shown. Labels on
    // hidden parts are left out, while the state of the window above the widget does not matter.
    if (label->isVisibleTo(widget)) texts << label->text();
  }
  return texts;
}

// The study panel as the application shows it: the root view over a PDF view of the open
// document, with the views registerRootViews makes and the real application state.
class StudyPanelInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.documentArea = WindowParts::DocumentArea::pdfView, .environment = {{"TARNWICK_REDUCE_MOTION", "1"}}};
  }
  void open(const QString& path) {
    InWindowTest::open(path);
    settle();
  }
  void settle() {
    // Handling one event can post others, hence several turns. processEvents leaves deferred
    // deletions pending, so they are sent by hand; otherwise widgets already given up would still
    // be found as children.
    for (int turn = 0; turn < 3; ++turn) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  void clickActivity(ActivityBar::Item item) {
    QTest::mouseClick(root->activityBar()->button(item), Qt::LeftButton);
    settle();
  }
  // Null when the side column is empty or holds another kind of widget, which is how the tests see
  // that the panel is gone.
  AgentPanelView* panel() const { return qobject_cast<AgentPanelView*>(root->sideColumn()); }
  static QString writeFixture() { return writeCellsPdf(4); }
  // A quiz made on the device over the pages, its questions settled.
  void startLocalQuiz(const QString& pages) {
    const QuizController::CommandResult result =
        state->quizController->runQuizCommand("--pages " + pages + " --generator local", state->quizRuntime());
    ASSERT_TRUE(result.started) << result.message.toStdString();
    // The command returns while questions may still be on their way, so the helper waits until
    // loading has ended before it looks at them.
    ASSERT_TRUE(waitUntil([&] { return !state->quiz->loadingDeeperQuestions(); }));
    ASSERT_FALSE(state->quiz->questions().isEmpty());
    settle();
  }
};

TEST_F(StudyPanelInWindowTest, TheActivityBarsStudyItemsShowTheirTabsInOnePanel) {
  open(writeFixture());
  clickActivity(ActivityBar::Item::quiz);
  // Kept for comparison after each click: the same pointer shows that one panel serves all the
  // tabs.
  AgentPanelView* shown = panel();
  ASSERT_TRUE(shown) << "the study panel stands in the side column";
  EXPECT_TRUE(shownTexts(shown).contains("No active quiz."));
  EXPECT_FALSE(shownTexts(root).contains("This part of Tarnwick is not available yet."));
  const struct {
    ActivityBar::Item item;
    const char* text;
  } tabs[] = {{ActivityBar::Item::audio, "Audio"},
              {ActivityBar::Item::threads, "Threads"},
              {ActivityBar::Item::progress, "Progress"}};
  for (const auto& tab : tabs) {
    clickActivity(tab.item);
    EXPECT_EQ(panel(), shown) << "the panel follows the tab and is not made again";
    EXPECT_TRUE(shownTexts(shown).contains(tab.text)) << tab.text;
  }
}

TEST_F(StudyPanelInWindowTest, AStartedQuizOpensTheQuizTabWhoseExpandControlGoesToTheModalAndBack) {
  open(writeFixture());
  // Starts from another tab, so that the quiz tab seen below can only come from starting the quiz.
  state->ui->setSidePanelTab(SidePanelTab::threads);
  startLocalQuiz("1-2");
  ASSERT_TRUE(panel());
  EXPECT_EQ(panel()->shownTab(), SidePanelTab::quiz);
  QuizPanelSection* section = panel()->findChild<QuizPanelSection*>();
  ASSERT_TRUE(section && section->questionCard());
  QTest::mouseClick(section->expandButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(panel()) << "the quiz moved into the modal";
  auto* modal = qobject_cast<QuizView*>(root->documentArea()->modal());
  ASSERT_TRUE(modal);
  state->ui->setActiveModal(std::nullopt);
  settle();
  // From here the panel and its section are looked up anew, because the pointers taken before the
  // quiz moved may belong to deleted widgets.
  ASSERT_TRUE(panel()) << "closing the modal brings the panel back";
  EXPECT_EQ(panel()->shownTab(), SidePanelTab::quiz);
  EXPECT_TRUE(panel()->findChild<QuizPanelSection*>()->questionCard());
}

// A quiz that wanted deeper questions but has no key for them says which key, under its card, with
// the way to that key's card in Settings; a quiz made on the device says nothing of keys.
TEST_F(StudyPanelInWindowTest, AKeylessQuizSaysWhichKeyItsDeeperQuestionsNeed) {
  // Comes before open, so that the key is already absent when the document is opened and the quiz
  // started.
  environment.unset(QStringLiteral("GEMINI_API_KEY"));
  open(writeFixture());
  // The pass that wants deeper questions runs first, so the local pass also shows that the notice
  // does not linger from the quiz before.
  for (const bool local : {false, true}) {
    SCOPED_TRACE(local);
    const QuizController::CommandResult result = state->quizController->runQuizCommand(
        local ? QStringLiteral("--pages 1-2 --generator local") : QStringLiteral("--pages 1-2"), state->quizRuntime());
    ASSERT_TRUE(result.started) << result.message.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !state->quiz->loadingDeeperQuestions(); }));
    settle();
    ASSERT_TRUE(panel());
    auto* notice = panel()->findChild<ProviderNeedNotice*>();
    if (local) {
      // No notice at all and a hidden one both count as not shown.
      EXPECT_FALSE(notice && notice->isVisible());
      continue;
    }
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "Deeper questions need a Gemini API key");
    QTest::mouseClick(notice->settingsButton(), Qt::LeftButton);
    settle();
    auto* settings = qobject_cast<SettingsView*>(root->documentArea()->modal());
    ASSERT_TRUE(settings) << "Settings open over the window";
    EXPECT_EQ(settings->selectedTab(), SettingsView::SettingsTab::agent);
    // Closes Settings, so that the next pass starts without a modal over the window.
    state->ui->setActiveModal(std::nullopt);
    settle();
  }
}

TEST_F(StudyPanelInWindowTest, ARecordingShowsItsPillOnlyWhileThePanelIsHidden) {
  open(writeFixture());
  clickActivity(ActivityBar::Item::audio);
  // The phase is set straight on the store, so the test needs no real recording.
  state->liveMode->setPhase(LiveModeStore::Phase::recording);
  settle();
  // The pill is looked up at each call, and a missing one counts as hidden, so the check holds
  // whether the window removes the pill or only hides it.
  const auto pillShown = [this] {
    auto* pill = root->findChild<LiveRecordingIndicator*>();
    return pill && pill->isVisibleTo(root);
  };
  EXPECT_FALSE(pillShown());
  EXPECT_TRUE(state->liveMode->visible()) << "the audio tab shows the session";
  state->ui->setShowAgentPanel(false);
  settle();
  // The session's visible flag follows what is on screen: it was true on the audio tab and turns
  // false once the panel is hidden, just when the pill has to appear.
  EXPECT_FALSE(state->liveMode->visible());
  EXPECT_TRUE(pillShown()) << "nothing else shows that it records";
  QTest::mouseClick(root->findChild<LiveRecordingIndicator*>(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(panel());
  EXPECT_EQ(panel()->shownTab(), SidePanelTab::audio);
  EXPECT_FALSE(pillShown());
  state->ui->setSidePanelTab(SidePanelTab::quiz);
  settle();
  EXPECT_TRUE(pillShown()) << "another tab hides the live panel too";
  // Leaves the store idle again before the fixture is torn down.
  state->liveMode->setPhase(LiveModeStore::Phase::idle);
}

// On the manual: each of the four tabs beside it, the quiz answered wrongly on its tab. With
// TARNWICK_GALLERY_SCREENSHOT naming "x.png", the window is saved as "x-quiz.png", "x-audio.png",
// "x-threads.png" and "x-progress.png".
TEST_F(StudyPanelInWindowTest, TheFourTabsBesideTheManual) {
  const QString manual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFile::exists(manual)) GTEST_SKIP() << "octave.pdf is missing: install the Debian package octave-doc";
  window->resize(1300, 860);
  open(manual);
  state->goToPage(23);
  startLocalQuiz("23-24");
  QuizPanelSection* section = panel()->findChild<QuizPanelSection*>();
  ASSERT_TRUE(section && section->questionCard());
  // Picks the option after the right one and wraps at the end: with four options and the right one
  // at index 3, (3 + 1) % 4 gives 0. The answer is wrong as long as the question has at least two
  // options.
  const int wrong =
      (state->quiz->currentQuestion()->correctIndex + 1) % int(state->quiz->currentQuestion()->options.size());
  QTest::mouseClick(section->questionCard()->optionButtons().at(wrong), Qt::LeftButton);
  settle();
  ASSERT_TRUE(state->quiz->currentQuestion()->isAnswered());
  ASSERT_TRUE(section->questionCard()->feedbackLine());
  EXPECT_EQ(section->questionCard()->feedbackLine()->text(), "Incorrect.");

  QTest::mouseClick(section->questionCard()->toolButton(QuizPanelCard::Tool::hint), Qt::LeftButton);
  settle();
  ASSERT_TRUE(section->questionCard()->hintLine());

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  const auto save = [&](const char* tab) {
    // Without the variable this returns at once, so an ordinary run neither changes the theme nor
    // waits.
    if (screenshot.isEmpty()) return;
    Theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()), Appearance::dark);
    QTest::qWait(800);  // lets the page and the panel's fade finish; only for the picture
    QString path = screenshot;
    // For "x.png" the last dot is at index 1, and inserting "-quiz" there gives "x-quiz.png". The
    // name must contain a dot for this.
    path.insert(path.lastIndexOf(u'.'), QLatin1Char('-') + QLatin1String(tab));
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(path)) << path.toStdString();
    std::printf("wrote %s\n", qPrintable(path));
  };
  save("quiz");
  const struct {
    ActivityBar::Item item;
    const char* name;
    const char* text;
  } tabs[] = {{ActivityBar::Item::audio, "audio", "Audio"},
              {ActivityBar::Item::threads, "threads", "Threads"},
              {ActivityBar::Item::progress, "progress", "Progress"}};
  for (const auto& tab : tabs) {
    clickActivity(tab.item);
    ASSERT_TRUE(panel());
    EXPECT_TRUE(shownTexts(panel()).contains(tab.text));
    save(tab.name);
  }
}

// Three scripted questions answered through the controller, two of them right: every figure the
// panel shows follows the answers, the stored session, the header's page and the progress tab.
TEST_F(StudyPanelInWindowTest, AScriptedQuizIsCountedOnEveryFigureThePanelShows) {
  open(writeFixture());
  // Moves off the first page, so that a header that merely falls back to p.1 would fail the check
  // below.
  state->goToPage(3);
  settle();
  state->refreshViewportStatus();
  clickActivity(ActivityBar::Item::quiz);
  // Looked up at each use, since starting and leaving a quiz can replace the widgets. The panel
  // must be in the side column when this is called.
  const auto section = [&] { return panel()->findChild<QuizPanelSection*>(); };
  ASSERT_TRUE(section() && section()->rangeLabel());
  EXPECT_EQ(section()->rangeLabel()->text(), "p.3") << "the header names the reader's page, not p.1";

  QList<QuizQuestionState> questions;
  // Question i has option i as its right answer, so the answers 0, 0 and 2 given below are right,
  // wrong and right. pageIndex counts from zero: 2 is the page shown as p.3.
  for (int i = 0; i < 3; ++i) {
    QuizQuestionState question;
    question.id = QString("scripted-%1").arg(i);
    question.pageIndex = 2;
    question.prompt = QString("Scripted question %1?").arg(i + 1);
    question.options = {"alpha", "beta", "gamma", "delta"};
    question.correctIndex = i;
    question.explanation = "Because.";
    questions << question;
  }
  QuizController& controller = *state->quizController;
  controller.startPreparedQuiz("Scripted", questions, 3, 3, "p.3", "text", state->quizRuntime());
  ASSERT_TRUE(state->quiz->sessionId());
  // Finds the history row of the session now open and returns a copy, or an empty session if none
  // matches. It reads the rows afresh at each call, so it sees what the last answer stored.
  const auto storedRow = [&] {
    for (const PersistedQuizSession& session : state->quiz->historyRows()) {
      if (session.id == state->quiz->sessionId()) return session;
    }
    return PersistedQuizSession{};
  };

  controller.answer(0, state->quizRuntime());  // right
  controller.nextQuestion(state->quizRuntime());
  controller.answer(0, state->quizRuntime());  // wrong: the answer was 1
  EXPECT_EQ(storedRow().answerCount, 2) << "the history follows each answer";
  EXPECT_FALSE(storedRow().completedAt);

  // Copied before the quiz is left, to show later that clicking the row resumes this session and
  // does not start another.
  const QString sessionId = *state->quiz->sessionId();
  controller.exitQuizAndReport(state->quizRuntime());
  settle();
  ASSERT_EQ(section()->recentRows().size(), 1);
  QStringList row = shownTexts(section()->recentRows().first());
  // The figure counts answers given, not right ones: two of three are answered, though only one of
  // them is right.
  EXPECT_TRUE(row.contains("2/3")) << row.join(" | ").toStdString();
  EXPECT_TRUE(row.contains("in progress")) << row.join(" | ").toStdString();
  EXPECT_EQ(section()->rangeLabel()->text(), "p.3");

  QTest::mouseClick(section()->recentRows().first(), Qt::LeftButton);  // resumes on the third
  settle();
  ASSERT_EQ(state->quiz->sessionId(), sessionId);
  // nextQuestion was called just once, so the quiz was left on index 1. Resuming goes on to index
  // 2, the first question without an answer.
  ASSERT_EQ(state->quiz->index(), 2);
  controller.answer(2, state->quizRuntime());  // right
  EXPECT_TRUE(storedRow().completedAt) << "every question answered: the session is done";
  ASSERT_TRUE(storedRow().scorePercent);
  // Two right answers of three give 66.66…, which has no exact binary form, hence the tolerance;
  // the panel shows it rounded as 67%.
  EXPECT_NEAR(*storedRow().scorePercent, 200.0 / 3.0, 1e-9);

  controller.exitQuizAndReport(state->quizRuntime());
  settle();
  ASSERT_EQ(section()->recentRows().size(), 1);
  row = shownTexts(section()->recentRows().first());
  // All three questions are answered, so the count reads 3/3 although one answer was wrong; only
  // the percentage tells of that.
  for (const char* text : {"p.3", "3/3", "done", "67%"}) {
    EXPECT_TRUE(row.contains(text)) << text << " in " << row.join(" | ").toStdString();
  }

  // No quiz is open any more, so the header has to follow the reader to the new page instead of
  // keeping the range of the last quiz.
  state->goToPage(4);
  settle();
  state->refreshViewportStatus();
  settle();
  EXPECT_EQ(section()->rangeLabel()->text(), "p.4");

  clickActivity(ActivityBar::Item::progress);
  auto* progress = panel()->findChild<ProgressHeatmapView*>();
  ASSERT_TRUE(progress);
  // Indexes 4 and 5 are the fifth and sixth figures. Label and value are checked together, so a
  // change in their order shows up here.
  EXPECT_EQ(progress->statisticLabel(4)->text(), "QUIZ QS");
  EXPECT_EQ(progress->statisticValue(4)->text(), "3");
  EXPECT_EQ(progress->statisticLabel(5)->text(), "QUIZ SCORE");
  EXPECT_EQ(progress->statisticValue(5)->text(), "67%");
}

}  // namespace study_panel_in_window
