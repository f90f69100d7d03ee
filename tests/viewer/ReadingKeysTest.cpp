#include "ViewerTestSupport.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "viewer/views/ReadingKeyFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {
class ReadingKeysTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    field = new QLineEdit(window.get());
    view = new PdfView(window.get());
    layout->addWidget(field);
    layout->addWidget(view, 1);
    window->resize(1000, 840);
    window->show();
    view->setDocument(letterPages(12));
    view->setScaleFactor(1);
    view->setScrollPosition(QPointF(0, 4000));
    controller.setPdfView(view);

    ReadingKeyFilter::Actions actions;
    actions.viewport = &controller;
    actions.refreshViewportStatus = [this] { ++refreshes; };
    actions.selectNextTab = [this] { ++nextTabs; };
    actions.selectPreviousTab = [this] { ++previousTabs; };
    actions.noteKeyDown = [this] { ++keyDowns; };
    actions.dismissLatestSurface = [this] {
      ++dismissals;
      return surfaceOpen;
    };
    actions.toggleAutoScroll = [this] { autoScrollCalls << "toggle"; };
    actions.autoScrollShown = [this] { return autoScrollShown; };
    actions.adjustAutoScrollSpeed = [this](int steps) { autoScrollCalls << QString::number(steps); };
    actions.toggleAutoScrollPlayback = [this] { autoScrollCalls << "play"; };
    keys = std::make_unique<ReadingKeyFilter>(window.get(), actions);
  }
  void TearDown() override {
    keys.reset();
    window.reset();
    ManualClockTest::TearDown();
  }

  bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {},
             const QWidget* focus = nullptr) {
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    return keys->handleKeyPress(event, focus ? focus : view);
  }

  TestViewportController controller;
  std::unique_ptr<QWidget> window;
  QLineEdit* field = nullptr;
  PdfView* view = nullptr;
  std::unique_ptr<ReadingKeyFilter> keys;
  int refreshes = 0;
  int nextTabs = 0;
  int keyDowns = 0;
  int dismissals = 0;
  bool surfaceOpen = true;
  int previousTabs = 0;
  bool autoScrollShown = false;
  QStringList autoScrollCalls;
};
}  // namespace

TEST_F(ReadingKeysTest, GlideKeysQueueTheirDistances) {
  struct Case {
    int key;
    QString text;
    double distance;
  };
  const Case cases[] = {
      {Qt::Key_Down, {}, -50}, {Qt::Key_Up, {}, 50},   {Qt::Key_J, "j", -50},
      {Qt::Key_K, "k", 50},    {Qt::Key_D, "d", -100}, {Qt::Key_U, "u", 100},
  };
  for (const Case& c : cases) {
    controller.stopKeyboardScroll();
    EXPECT_TRUE(press(c.key, Qt::NoModifier, c.text)) << c.key;
    EXPECT_DOUBLE_EQ(controller.keyboardScrollPendingDelta(), c.distance) << c.key;
  }
}

TEST_F(ReadingKeysTest, PageAndZoomKeysActAndRefreshTheLabels) {
  struct Case {
    int key;
    QString text;
    int pageAfter;  // 0-based; -1: not checked
    double scaleAfter;  // 0: not checked
  };
  const int start = *view->currentPageIndex();
  // The whole page inside the view less 16 points a side; here the height decides.
  const double fitPage = (view->viewBounds().height() - 32) / 792;
  ASSERT_LT(fitPage, (view->viewBounds().width() - 32) / 612);
  const Case cases[] = {
      {Qt::Key_Right, {}, start + 1, 0},
      {Qt::Key_L, "l", start + 2, 0},
      {Qt::Key_BracketRight, "]", start + 3, 0},
      {Qt::Key_Left, {}, start + 2, 0},
      {Qt::Key_H, "h", start + 1, 0},
      {Qt::Key_BracketLeft, "[", start, 0},
      {Qt::Key_W, "w", -1, 968.0 / 612},
      {Qt::Key_Equal, "=", -1, 968.0 / 612 * 1.2},
      {Qt::Key_Plus, "+", -1, 968.0 / 612 * 1.44},
      {Qt::Key_Minus, "-", -1, 968.0 / 612 * 1.2},
      {Qt::Key_Underscore, "_", -1, 968.0 / 612},
      {Qt::Key_R, "r", -1, fitPage},
      {Qt::Key_E, "e", -1, 0.42 * 968 / 612},
  };
  for (const Case& c : cases) {
    const int before = refreshes;
    EXPECT_TRUE(press(c.key, Qt::NoModifier, c.text)) << c.key;
    EXPECT_EQ(refreshes, before + 1) << c.key;
    if (c.pageAfter >= 0) {
      EXPECT_EQ(view->currentPageIndex(), c.pageAfter) << c.key;
    }
    if (c.scaleAfter > 0) {
      EXPECT_NEAR(view->scaleFactor(), c.scaleAfter, 1e-9) << c.key;
    }
  }
  EXPECT_TRUE(press(Qt::Key_0, Qt::NoModifier, "0"));
  EXPECT_TRUE(view->autoScales());
}

TEST_F(ReadingKeysTest, SpacePagesDownAndShiftSpaceUp) {
  const double start = view->scrollPosition().y();
  const double page = 0.8 * view->viewBounds().height();
  EXPECT_TRUE(press(Qt::Key_Space, Qt::NoModifier, " "));
  advance(0.2);
  EXPECT_NEAR(view->scrollPosition().y(), start + page, 0.5);
  EXPECT_TRUE(press(Qt::Key_Space, Qt::ShiftModifier, " "));
  advance(0.2);
  EXPECT_NEAR(view->scrollPosition().y(), start, 0.5);
}

