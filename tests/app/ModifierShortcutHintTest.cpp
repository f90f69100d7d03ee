#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/ProgressTransition.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "persistence/SettingsStore.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QAccessible>
#include <QApplication>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A window with one button, decorated through the application's real event filter: key events
// are sent to the window as the platform would deliver them.
class ModifierShortcutHintTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    environment.set("TARNWICK_REDUCE_MOTION", "0");
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    window = std::make_unique<QWidget>();
    window->resize(400, 300);
    button = new TarnwickPlainButton(QStringLiteral("Open"), window.get());
    button->setGeometry(100, 100, 80, 30);
    window->show();
  }
  void TearDown() override {
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  ModifierShortcutHint* attach(const QString& label, ShortcutHintModifier modifier,
                               Qt::Alignment alignment = Qt::AlignCenter) {
    return new ModifierShortcutHint(button, *state->ui, *state->settings, label, modifier, alignment);
  }

  void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(window.get(), &event);
  }
  void holdCtrl() { key(QEvent::KeyPress, Qt::Key_Control); }
  void releaseCtrl() { key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier); }
  void holdMeta() { key(QEvent::KeyPress, Qt::Key_Meta); }

  static bool showing(const ModifierShortcutHint* hint) { return hint->badge() && hint->badge()->isShown(); }

  ScopedEnvironment environment;
  std::unique_ptr<AppState> state;
  std::unique_ptr<QWidget> window;
  TarnwickPlainButton* button = nullptr;
};
}  // namespace

TEST_F(ModifierShortcutHintTest, HeldKeysFollowEveryInputEvent) {
  holdCtrl();
  EXPECT_TRUE(state->ui->commandKeyHeld()) << "the press of Ctrl counts itself in";
  EXPECT_FALSE(state->ui->controlKeyHeld());
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                   Qt::MetaModifier);
  QApplication::sendEvent(window.get(), &move);
  EXPECT_FALSE(state->ui->commandKeyHeld()) << "a pointer event carries the modifiers too";
  EXPECT_TRUE(state->ui->controlKeyHeld()) << "Meta is the control key";
  key(QEvent::KeyRelease, Qt::Key_Meta, Qt::MetaModifier);
  EXPECT_FALSE(state->ui->controlKeyHeld()) << "the release of Meta counts itself out";
  key(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::MetaModifier);
  EXPECT_TRUE(state->ui->commandKeyHeld());
  EXPECT_TRUE(state->ui->controlKeyHeld());
}

TEST_F(ModifierShortcutHintTest, EventsFromBeforeTheReleaseDoNotHoldTheKeyAgain) {
  // Ctrl+, opening Settings over a web page: the page hands the press back to its parents after
  // the release, and the toolkit's hover is made from the state before it; each left every
  // badge up.
  const auto keyAt = [this](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint64 time) {
    QKeyEvent event(type, key, modifiers);
    event.setTimestamp(time);
    QApplication::sendEvent(window.get(), &event);
  };
  keyAt(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 1000);
  keyAt(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, 1010);
  keyAt(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, 1030);
  keyAt(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, 1010);
  EXPECT_FALSE(state->ui->commandKeyHeld()) << "a press handed back later";
  QHoverEvent hover(QEvent::HoverMove, QPointF(5, 5), QPointF(5, 5), QPointF(4, 4), Qt::ControlModifier);
  QApplication::sendEvent(window.get(), &hover);
  EXPECT_FALSE(state->ui->commandKeyHeld()) << "a hover";
  keyAt(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 1040);
  EXPECT_TRUE(state->ui->commandKeyHeld()) << "a new press";
}

TEST_F(ModifierShortcutHintTest, ShowsOnlyWhileItsKeyIsHeldAndTheSettingIsOn) {
  ModifierShortcutHint* command = attach(QStringLiteral("⌘1"), ShortcutHintModifier::command);
  ModifierShortcutHint* control = attach(QStringLiteral("⌃2"), ShortcutHintModifier::control);
  EXPECT_EQ(command->label(), "Ctrl+1");
  EXPECT_EQ(control->label(), "Meta+2");
  EXPECT_FALSE(showing(command));

  holdCtrl();
  EXPECT_TRUE(command->isVisible());
  EXPECT_TRUE(showing(command)) << "no delay";
  EXPECT_FALSE(showing(control)) << "a control hint stays hidden while only Ctrl is held";
  for (ProgressTransition* transition : window->findChildren<ProgressTransition*>()) transition->finish();

  releaseCtrl();
  EXPECT_FALSE(command->isVisible());
  EXPECT_FALSE(showing(command));
  EXPECT_TRUE(command->badge()->isVisible()) << "it fades out first";
  for (ProgressTransition* transition : window->findChildren<ProgressTransition*>()) transition->finish();
  EXPECT_FALSE(command->badge()->isVisible());

  holdMeta();
  EXPECT_TRUE(showing(control));
  EXPECT_FALSE(showing(command)) << "a command hint stays hidden while only Meta is held";

  state->settings->setShowModifierHoldHints(false);
  EXPECT_FALSE(showing(control)) << "the setting turned off hides it at once";
  holdCtrl();
  EXPECT_FALSE(showing(command)) << "the setting off shows nothing";
}

