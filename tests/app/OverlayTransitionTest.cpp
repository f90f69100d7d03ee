#include "app/views/controls/Motion.h"
#include "app/views/controls/OverlayTransition.h"
#include "support/ManualAnimationDriver.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(MotionTest, CurvesStartAtZeroAndComeToRestAtOne) {
  const struct {
    const char* name;
    Motion motion;
    int shortestMs;
    int longestMs;
    double highest;  // how far past 1 the motion may go
  } cases[] = {
      {"ease-in-out 0.16 s", Motion::easeInOut(160ms), 160, 160, 1.0},
      {"panel spring", Motion::spring(0.34, 0.9), 250, 600, 1.01},
      {"chip spring", Motion::spring(0.22, 0.92), 150, 400, 1.01},
      {"critically damped", Motion::spring(0.3, 1.0), 250, 700, 1.0},
      {"overdamped", Motion::spring(0.3, 1.5), 300, 1500, 1.0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const Motion& motion = test.motion;
    EXPECT_FALSE(motion.isInstant());
    EXPECT_GE(motion.totalMs(), test.shortestMs);
    EXPECT_LE(motion.totalMs(), test.longestMs);
    EXPECT_EQ(motion.progressAt(0), 0);
    EXPECT_EQ(motion.progressAt(motion.totalMs()), 1);
    double highest = 0;
    for (int ms = 0; ms <= motion.totalMs(); ++ms) highest = std::max(highest, motion.progressAt(ms));
    EXPECT_LE(highest, test.highest + 1e-9);
    // At rest from the last tenth of its time on: no jump when the animation ends.
    EXPECT_NEAR(motion.progressAt(motion.totalMs() * 0.9), 1, 0.025);
  }
  const Motion easing = Motion::easeInOut(160ms);
  EXPECT_NEAR(easing.progressAt(80), 0.5, 1e-6) << "symmetric about the middle";
  EXPECT_LT(easing.progressAt(16), 0.1) << "starts slowly";
  EXPECT_GT(Motion::spring(0.34, 0.9).progressAt(170), 0.8) << "a spring is most of the way after half its response";
}

// The rest time is the millisecond after the last one the spring is more than a thousandth away
// from its target, over its first ten seconds: the same whether it swings (light damping, where it
// comes back near the target many times before it stays) or creeps (critical and heavy damping).
TEST(MotionTest, ASpringRestsAfterItsLastMillisecondAwayFromTheTarget) {
  const struct {
    double response;
    double damping;
    int restMs;
  } cases[] = {
      {0.34, 0.9, 454}, {0.28, 0.92, 293}, {0.3, 0.2, 1578}, {0.5, 0.05, 10'000},
      {0.3, 1.0, 441},  {0.3, 1.5, 884},   {0.2, 1.0, 294},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << test.response << " s, damping " << test.damping);
    EXPECT_EQ(Motion::spring(test.response, test.damping).totalMs(), test.restMs);
    // Asked again (views make their motions on every update), the same.
    EXPECT_EQ(Motion::spring(test.response, test.damping).totalMs(), test.restMs);
  }
}

TEST(MotionTest, NoMotionAndReducedMotionAreInstant) {
  EXPECT_TRUE(Motion::none().isInstant());
  EXPECT_EQ(Motion::none().progressAt(0), 1);
  EXPECT_TRUE(Motion::spring(0, 0.9).isInstant()) << "a spring with no response cannot run";
  EXPECT_TRUE(Motion::easeInOut(0ms).isInstant());
  ScopedEnvironment environment;
  environment.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("1"));
  EXPECT_TRUE(Motion::easeInOut(160ms).unlessMotionReduced().isInstant());
  environment.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("0"));
  EXPECT_EQ(Motion::easeInOut(160ms).unlessMotionReduced().totalMs(), 160);
}

namespace {
// A white parent with a black 100 by 50 view at (50, 100).
class OverlayTransitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.resize(200, 200);
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(Qt::white));
    view = new QWidget(&parent);
    view->setGeometry(50, 100, 100, 50);
    view->setAutoFillBackground(true);
    view->setPalette(QPalette(Qt::black));
    view->hide();
    parent.show();
  }
  // The parent as drawn now, its views included.
  QImage picture() {
    QImage image(parent.size(), QImage::Format_RGB32);
    parent.render(&image);
    return image;
  }
  int greyAt(int x, int y) { return qGray(picture().pixel(x, y)); }
  void deleteLeftovers() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  ManualAnimationDriver clock;
  QWidget parent;
  QPointer<QWidget> view;
};
}  // namespace