TEST_F(ReadingKeysTest, TabsSwitchWithControlTabWhereverTheFocusIs) {
  EXPECT_TRUE(press(Qt::Key_Tab, Qt::ControlModifier, {}, field));
  EXPECT_TRUE(press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, {}, field));
  EXPECT_TRUE(press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(nextTabs, 1);
  EXPECT_EQ(previousTabs, 2);
  EXPECT_FALSE(press(Qt::Key_Tab));  // plain Tab moves the focus as usual
}

TEST_F(ReadingKeysTest, BareKeysBelongToTextFieldsAndChordsAreNotReadingKeys) {
  QPlainTextEdit editor;
  QPlainTextEdit readOnly;
  readOnly.setReadOnly(true);
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    const QWidget* focus;
    bool taken;
  };
  const Case cases[] = {
      {Qt::Key_J, Qt::NoModifier, "j", field, false},        {Qt::Key_Space, Qt::NoModifier, " ", &editor, false},
      {Qt::Key_Down, Qt::NoModifier, {}, field, false},      {Qt::Key_J, Qt::NoModifier, "j", &readOnly, true},
      {Qt::Key_J, Qt::ControlModifier, "j", nullptr, false}, {Qt::Key_L, Qt::AltModifier, "l", nullptr, false},
      {Qt::Key_Q, Qt::NoModifier, "q", nullptr, false},
  };
  for (const Case& c : cases) {
    controller.stopKeyboardScroll();
    const QPointF place = view->scrollPosition();
    EXPECT_EQ(press(c.key, c.modifiers, c.text, c.focus), c.taken) << c.key << " " << int(c.modifiers);
    if (!c.taken) {
      EXPECT_EQ(controller.keyboardScrollPendingDelta(), 0);
      advance(0.3);
      EXPECT_EQ(view->scrollPosition(), place);
    }
  }
}

TEST_F(ReadingKeysTest, KeyPressesInTheWindowReachTheFilter) {
  view->setFocus();
  QApplication::setActiveWindow(window.get());
  QKeyEvent down(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : view, &down);
  EXPECT_DOUBLE_EQ(controller.keyboardScrollPendingDelta(), -50);

  // Another window's keys are its own.
  QWidget other;
  QLineEdit otherField(&other);
  other.show();
  controller.stopKeyboardScroll();
  QKeyEvent elsewhere(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&other, &elsewhere);
  EXPECT_EQ(controller.keyboardScrollPendingDelta(), 0);
}

TEST_F(ReadingKeysTest, EscapeClosesTheLatestSurfaceOutsideTextFields) {
  EXPECT_TRUE(press(Qt::Key_Escape));
  EXPECT_EQ(dismissals, 1);
  surfaceOpen = false;
  EXPECT_FALSE(press(Qt::Key_Escape)) << "with nothing to close the key goes on";
  EXPECT_EQ(dismissals, 2);
  surfaceOpen = true;
  EXPECT_FALSE(press(Qt::Key_Escape, Qt::NoModifier, {}, field)) << "a text field's own Escape";
  EXPECT_FALSE(press(Qt::Key_Escape, Qt::ShiftModifier));
  EXPECT_EQ(dismissals, 2);
  // Every press is seen first, whatever becomes of it, so what opened in between is ordered.
  press(Qt::Key_J);
  EXPECT_EQ(keyDowns, 5);
}

TEST_F(ReadingKeysTest, AutoScrollKeysOpenAndCloseItAndDriveItsControlWhileShown) {
  struct Case {
    bool shown;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    const QWidget* focus;
    QStringList calls;  // empty: the key is not auto-scroll's
  };
  const Case cases[] = {
      {false, Qt::Key_A, Qt::NoModifier, "a", nullptr, {"toggle"}},
      {true, Qt::Key_A, Qt::NoModifier, "a", nullptr, {"toggle"}},
      {false, Qt::Key_A, Qt::NoModifier, "a", field, {}},
      {false, Qt::Key_A, Qt::ShiftModifier, "A", nullptr, {}},
      {false, Qt::Key_A, Qt::ControlModifier, "a", nullptr, {}},
      {true, Qt::Key_J, Qt::NoModifier, "j", nullptr, {"-1"}},
      {true, Qt::Key_K, Qt::NoModifier, "k", nullptr, {"1"}},
      {true, Qt::Key_Space, Qt::NoModifier, " ", nullptr, {"play"}},
      {true, Qt::Key_Return, Qt::NoModifier, "\r", nullptr, {"play"}},
      {true, Qt::Key_Enter, Qt::KeypadModifier, "\r", nullptr, {"play"}},
      {true, Qt::Key_J, Qt::NoModifier, "j", field, {}},
      {true, Qt::Key_Space, Qt::ShiftModifier, " ", nullptr, {}},
      {false, Qt::Key_J, Qt::NoModifier, "j", nullptr, {}},
      {false, Qt::Key_Space, Qt::NoModifier, " ", nullptr, {}},
  };
  for (const Case& c : cases) {
    autoScrollShown = c.shown;
    autoScrollCalls.clear();
    controller.stopKeyboardScroll();
    press(c.key, c.modifiers, c.text, c.focus);
    EXPECT_EQ(autoScrollCalls, c.calls) << c.key << " shown " << c.shown;
    // Taken by the control, J does not glide the page under it.
    if (c.key == Qt::Key_J && !c.calls.isEmpty()) EXPECT_EQ(controller.keyboardScrollPendingDelta(), 0);
  }
}
