/*
 * Tests the recording pill: where it accepts clicks, how wide it is for a given time, and how its
 * dot pulses. Clicks are sent to points worked out from the pill's own shape, which is smaller
 * than the widget because of the shadow. The pulse runs on a manual animation driver, so the
 * opacity can be read at exact moments, and the reduced motion setting is changed through the
 * environment before the pill it should affect is built.
 */
#include "shell/views/LiveRecordingIndicator.h"
#include "support/ManualAnimationDriver.h"
#include "support/ScopedEnvironment.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(LiveRecordingIndicatorTest, AClickAnywhereOnThePillTapsOnce) {
  int taps = 0;
  LiveRecordingIndicator pill(QStringLiteral("0:42"), [&taps] { ++taps; });
  // No layout sizes the pill here, so it gets its hinted size before its shape is read.
  pill.resize(pill.sizeHint());
  pill.show();
  EXPECT_EQ(pill.toolTip(), "Live Mode recording — click to show transcript");
  const QRectF shape = pill.pillRect();
  // The dot, the middle of the label, the time, and the padding at either end.
  const QPointF points[] = {{shape.left() + 14, shape.center().y()},
                            shape.center(),
                            {shape.right() - 14, shape.center().y()},
                            {shape.left() + 3, shape.center().y()},
                            {shape.right() - 3, shape.top() + 3}};
  for (const QPointF& point : points) {
    SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
    // Compared with the count just before, so a click that taps twice fails at its own point.
    const int before = taps;
    QTest::mouseClick(&pill, Qt::LeftButton, {}, point.toPoint());
    EXPECT_EQ(taps, before + 1);
  }
  QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(taps, 5) << "the shadow around the pill is not the button";
}

TEST(LiveRecordingIndicatorTest, TheTimeKeepsItsWidthAsTheDigitsChange) {
  LiveRecordingIndicator pill(QStringLiteral("1:11"), {});
  const QSize narrowDigits = pill.sizeHint();
  pill.setElapsed(QStringLiteral("8:08"));
  EXPECT_EQ(pill.elapsed(), "8:08");
  // Narrow and wide digits must take the same room, so the pill does not jitter each second; only
  // an additional digit, as in 18:08, may widen it.
  EXPECT_EQ(pill.sizeHint(), narrowDigits);
  pill.setElapsed(QStringLiteral("18:08"));
  EXPECT_GT(pill.sizeHint().width(), narrowDigits.width());
}

TEST(LiveRecordingIndicatorTest, TheDotPulsesFromFullEachTimeUnlessMotionIsReduced) {
  ScopedEnvironment environment;
  // Set explicitly so that a setting on the machine running the test cannot switch the pulse off.
  environment.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("0"));
  ManualAnimationDriver frames;
  {
    LiveRecordingIndicator pill(QStringLiteral("0:01"), {});
    pill.show();
    EXPECT_EQ(pill.dotOpacity(), 1);
    // Delivers a first frame at time zero, from which the following steps are counted. At 400 the
    // dot is between its extremes, at 800 dimmest, at 1600 full and at 2400 dimmest again.
    frames.advance(0);
    frames.advance(400);
    EXPECT_GT(pill.dotOpacity(), LiveRecordingIndicator::dimmedDotOpacity + 0.1);
    EXPECT_LT(pill.dotOpacity(), 0.9);
    frames.advance(400);
    EXPECT_NEAR(pill.dotOpacity(), LiveRecordingIndicator::dimmedDotOpacity, 0.01);
    // Changed while the dot is at its dimmest: a restart would put it at full here and leave it
    // dim 800 later, the opposite of what is expected.
    pill.setElapsed(QStringLiteral("0:02"));
    frames.advance(800);
    EXPECT_NEAR(pill.dotOpacity(), 1, 0.01) << "back to full, and a new time did not restart it";
    frames.advance(800);
    EXPECT_NEAR(pill.dotOpacity(), LiveRecordingIndicator::dimmedDotOpacity, 0.01) << "and on again";
  }
  LiveRecordingIndicator next(QStringLiteral("0:00"), {});
  next.show();
  EXPECT_EQ(next.dotOpacity(), 1) << "a new pill starts full";

  environment.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("1"));
  LiveRecordingIndicator still(QStringLiteral("0:00"), {});
  still.show();
  frames.advance(0);
  // A pulsing dot would be at its dimmest by now, so full opacity shows that no pulse is running.
  frames.advance(800);
  EXPECT_EQ(still.dotOpacity(), 1);
}