TEST_F(OverlayTransitionTest, AViewFadesAndMovesInFromTheTopAndRestsWithoutItsEffect) {
  OverlayTransition::enter(view, TransitionStyle::fadeAndMoveFrom(Qt::TopEdge), Motion::easeInOut(160ms));
  EXPECT_TRUE(view->isVisible());
  clock.advance(0);
  EXPECT_EQ(greyAt(100, 125), 255) << "out of sight above the parent at first";
  clock.advance(80);
  // Half way: half its travel of 150 left to go, and half transparent.
  EXPECT_EQ(greyAt(100, 125), 255);
  EXPECT_NEAR(greyAt(100, 125 - 75), 128, 3);
  clock.advance(100);
  EXPECT_EQ(greyAt(100, 125), 0);
  EXPECT_EQ(greyAt(100, 90), 255);
  EXPECT_FALSE(view->graphicsEffect()) << "a view at rest is drawn as it is";
  EXPECT_FALSE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(OverlayTransitionTest, ALeavingViewIgnoresTheMouseAndIsDeletedOnceGone) {
  view->show();
  OverlayTransition::leave(view, TransitionStyle::fadeOnly(), Motion::easeInOut(200ms));
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
  clock.advance(100);
  EXPECT_NEAR(greyAt(100, 125), 128, 3) << "fading where it stands";
  clock.advance(120);
  deleteLeftovers();
  EXPECT_FALSE(view);
  EXPECT_EQ(greyAt(100, 125), 255);
}

TEST_F(OverlayTransitionTest, AViewTurnedBackOnItsWayInLeavesFromWhereItWas) {
  OverlayTransition::enter(view, TransitionStyle::fadeOnly(), Motion::easeInOut(200ms));
  clock.advance(0);
  clock.advance(100);
  const double halfway = OverlayTransition::of(view)->progress();
  EXPECT_NEAR(halfway, 0.5, 0.01);
  OverlayTransition::leave(view, TransitionStyle::fadeOnly(), Motion::easeInOut(200ms));
  clock.advance(0);
  clock.advance(10);
  EXPECT_LT(OverlayTransition::of(view)->progress(), halfway) << "no jump back to fully shown";
  EXPECT_GT(OverlayTransition::of(view)->progress(), 0.4);
  clock.advance(300);
  deleteLeftovers();
  EXPECT_FALSE(view);
}

TEST_F(OverlayTransitionTest, AScaledViewGrowsFromItsAnchor) {
  OverlayTransition::enter(view, {false, std::nullopt, 0.5, Qt::AlignTop | Qt::AlignLeft}, Motion::easeInOut(160ms));
  clock.advance(0);
  // Half size, pinned at its top-left corner (50, 100).
  EXPECT_EQ(greyAt(60, 105), 0);
  EXPECT_EQ(greyAt(140, 145), 255);
  clock.advance(200);
  EXPECT_EQ(greyAt(140, 145), 0);
}

TEST_F(OverlayTransitionTest, WithoutMotionViewsComeAndGoAtOnce) {
  OverlayTransition::enter(view, TransitionStyle::fadeOnly(), Motion::none());
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(view->graphicsEffect());
  EXPECT_EQ(greyAt(100, 125), 0);
  OverlayTransition::leave(view, TransitionStyle::fadeOnly(), Motion::none());
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->isVisible()) << "hidden now, deleted on the next turn";
  deleteLeftovers();
  EXPECT_FALSE(view);
}

// A window that has not shown yet gets its views as they are: a motion there would only be drawn
// over the window's first paintings.
TEST_F(OverlayTransitionTest, AViewEnteringAWindowNotShownYetIsThereAtOnce) {
  parent.hide();
  OverlayTransition::enter(view, TransitionStyle::fadeOnly(), Motion::easeInOut(160ms));
  EXPECT_FALSE(view->graphicsEffect());
  EXPECT_FALSE(OverlayTransition::of(view));
  parent.show();
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(greyAt(100, 125), 0);
}
