#include "CellsPdf.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/RootViewSlots.h"
#include "app/views/Theme.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressController.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/views/QuizControlsColumn.h"
#include "quiz/views/QuizPerformanceReportView.h"
#include "quiz/views/QuizQuestionCard.h"
#include "quiz/views/QuizQuestionColumn.h"
#include "quiz/views/QuizSourcesPicker.h"
#include "quiz/views/QuizView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
const QString quizWindowManual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
}  // namespace

// The quiz modal as the application shows it: the root view over a PDF view of the open document,
// the views registered by registerRootViews and the real application state.
class QuizInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.documentArea = WindowParts::DocumentArea::pdfView, .environment = {{"TARNWICK_REDUCE_MOTION", "1"}}};
  }
  // Starts a quiz made on the device over the pages and waits until its questions have settled.
  void startLocalQuiz(const QString& pages) {
    const QuizController::CommandResult result =
        state->quizController->runQuizCommand("--pages " + pages + " --generator local", state->quizRuntime());
    ASSERT_TRUE(result.started) << result.message.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !state->quiz->loadingDeeperQuestions(); }));
    ASSERT_FALSE(state->quiz->questions().isEmpty());
  }

  QuizView* modal() const { return qobject_cast<QuizView*>(root->documentArea()->modal()); }
  QuizQuestionCard* card() const {
    return modal() && modal()->questionColumn() ? modal()->questionColumn()->card() : nullptr;
  }
  // Chooses a wrong option of the current question.
  void answerWrongly() {
    ASSERT_TRUE(card());
    const int wrong = (state->quiz->currentQuestion()->correctIndex + 1) % 4;
    QTest::mouseClick(card()->optionRows().at(wrong), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(state->quiz->currentQuestion()->isAnswered());
  }
};

TEST_F(QuizInWindowTest, AQuizExpandedFromThePanelShowsItsQuestionAndCollapsesBack) {
  open(writeCellsPdf(2));
  startLocalQuiz("1-2");

  state->ui->expandQuizToModal();
  QCoreApplication::processEvents();
  ASSERT_TRUE(modal()) << "the quiz modal holds the quiz view";
  ASSERT_TRUE(card());
  // A quiz of the command practises on; with practice off the counter counts the questions.
  EXPECT_EQ(card()->counterLabel()->text(), "QUESTION 1 · CONTINUOUS");
  QTest::mouseClick(modal()->controlsColumn()->button(QuizControlsColumn::Control::continuous), Qt::LeftButton);
  EXPECT_EQ(card()->counterLabel()->text(), QString("QUESTION 1 OF %1").arg(state->quiz->questions().size()));
  const auto* prompt = card()->findChild<QLabel*>("prompt");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text(), state->quiz->questions().first().prompt);
  EXPECT_TRUE(prompt->isVisibleTo(root));

  QTest::mouseClick(modal()->collapseButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(state->ui->activeModal());
  EXPECT_FALSE(root->documentArea()->modal());
  EXPECT_TRUE(state->ui->showAgentPanel());
  EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::quiz);
}

// A quiz on two pages of the manual: a question answered wrongly with its hint and source, then
// the report with two gaps, in the dark appearance. With TARNWICK_GALLERY_SCREENSHOT naming a file
// "x.png" the window is saved as "x-question.png", "x-report.png" and "x-sources.png"; meant for
// xvfb-run build/bin/test_app -platform xcb --gtest_filter=QuizInWindowTest.TheManuals*
TEST_F(QuizInWindowTest, TheManualsQuizWithAWrongAnswerAndTheReportOfItsGaps) {
  if (!QFileInfo::exists(quizWindowManual)) GTEST_SKIP() << "the manual is not installed (Debian package octave-doc)";
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!screenshot.isEmpty()) Theme::apply(app, Appearance::dark);
  window->resize(1280, 860);
  open(quizWindowManual);
  state->goToPage(23);
  startLocalQuiz("23-24");
  ASSERT_GE(state->quiz->questions().size(), 2);
  state->ui->expandQuizToModal();
  QCoreApplication::processEvents();
  ASSERT_TRUE(modal());

  const auto picture = [&](const char* form) {
    if (screenshot.isEmpty()) return;
    Theme::apply(app, Appearance::dark);
    QTest::qWait(1500);  // lets the page and the modal draw; only for the picture
    // The source lies below the verdict and the hint.
    if (QuizQuestionColumn* column = modal()->questionColumn()) {
      column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
      QTest::qWait(200);
    }
    QString file = screenshot;
    file.replace(".png", QString("-%1.png").arg(form));
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(file)) << file.toStdString();
  };

  answerWrongly();
  QTest::mouseClick(modal()->controlsColumn()->button(QuizControlsColumn::Control::hint), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(card()->feedbackBlock() && card()->hintLine() && card()->sourceBlock());
  picture("question");

  QTest::mouseClick(modal()->controlsColumn()->button(QuizControlsColumn::Control::next), Qt::LeftButton);
  QCoreApplication::processEvents();
  answerWrongly();
  QTest::mouseClick(modal()->performanceButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(modal()->content(), QuizView::Content::report);
  EXPECT_EQ(modal()->report()->analysis().mode, QuizPerformanceAnalysis::Mode::bank);
  EXPECT_EQ(modal()->report()->gapRows().size(), 2);
  EXPECT_EQ(modal()->report()->cardValue("ATTEMPT ACCURACY"), "0%");
  picture("report");

  // Back at the question, the sources the quiz was made from.
  QTest::mouseClick(modal()->report()->doneButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  QTest::mouseClick(modal()->sourcesButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(modal()->sourcesPicker()->isVisible());
  picture("sources");
}
