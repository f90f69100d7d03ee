#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "quiz/QuizStore.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/SpeedReaderStore.h"
#include "speed_reader/views/SpeedReaderView.h"
#include "speed_reader/views/SpeedReaderWordStage.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"
#include "viewer/views/DocumentStackView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window as the application composes it (root view with the registered slots, the reading
// keys through the key map, the menus) over the application state, on the manual clock, with a
// twelve-page PDF open.
class SpeedReaderInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override { return {.documents = {writePagesPdf(12, QStringLiteral("twelve.pdf"))}}; }

  void openFromTheMenu() {
    for (QAction* action : menus->menu(QStringLiteral("Reading"))->actions()) {
      if (action->text() == u"Speed Reader") action->trigger();
    }
    QCoreApplication::processEvents();
  }
  SpeedReaderView* card() const { return qobject_cast<SpeedReaderView*>(root->documentArea()->modal()); }
  void press(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(focus, &event);
    QCoreApplication::processEvents();
  }
  int wpm() const { return state->speedReader->wpm(); }
};

}  // namespace

TEST_F(SpeedReaderInWindowTest, TheMenuShowsTheCardOnTheCurrentPageAtTheTopAndEscapeClosesIt) {
  state->goToPage(3);
  openFromTheMenu();
  SpeedReaderView* view = card();
  ASSERT_TRUE(view) << "the card, not the stand-in";
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->titleLabel()->text(), "Speed Reader · p.3");
  EXPECT_TRUE(view->stage()->currentRow()) << "a unit on the stage";
  EXPECT_EQ(view->session()->displayUnits().first().raw, "Page");
  const QRect area = root->documentArea()->rect();
  EXPECT_EQ(view->geometry().top(), area.top() + 14);
  EXPECT_NEAR(view->geometry().center().x(), area.center().x(), 1);
  EXPECT_EQ(view->size(), SpeedReaderView::cardSize(area.size()));
  ASSERT_TRUE(view->keymapToken());

  press(Qt::Key_Escape, QStringLiteral("\x1b"));
  EXPECT_FALSE(state->ui->activeModal());
  EXPECT_EQ(state->statusStore->current(), "Closed speed reader");
  EXPECT_TRUE(waitUntil([&] { return !card(); }));
  for (const auto& scope : state->keymap->scopes()) EXPECT_NE(scope->name, "speedReader") << "gone with the card";

  // A new opening is a new session.
  openFromTheMenu();
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->session()->index(), 0);
}

TEST_F(SpeedReaderInWindowTest, TheReadersKeysActWhileItIsShownAndOnlyOutsideTextFields) {
  openFromTheMenu();
  ASSERT_TRUE(card());
  SpeedReaderSession* session = card()->session();

  auto* field = new QLineEdit(window.get());
  field->show();
  field->setFocus();
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  press(Qt::Key_Space, QStringLiteral(" "));
  EXPECT_FALSE(session->playing()) << "Space belongs to the text field";
  EXPECT_EQ(field->text(), " ");
  delete field;
  window->setFocus();

  press(Qt::Key_Space, QStringLiteral(" "));
  EXPECT_TRUE(session->playing());
  press(Qt::Key_Space, QStringLiteral(" "));
  EXPECT_FALSE(session->playing());

  // The reader's rate keys, not the page zoom of the same keys.
  const std::optional<double> zoom = DocumentViewportController::shared().zoomScale();
  ASSERT_TRUE(zoom);
  const QList<std::tuple<int, QString, Qt::KeyboardModifiers, int>> rates = {
      {Qt::Key_Equal, "=", Qt::NoModifier, 340},
      {Qt::Key_Plus, "+", Qt::ShiftModifier, 360},
      {Qt::Key_Minus, "-", Qt::NoModifier, 340},
      {Qt::Key_Underscore, "_", Qt::ShiftModifier, 320},
  };
  for (const auto& [key, text, modifiers, expected] : rates) {
    press(key, text, modifiers);
    EXPECT_EQ(wpm(), expected) << text.toStdString();
  }
  EXPECT_EQ(DocumentViewportController::shared().zoomScale(), zoom);

  press(Qt::Key_Right, QString());
  EXPECT_EQ(session->index(), 4) << "five units on the page: the last";
  press(Qt::Key_Left, QString());
  EXPECT_EQ(session->index(), 0);

  press(Qt::Key_C, QStringLiteral("c"));
  EXPECT_FALSE(state->speedReader->continuousEnabled()) << "C alone does nothing here";
  press(Qt::Key_C, QStringLiteral("c"), Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(state->speedReader->continuousEnabled());

  press(Qt::Key_Q, QStringLiteral("Q"), Qt::ShiftModifier);
  EXPECT_NE(state->quiz->sourceLabel(), "passage") << "Shift+Q starts no quiz";
  press(Qt::Key_Q, QStringLiteral("q"));
  EXPECT_EQ(state->quiz->sourceLabel(), "passage") << "q does";
  EXPECT_EQ(state->quiz->rangeLabel(), "p.1");

  press(Qt::Key_BracketRight, QStringLiteral("]"));
  EXPECT_EQ(state->speedReader->rangeLabel(), "p.2");

  // Closed, none of them reach the reader.
  QTest::mouseClick(card()->closeButton(), Qt::LeftButton);
  ASSERT_FALSE(state->ui->activeModal());
  press(Qt::Key_Equal, QStringLiteral("="));
  press(Qt::Key_C, QStringLiteral("c"), Qt::ControlModifier | Qt::AltModifier);
  press(Qt::Key_BracketRight, QStringLiteral("]"));
  EXPECT_EQ(wpm(), 320);
  EXPECT_TRUE(state->speedReader->continuousEnabled());
  EXPECT_EQ(state->speedReader->rangeLabel(), "p.2");
}

TEST_F(SpeedReaderInWindowTest, ASelectionsSpeedReadReachesTheCompletionScreen) {
  state->speedReadFromSelection(QStringLiteral("Page 2 of the fixture"), 2);
  QCoreApplication::processEvents();
  ASSERT_TRUE(card());
  SpeedReaderView& view = *card();
  EXPECT_EQ(view.titleLabel()->text(), "Speed Reader · from p.2");
  state->speedReader->setContinuousEnabled(false);
  QTest::mouseClick(view.playButton(), Qt::LeftButton);
  advance(3);
  ASSERT_TRUE(view.session()->completed());
  EXPECT_TRUE(view.completionScreen()->isVisible());
  EXPECT_EQ(view.completionFigures()->text().section(u'·', 0, 0).trimmed(), "5 words");
}
