#include "app/WindowPlacement.h"
#include "app/state/StatusStore.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "support/ManualClockFixture.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

// Readable failures for the sizes and frames compared here.
static void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << "x" << size.height(); }
static void PrintTo(const QRect& rect, std::ostream* os) {
  *os << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

TEST(WindowPlacement, MinimumAndFirstSizeFollowTheAvailableArea) {
  struct Case {
    QSize available;
    QSize minimum;
    QSize first;
  };
  const QList<Case> cases = {
      {{1440, 875}, {920, 620}, {1160, 780}},
      {{800, 600}, {680, 440}, {776, 576}},
      {{600, 500}, {640, 440}, {680, 490}},  // the floors, and the minimum plus 40 by 50
      {{2560, 1415}, {920, 620}, {1160, 780}},
  };
  for (const Case& c : cases) {
    const QRect available(QPoint(100, 30), c.available);
    EXPECT_EQ(WindowPlacement::minimumSize(c.available), c.minimum) << testing::PrintToString(c.available);
    const std::optional<QRect> frame = WindowPlacement::firstFrame(available, QSize(800, 600));
    ASSERT_TRUE(frame) << testing::PrintToString(c.available);
    EXPECT_EQ(frame->size(), c.first) << testing::PrintToString(c.available);
    EXPECT_LE((frame->center() - available.center()).manhattanLength(), 1) << "centred on the area";
  }
  // Only a window narrower than 900 or lower than 640 is sized.
  const QRect area(0, 0, 1440, 875);
  EXPECT_FALSE(WindowPlacement::firstFrame(area, QSize(900, 640)));
  EXPECT_TRUE(WindowPlacement::firstFrame(area, QSize(1200, 639)));
  EXPECT_TRUE(WindowPlacement::firstFrame(area, QSize(899, 700)));
}

TEST(WindowPlacement, ClampKeepsTheFrameSixPointsInside) {
  const QRect area(0, 25, 1440, 850);
  const QRect inner = area.adjusted(6, 6, -6, -6);
  struct Case {
    QRect frame;
    QRect expected;
  };
  const QList<Case> cases = {
      {{100, 100, 800, 600}, {100, 100, 800, 600}},    // inside: untouched
      {{-50, 0, 800, 600}, {6, 31, 800, 600}},         // past the left and top edges
      {{1000, 500, 800, 600}, {634, 269, 800, 600}},   // past the right and bottom edges
      {{-10, -10, 2000, 1200}, inner},                 // too large: shrunk to the bounds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowPlacement::clampToScreen(c.frame, area), c.expected) << testing::PrintToString(c.frame);
    EXPECT_TRUE(inner.contains(WindowPlacement::clampToScreen(c.frame, area))) << testing::PrintToString(c.frame);
  }
}

class AppDelegateWindowTest : public ManualClockTest {};

TEST_F(AppDelegateWindowTest, OnlyTheFirstPassResizesAndExtraWindowsAreClosed) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect available = screen->availableGeometry();
  StatusStore status(clock);
  MainWindow window(status);
  window.resize(650, 450);
  window.show();
  // Either may come first among the top-level windows: both start small.
  MainWindow extra(status);
  extra.resize(650, 450);
  extra.show();

  AppDelegate delegate({}, clock);
  delegate.applicationDidFinishLaunching(std::nullopt);
  advance(0.04);
  EXPECT_EQ(window.size(), QSize(650, 450)) << "nothing before 0.05 s";
  EXPECT_EQ(extra.size(), QSize(650, 450));
  advance(0.02);
  const QWidget* primary = delegate.primaryWindow();
  ASSERT_TRUE(primary == &window || primary == &extra);
  EXPECT_EQ(primary->minimumSize(), WindowPlacement::minimumSize(available.size()));
  EXPECT_EQ(primary->geometry(), WindowPlacement::firstFrame(available, QSize(650, 450)).value());
  EXPECT_TRUE(extra.isVisible() && window.isVisible()) << "windows are consolidated only after 0.3 s";
  advance(0.3);
  EXPECT_TRUE(primary->isVisible());
  EXPECT_FALSE((primary == &window ? extra : window).isVisible());

  // The reader's own size holds on every later pass.
  auto* main = const_cast<QWidget*>(primary);
  const QSize chosen = main->minimumSize() + QSize(10, 10);
  main->resize(chosen);
  delegate.focusPrimaryWindow();
  EXPECT_EQ(main->size(), chosen);
}