TEST_F(ModifierShortcutHintTest, AnEmptyLabelNeverShowsButSpacesDo) {
  ModifierShortcutHint* empty = attach(QString(), ShortcutHintModifier::command);
  ModifierShortcutHint* spaces = attach(QStringLiteral("  "), ShortcutHintModifier::command);
  holdCtrl();
  EXPECT_FALSE(empty->isVisible());
  EXPECT_FALSE(showing(empty));
  EXPECT_TRUE(showing(spaces)) << "the label is not trimmed";
}

TEST_F(ModifierShortcutHintTest, ShortLabelsKeepTheMinimumAndLongOnesWiden) {
  ModifierShortcutHint* one = attach(QStringLiteral("O"), ShortcutHintModifier::command);
  ModifierShortcutHint* long_ = attach(QStringLiteral("⌘⇧⌥S"), ShortcutHintModifier::command);
  EXPECT_FALSE(one->badge()) << "no badge is made before the key is first held";
  holdCtrl();
  ASSERT_TRUE(one->badge() && long_->badge());
  const QSize small = one->badge()->badgeSize();
  EXPECT_GE(small.width(), 20);
  EXPECT_GE(small.height(), 17);
  const QSize wide = long_->badge()->badgeSize();
  const int textWidth = QFontMetrics(long_->badge()->font()).horizontalAdvance(long_->label());
  EXPECT_GT(wide.width(), small.width());
  EXPECT_GE(wide.width(), textWidth + 2 * ShortcutHintBadge::horizontalPadding) << "never truncated";
  EXPECT_EQ(wide.height(), small.height());
}

TEST_F(ModifierShortcutHintTest, BadgeSitsAtItsAlignmentLiftedAndLetsClicksThrough) {
  ModifierShortcutHint* hint = attach(QStringLiteral("⌘O"), ShortcutHintModifier::command, Qt::AlignCenter);
  ModifierShortcutHint* corner =
      attach(QStringLiteral("⌘P"), ShortcutHintModifier::command, Qt::AlignTop | Qt::AlignRight);
  holdCtrl();
  const QMargins margins = hint->badge()->shadowMargins();
  const QRect badge = hint->badge()->geometry().marginsRemoved(margins);
  EXPECT_EQ(badge.center().x(), button->geometry().center().x());
  EXPECT_EQ(badge.center().y(), button->geometry().center().y() - ModifierShortcutHint::lift);
  const QRect cornerBadge = corner->badge()->geometry().marginsRemoved(corner->badge()->shadowMargins());
  EXPECT_EQ(cornerBadge.right(), button->geometry().right());
  EXPECT_EQ(cornerBadge.top(), button->geometry().top() - ModifierShortcutHint::lift);

  int clicks = 0;
  QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), hangBoundMs));
  holdCtrl();  // pointer events of the showing carried no modifiers
  ASSERT_TRUE(hint->badge()->isShown());
  // Through the window, so the click is routed to whatever lies under the point.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::ControlModifier, badge.center());
  EXPECT_EQ(clicks, 1) << "a click on the badge reaches the button under it";

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(hint->badge());
  ASSERT_NE(accessible, nullptr);
  EXPECT_TRUE(accessible->state().invisible) << "hidden from accessibility";

  // Moving the decorated widget moves its badge.
  button->move(200, 150);
  const QRect moved = hint->badge()->geometry().marginsRemoved(margins);
  EXPECT_EQ(moved.center(), button->geometry().center() - QPoint(0, ModifierShortcutHint::lift));
}

TEST_F(ModifierShortcutHintTest, ReduceMotionFadesWithoutLiftOrScale) {
  environment.set("TARNWICK_REDUCE_MOTION", "1");
  ModifierShortcutHint* hint = attach(QStringLiteral("⌘O"), ShortcutHintModifier::command);
  holdCtrl();
  const QRect badge = hint->badge()->geometry().marginsRemoved(hint->badge()->shadowMargins());
  EXPECT_EQ(badge.center(), button->geometry().center()) << "no lift";
  ProgressTransition* fade = hint->badge()->findChild<ProgressTransition*>();
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->isRunning()) << "still a fade";
}
