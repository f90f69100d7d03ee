/*
 * Checks the order in which banked questions come up for review, and the key and hash by which two
 * questions count as the same. Rows are made by hand with just the fields the priority needs, then
 * go through bankReviewPriority for the number or sortInReviewOrder for the order, highest first.
 * These tests pass a fixed moment so that ages are exact. The clock test leaves the moment out and
 * moves the shared manual clock instead.
 */
#include "quiz/engine/QuizController.h"
#include "support/ManualClockFixture.h"

#include <gtest/gtest.h>

namespace {
const QDateTime reviewNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// Takes fractions, so 0.5 is 43,200,000 milliseconds back.
QDateTime daysBeforeNow(double days) { return reviewNow.addMSecs(qint64(-days * 86'400'000)); }

// An empty latestCorrect means that no result was recorded, which is not the same as a wrong one.
BankedQuizQuestion bankRow(const QString& id, int attempts, int correct, std::optional<bool> latestCorrect,
                           bool latestSkipped = false, std::optional<QDateTime> lastAttemptAt = std::nullopt) {
  BankedQuizQuestion row;
  row.id = id;
  row.attemptCount = attempts;
  row.correctCount = correct;
  row.latestCorrect = latestCorrect;
  row.latestSkipped = latestSkipped;
  row.lastAttemptAt = lastAttemptAt;
  return row;
}

QStringList rowIds(const QList<BankedQuizQuestion>& rows) {
  QStringList ids;
  for (const BankedQuizQuestion& row : rows) ids << row.id;
  return ids;
}
}  // namespace

TEST(QuizReviewOrderTest, PrioritiesFollowTheNewestAttemptThenAccuracyAndAge) {
  struct Case {
    const char* name;
    BankedQuizQuestion row;
    double priority;
  };
  // A wrong answer gives 160 plus 30 times the share of wrong attempts, so 2 of 3 right is 160 +
  // 10 = 170. A right one gives its age in days, up to 60, plus a share for past mistakes: 60 + 25
  // = 85 for 1 of 2. A missing attempt time counts as 30 days. A skip is tested before the result,
  // so 5 of 5 right still gives 180.
  const Case cases[] = {
      {"never attempted", bankRow("a", 0, 0, std::nullopt), 130},
      {"skipped, whatever the counts", bankRow("b", 5, 5, false, true, daysBeforeNow(2)), 180},
      {"wrong with 0 of 1 right", bankRow("c", 1, 0, false), 190},
      {"wrong with 2 of 3 right", bankRow("d", 3, 2, false), 170},
      {"right, 1 of 1, ten days ago", bankRow("e", 1, 1, true, false, daysBeforeNow(10)), 10},
      {"right, 1 of 2, a hundred days ago: days capped at 60", bankRow("f", 2, 1, true, false, daysBeforeNow(100)), 85},
      {"right, 1 of 1, no attempt time", bankRow("g", 1, 1, true), 30},
      {"right, 1 of 1, an attempt in the future counts as 0 days",
       bankRow("h", 1, 1, true, false, reviewNow.addDays(3)), 0},
      {"correctness not recorded, half a day ago", bankRow("i", 2, 2, std::nullopt, false, daysBeforeNow(0.5)), 0.5},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(QuizController::bankReviewPriority(c.row, reviewNow), c.priority, 1e-6) << c.name;
  }
}

TEST(QuizReviewOrderTest, BandsComeOutInOrderAndTiesKeepTheirReadingOrder) {
  // The skip's 180 lies inside the range for wrong answers: 1 of 4 right gives 160 + 22.5 = 182.5
  // and goes ahead of it, 1 of 2 gives 175 and goes behind. The three unseen rows tie at 130, so
  // their order shows that the sort is stable.
  QList<BankedQuizQuestion> rows = {
      bankRow("right-new", 1, 1, true, false, daysBeforeNow(1)),  // 1
      bankRow("unseen-1", 0, 0, std::nullopt),                      // 130
      bankRow("skipped", 2, 1, false, true),                        // 180
      bankRow("unseen-2", 0, 0, std::nullopt),                      // 130
      bankRow("wrong-mostly", 4, 1, false),                         // 182.5, above a skip
      bankRow("right-old", 1, 1, true, false, daysBeforeNow(40)),   // 40
      bankRow("wrong-once", 2, 1, false),                           // 175
      bankRow("unseen-3", 0, 0, std::nullopt),                      // 130
  };
  QuizController::sortInReviewOrder(rows, reviewNow);
  EXPECT_EQ(rowIds(rows), (QStringList{"wrong-mostly", "skipped", "wrong-once", "unseen-1", "unseen-2", "unseen-3",
                                       "right-old", "right-new"}));

  QList<BankedQuizQuestion> none;
  QuizController::sortInReviewOrder(none, reviewNow);
  EXPECT_TRUE(none.isEmpty());
  QList<BankedQuizQuestion> one = {bankRow("only", 1, 0, false)};
  QuizController::sortInReviewOrder(one, reviewNow);
  EXPECT_EQ(rowIds(one), QStringList{"only"});
}

// Adds nothing to the base fixture; it gives the clock test a suite name of its own.
class QuizReviewClockTest : public ManualClockTest {};

TEST_F(QuizReviewClockTest, WithoutAMomentThePriorityIsTakenAtTheSharedClocksPresent) {
  const BankedQuizQuestion row = bankRow("a", 1, 1, true, false, clock.wallNow());
  EXPECT_NEAR(QuizController::bankReviewPriority(row), 0, 1e-6);
  // The clock moves in seconds, so this is two days, and the unchanged row rises from 0 to 2.
  advance(2 * 86'400);
  EXPECT_NEAR(QuizController::bankReviewPriority(row), 2, 1e-6);
}

TEST(QuizReviewOrderTest, FingerprintsHashThePromptKeyAlone) {
  QuizQuestionState first;
  // Outer white space, runs of spaces, the tab and the capitals all vanish in the key. The options
  // and the right answer differ too, yet the hashes must match, as neither is part of the key.
  first.prompt = "  What   PRODUCES\tATP?\n";
  first.options = {"a", "b", "c", "d"};
  QuizQuestionState second;
  second.prompt = "what produces atp?";
  second.options = {"w", "x", "y", "z"};
  second.correctIndex = 3;
  EXPECT_EQ(QuizController::normalizedPromptKey(first), "what produces atp?");
  EXPECT_EQ(QuizController::stableHash(QuizController::normalizedPromptKey(first)),
            QuizController::stableHash(QuizController::normalizedPromptKey(second)));
  EXPECT_EQ(QuizController::stableHash(""), "cbf29ce484222325");
}
