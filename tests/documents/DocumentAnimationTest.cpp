/*
 * Checks the shape of the animation curves by sampling their progress, where 0 is the start and 1
 * the target. The ease-out curves must lead early and end at 1, and the spring must pass its
 * target only slightly and stay close to it from its settle time on.
 */
#include "documents/tabs/DocumentAnimation.h"

#include <gtest/gtest.h>

TEST(DocumentAnimationTest, EaseOutsRiseFastThenSettle) {
  for (const EaseOutAnimation& animation : {DocumentAnimation::quickEaseOut, DocumentAnimation::selectionEaseOut}) {
    EXPECT_DOUBLE_EQ(animation.progress(0), 0);
    EXPECT_NEAR(animation.progress(1), 1, 1e-9);
    EXPECT_GT(animation.progress(0.5), 0.6) << "more than half the way at half the time";
    EXPECT_LT(animation.progress(0.5), animation.progress(0.6));
  }
}

TEST(DocumentAnimationTest, TheToggleSpringBarelyOvershootsAndSettles) {
  const SpringAnimation& spring = DocumentAnimation::toggleSpring;
  EXPECT_EQ(spring.progress(0), 0);
  double peak = 0;
  // Samples every millisecond of the first second to catch the peak, which must lie less than 0.1
  // percent above the target.
  for (int ms = 0; ms <= 1000; ++ms) peak = std::max(peak, spring.progress(ms / 1000.0));
  EXPECT_GT(peak, 1.0) << "a damping fraction under 1 overshoots";
  EXPECT_LT(peak, 1.001);
  const double settled = spring.settleDuration().count() / 1000.0;
  EXPECT_GT(settled, 0.1);
  EXPECT_LT(settled, 1.0);
  for (double t = settled; t < settled + 1; t += 0.01) EXPECT_NEAR(spring.progress(t), 1, 0.001) << t;
  EXPECT_GT(std::abs(spring.progress(settled * 0.5) - 1), 0.001) << "not settled long before";

  // With a damping fraction of 1.0 the spring approaches its target without ever passing it.
  const SpringAnimation critical{0.28, 1.0, 0};
  for (double t = 0; t < 2; t += 0.01) EXPECT_LE(critical.progress(t), 1.0);
  EXPECT_NEAR(critical.progress(critical.settleDuration().count() / 1000.0), 1, 0.001);
}
