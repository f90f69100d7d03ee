/*
 * Checks the command bar at the bottom of a composed window in which a manual is open. The tests
 * send Qt events, click the bar's buttons or submit command text through the state, then read the
 * outcome from the state's stores and from the bar's own widgets. SetUp opens the manual before it
 * looks up the bar, and the page counts expected here are that manual's. When the environment
 * names a screenshot path, the window is also saved at chosen moments.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/StatusHistoryView.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "commands/views/CommandBar.h"
#include "documents/tabs/DocumentStore.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "quiz/QuizStore.h"
#include "support/InWindowFixture.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The composed window over the manual.
class CommandBarInWindowTest : public InWindowTest {
 protected:
  void SetUp() override {
    InWindowTest::SetUp();
    // The skip returns from SetUp with bar still null. Google Test then leaves out the test body,
    // so no test dereferences it; the ASSERT below has the same effect.
    if (!openManual()) GTEST_SKIP() << "needs the octave-doc package";
    bar = root->findChild<CommandBar*>();
    ASSERT_TRUE(bar);
  }

  // The window as drawn, when the gallery asks for pictures.
  void picture(const char* name) const {
    const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
    if (screenshot.isEmpty()) return;
    // Lets the page draw; only for the picture.
    QTest::qWait(800);
    QString path = screenshot;
    // Gives each picture its own file: with out.png in the variable, the name strip is saved as
    // out-strip.png.
    path.replace(".png", QStringLiteral("-%1.png").arg(QString::fromLatin1(name)));
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(path)) << path.toStdString();
  }
  void submit(const QString& text) {
    state->setCommandText(text);
    state->submitCommand();
    // Delivers what the command left in the event queue, so that widgets following the state are
    // up to date when a test reads them.
    QCoreApplication::processEvents();
  }
  QString status() const { return state->statusStore->current(); }

  CommandBar* bar = nullptr;
};
}  // namespace

// The pointer on the audio tool is the first sign of narration: the speech service is asked for.
TEST_F(CommandBarInWindowTest, ThePointerOnTheAudioToolStartsTheSpeechService) {
  // Declared before the client because a callback of the client writes here through a reference,
  // so the list has to outlive it.
  QList<ModelServiceRequest::Operation> exchanges;
  TarnwickModelServiceClient::Options options;
  options.applicationExecutable = QDir(TestEnvironment::home()).filePath("nowhere/tarnwick");
  options.log = [](const QString&) {};
  options.exchangeStarting = [&exchanges](ModelServiceRequest::Operation operation) { exchanges << operation; };
  TarnwickModelServiceClient client(options);
  TarnwickModelServiceClient* const previous = TarnwickModelServiceClient::replaceShared(&client);
  // Made after the client and so destroyed before it: the previous shared client is back in place
  // before this one goes, even when the test ends early.
  const auto restore = qScopeGuard([previous] { TarnwickModelServiceClient::replaceShared(previous); });

  QEvent enter(QEvent::Enter);
  // Goes first, while the list is still empty, to show that not just any tool causes an exchange.
  QCoreApplication::sendEvent(bar->toolButtons().at(1), &enter);  // the speed reader
  EXPECT_TRUE(exchanges.isEmpty());
  QCoreApplication::sendEvent(bar->toolButtons().at(0), &enter);
  EXPECT_EQ(exchanges, QList<ModelServiceRequest::Operation>{ModelServiceRequest::Operation::ping});
}

TEST_F(CommandBarInWindowTest, TheStripRunsAlongTheBottomInPlaceOfTheStatusLine) {
  EXPECT_TRUE(bar->isVisible());
  // The point lies one row below the bar's last row, while QRect::bottom() is the last row itself,
  // hence the 1 added. With a central widget at y 30 and 700 high, bottom() is 729 and both sides
  // are 730.
  const QPoint bottom = bar->mapTo(window.get(), QPoint(0, bar->height()));
  EXPECT_EQ(bottom.y(), window->centralWidget()->geometry().bottom() + 1) << "at the bottom of the window";
  EXPECT_EQ(bar->width(), root->width()) << "under the document area and the activity bar";
  EXPECT_TRUE(window->findChildren<QLabel*>(QStringLiteral("statusLine")).isEmpty());
  EXPECT_EQ(bar->documentTitle()->text(), state->documents->driver()->title());
  EXPECT_EQ(bar->pageButton()->text(), "1 of 1158");
  EXPECT_EQ(bar->zoomButton()->text(), state->ui->viewportZoomText());
  EXPECT_TRUE(bar->xrayButton()->isVisible());
  EXPECT_TRUE(bar->statusButton()->isVisible());
  for (TarnwickIconButton* tool : bar->toolButtons()) EXPECT_TRUE(tool->isVisible()) << tool->toolTip().toStdString();
  picture("strip");

  bar->statusButton()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(qobject_cast<StatusHistoryView*>(root->documentArea()->modal())) << "the status history shows";
  picture("status-history");
  bar->statusButton()->click();
  EXPECT_FALSE(state->ui->activeModal());

  QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &press);
  for (int tool : {0, 2, 4, 5}) {
    ASSERT_TRUE(bar->toolHint(tool));
    EXPECT_TRUE(bar->toolHint(tool)->isVisible()) << tool;
  }
  picture("ctrl-held");
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  QApplication::sendEvent(window.get(), &release);
}

TEST_F(CommandBarInWindowTest, AMenuTemplateAndTheBarsButtonsFillTheCommandTextThatSubmittingRuns) {
  QAction* quiz = menuEntry("Study", "Quiz…");
  ASSERT_TRUE(quiz);
  const int focus = state->ui->commandBarFocusRequest();
  quiz->trigger();
  EXPECT_EQ(state->commandText(), ":quiz ");
  EXPECT_TRUE(state->ui->omnibarVisible());
  EXPECT_EQ(state->ui->commandBarFocusRequest(), focus + 1);

  bar->pageButton()->click();
  EXPECT_EQ(state->commandText(), ":p ");

  // What the omnibar's Return does with its text.
  submit(":fastquiz --pages 2-4");
  EXPECT_EQ(state->quiz->statusLine(), "Fast local quiz ready.");
  EXPECT_EQ(state->quiz->continuousPageStart, 2);
  EXPECT_EQ(state->quiz->continuousPageEnd, 4);
  EXPECT_FALSE(state->quiz->questions().isEmpty());
  EXPECT_EQ(state->commandText(), "");
  EXPECT_FALSE(state->ui->omnibarVisible());
  picture("fastquiz");

  submit(":42");
  EXPECT_EQ(status(), "Jumped to page 42");
  EXPECT_EQ(bar->pageButton()->text(), "42 of 1158") << "the strip follows the viewer";
  // Oldest first. The templates :quiz and :p only filled the text and were not submitted, so they
  // are absent.
  EXPECT_EQ(state->commandHistory(), (QStringList{":fastquiz --pages 2-4", ":42"}));
}
