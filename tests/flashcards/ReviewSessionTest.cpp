/*
 * Checks how a grade becomes the next due date and how a review session starts, moves on and ends.
 * schedule() is tried on its own with cards built in memory. The session tests store cards with
 * due times around the fixture's clock, call startReview() or reviewCard(), then grade() or
 * advance(), and read back the store, the status events and the flashcard tables. Grading writes a
 * review row and a new due date before moving on, while advancing only moves on. A session over
 * due cards can refill itself once with the rest of its document; the others end at their last
 * card.
 */
#include "FlashcardFixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {
// Sets only the fields that scheduling works from, plus an id to show that the result is still the
// same card.
Flashcard scheduled(double easeFactor, int intervalDays, int repetitions) {
  Flashcard card;
  card.id = "card";
  card.easeFactor = easeFactor;
  card.intervalDays = intervalDays;
  card.repetitions = repetitions;
  return card;
}
}  // namespace

class ReviewSessionTest : public FlashcardTest {
 protected:
  int reviewRows() const {
    Statement query = db->prepare("SELECT COUNT(*) FROM flashcard_review;");
    // -1 tells a query that gave no row apart from a table with no reviews, which counts 0.
    return query.next() ? query.integer(0) : -1;
  }
  QStringList messages() const {
    QStringList texts;
    // The newest event comes first in the status, so prepending turns the texts into the order in
    // which they were reported.
    for (const StatusEvent& event : status.events()) texts.prepend(event.message);
    return texts;
  }
};

TEST_F(ReviewSessionTest, SchedulingFollowsSm2) {
  // The worked example from a new card, each step from the one before.
  const struct {
    FlashcardGrade grade;
    int interval, repetitions;
    double easeFactor;
  } steps[] = {{FlashcardGrade::easy, 1, 1, 2.6},
               {FlashcardGrade::easy, 6, 2, 2.7},
               {FlashcardGrade::easy, 16, 3, 2.8},  // 6 × 2.7 = 16.2
               {FlashcardGrade::hard, 45, 4, 2.66},  // 16 × 2.8 = 44.8
               {FlashcardGrade::missed, 1, 0, 1.86}};
  // The ease factor moves by 0.1 for easy, -0.14 for hard and -0.8 for missed, so 2.8 becomes 2.66
  // and then 1.86. The first two successes give 1 and 6 days; later ones multiply the interval by
  // the ease factor from before the grade, which is why 6 is multiplied by 2.7 and not by 2.8.
  Flashcard card = scheduled(2.5, 1, 0);
  for (const auto& step : steps) {
    // The result feeds the next step, so one wrong step makes the later ones fail too.
    card = controller.schedule(card, flashcardQuality(step.grade));
    EXPECT_EQ(card.intervalDays, step.interval) << step.interval;
    EXPECT_EQ(card.repetitions, step.repetitions) << step.interval;
    EXPECT_NEAR(card.easeFactor, step.easeFactor, 1e-9) << step.interval;
    // The due date counts from the moment of grading, not from the date the card was due before.
    EXPECT_EQ(card.nextReviewAt, clock.wallNow().addDays(step.interval));
  }

  const struct {
    const char* name;
    Flashcard before;
    int quality;
    int interval, repetitions;
    double easeFactor;
  } cases[] = {
      {"hard on a new card", scheduled(2.5, 1, 0), 3, 1, 1, 2.36},
      {"missed keeps the floor", scheduled(1.5, 12, 4), 0, 1, 0, 1.3},
      {"1.3 rounds down", scheduled(1.3, 1, 2), 5, 1, 3, 1.4},
      {"4.5 rounds up", scheduled(2.25, 2, 2), 5, 5, 3, 2.35},
      {"quality above 5 counts as 5", scheduled(2.5, 1, 1), 9, 6, 2, 2.6},
      {"quality below 0 counts as 0", scheduled(2.5, 6, 2), -4, 1, 0, 1.7},
      {"a huge interval is capped", scheduled(2.5, 30000, 9), 5, 36500, 10, 2.6},
  };
  // The limits in numbers: 1.5 - 0.8 = 0.7 is lifted to 1.3, 2 × 2.25 = 4.5 days becomes 5, and
  // 30000 × 2.5 = 75000 days is cut to 36500. A quality of 9 adds 0.1 like 5 does, and -4 takes
  // off 0.8 like 0 does.
  for (const auto& c : cases) {
    const Flashcard after = controller.schedule(c.before, c.quality);
    EXPECT_EQ(after.intervalDays, c.interval) << c.name;
    EXPECT_EQ(after.repetitions, c.repetitions) << c.name;
    EXPECT_NEAR(after.easeFactor, c.easeFactor, 1e-9) << c.name;
    EXPECT_EQ(after.id, "card") << c.name;
  }
}

TEST_F(ReviewSessionTest, ADueDateAcrossADaylightSavingChangeKeepsItsWallClockTime) {
  // Declared first, so it runs after the zone is put back.
  struct ReadZoneAgain {
    ~ReadZoneAgain() { tzset(); }
  } readZoneAgain;
  ScopedEnvironment zone;
  zone.set("TZ", "America/New_York");
  // The C library keeps the zone it read earlier, so a changed TZ counts only after this call.
  tzset();
  // Saturday 7 March 2026, 09:30 EST; clocks go forward on the 8th.
  advance(clock.wallNow().secsTo(QDateTime(QDate(2026, 3, 7), QTime(14, 30), QTimeZone::utc())));
  const Flashcard after = controller.schedule(scheduled(2.5, 1, 1), 5);
  // The card has one success behind it, so this second one gives the fixed 6 days, enough to cross
  // the change of clocks.
  ASSERT_EQ(after.intervalDays, 6);
  EXPECT_EQ(after.nextReviewAt.toLocalTime().date(), QDate(2026, 3, 13));
  EXPECT_EQ(after.nextReviewAt.toLocalTime().time(), QTime(9, 30));
  // 8 March has only 23 hours, so six calendar days are 518400 - 3600 = 514800 seconds. Adding six
  // times 86400 seconds instead would land at 10:30.
  EXPECT_EQ(clock.wallNow().secsTo(after.nextReviewAt), 6 * 86400 - 3600);
}

TEST_F(ReviewSessionTest, ADueSessionContinuesWithTheRestOfItsDocumentThenCompletes) {
  // The last two arguments place a card's creation and its due time relative to now: -60 is
  // already due, 3600 is not yet.
  for (const char* id : {"due-1", "due-2", "due-3"}) storeCard(id, "doc", -600, -60);
  storeCard("later-1", "doc", -500, 3600);
  storeCard("later-2", "doc", -400, 7200);
  storeCard("elsewhere", "other", -300, -60);

  controller.startReview(true, QString("doc"), false, runtime());
  EXPECT_EQ(ui.quizStudyMode(), QuizStudyMode::flashcards);
  EXPECT_EQ(ui.activeModal(), ActiveModal::quiz);
  EXPECT_EQ(store.sessionCards().size(), 3);
  EXPECT_EQ(store.progressLabel(), "1/3");
  // The third grade leaves the last due card, and that is what swaps the two later cards into the
  // session.
  for (int i = 0; i < 3; ++i) controller.grade(FlashcardGrade::easy, runtime());

  EXPECT_EQ(ids(store.sessionCards()), (QStringList{"later-1", "later-2"}));
  EXPECT_EQ(store.currentCard()->id, "later-1");
  EXPECT_TRUE(store.isReviewing());
  EXPECT_FALSE(store.sessionDueOnly);
  EXPECT_EQ(store.sessionStatusMessage(), "Revision set completed. Continuing with remaining cards.");
  // Only the card of the other document is still due; it stays out of the session, which is
  // limited to "doc".
  EXPECT_EQ(store.dueCount(), 1) << "counts refreshed as the session continues";

  controller.grade(FlashcardGrade::hard, runtime());
  store.setIsFlipped(true);
  controller.grade(FlashcardGrade::missed, runtime());
  EXPECT_FALSE(store.isReviewing());
  EXPECT_TRUE(store.sessionCompleted());
  EXPECT_FALSE(store.currentCard());
  // The text set at the refill stays to the end, because the session has already continued once.
  EXPECT_EQ(store.sessionStatusMessage(), "Revision set completed. Continuing with remaining cards.");
  EXPECT_EQ(messages(), (QStringList{"Review: 3 cards due", "Due cards finished \u00b7 continuing with remaining cards",
                                     "Review complete"}));
  EXPECT_EQ(status.current(), "Review complete");

  // Three due cards and two remaining ones were graded, one row for each grade.
  EXPECT_EQ(reviewRows(), 5);
  EXPECT_EQ(db->dueFlashcardCount(QString("doc")), 0) << "every graded card is rescheduled";
  EXPECT_EQ(db->dueFlashcardCount(QString("other")), 1);
  Statement missed = db->prepare("SELECT interval_days, repetitions FROM flashcard WHERE id = 'later-2';");
  ASSERT_TRUE(missed.next());
  // A miss sets the card back to a 1-day interval and no successes. It is due tomorrow, so even
  // this card does not count as due now.
  EXPECT_EQ(missed.integer(0), 1);
  EXPECT_EQ(missed.integer(1), 0);
}

TEST_F(ReviewSessionTest, OtherSessionsEndAtTheirLastCard) {
  storeCard("a", "doc", -600, -60);
  storeCard("b", "doc", -500, 3600);

  // Over all cards: a card extracted meanwhile does not extend it.
  controller.startReview(false, std::nullopt, true, runtime());
  // The third argument asks for the newest first: b was created at -500 and a at -600.
  ASSERT_EQ(ids(store.sessionCards()), (QStringList{"b", "a"}));
  storeCard("new", "doc", 0, 0);
  controller.advance(runtime());
  controller.advance(runtime());
  EXPECT_TRUE(store.sessionCompleted());
  EXPECT_EQ(store.sessionStatusMessage(), "");
  EXPECT_EQ(reviewRows(), 0) << "skipping writes nothing";
  // These are a and the new card, whose due time is exactly now and so already counts. Skipping a
  // left it due.
  EXPECT_EQ(db->dueFlashcardCount(std::nullopt), 2);

  // Due cards with nothing else left in scope.
  storeCard("only-due", "all-due", -60, -60);
  controller.startReview(true, QString("all-due"), false, runtime());
  ASSERT_EQ(store.sessionCards().size(), 1);
  controller.advance(runtime());
  EXPECT_TRUE(store.sessionCompleted());
  // With no other card in the document there is nothing to continue with, so the second sentence
  // of the message is absent.
  EXPECT_EQ(store.sessionStatusMessage(), "Revision set completed.");

  // One card on its own.
  const Flashcard single = db->flashcards(QString("doc"), false).last();
  // Earlier sessions in this test have already reported events, so only the difference in number
  // tells whether starting adds one.
  const qsizetype reported = status.events().size();
  controller.reviewCard(single, runtime());
  EXPECT_EQ(status.events().size(), reported) << "starting it reports nothing";
  EXPECT_EQ(store.currentCard(), single);
  // The filter comes from the card itself, as reviewCard() is given no document.
  EXPECT_EQ(store.sessionFilterDocId, QString("doc"));
  EXPECT_TRUE(store.sessionRecentFirst);
  // Other cards of the document exist, yet the session ends here: it was not started as a due-only
  // one.
  controller.grade(FlashcardGrade::easy, runtime());
  EXPECT_TRUE(store.sessionCompleted());
  EXPECT_FALSE(store.isReviewing());
  EXPECT_EQ(status.current(), "Review complete");
}

TEST_F(ReviewSessionTest, StartingReportsTheCardCount) {
  storeCard("one", "solo", -60, -60);
  // None of these is due yet, so the 12 reported below is the size of the session and not a count
  // of due cards.
  for (int i = 0; i < 12; ++i) storeCard(QString("many-%1").arg(i), "many", -60, 3600);
  controller.startReview(true, QString("solo"), false, runtime());
  EXPECT_EQ(status.current(), "Review: 1 card due");
  // " due" ends the text of a session over all cards too.
  controller.startReview(false, QString("many"), false, runtime());
  EXPECT_EQ(status.current(), "Review: 12 cards due");
}

TEST_F(ReviewSessionTest, NoCardsLeavesTheSessionAndSaysWhy) {
  const Flashcard card = storeCard("a", "doc", -60, 3600);
  // Leaves a session running, so that the failed starts below have something they could wrongly
  // overwrite.
  controller.reviewCard(card, runtime());
  ui.setActiveModal(std::nullopt);
  const struct {
    bool dueOnly;
    std::optional<QString> docId;
    const char* lastError;
    const char* report;
  } cases[] = {{true, QString("doc"), "No cards due", "No flashcards due"},
               {false, QString("empty"), "No cards yet", "No flashcards yet"}};
  for (const auto& c : cases) {
    // Closed before each try, so that finding the quiz modal open shows that a failed start opens
    // it too.
    ui.setActiveModal(std::nullopt);
    controller.startReview(c.dueOnly, c.docId, true, runtime());
    EXPECT_EQ(store.lastError(), c.lastError);
    EXPECT_EQ(status.current(), c.report);
    EXPECT_EQ(status.events().first().message, c.report);
    EXPECT_EQ(ui.activeModal(), ActiveModal::quiz);
    EXPECT_EQ(store.currentCard(), card) << "the session is untouched";
    EXPECT_TRUE(store.isReviewing());
    // The first case asked for due cards only. False here shows that the settings of a failed
    // start are not kept.
    EXPECT_FALSE(store.sessionDueOnly);
  }
}

TEST_F(ReviewSessionTest, ExitingKeepsTheSessionCardsButShowsNone) {
  for (const char* id : {"a", "b", "c"}) storeCard(id, "doc");
  controller.startReview(true, std::nullopt, false, runtime());
  controller.advance(runtime());
  store.setIsFlipped(true);
  const QList<Flashcard> cards = store.sessionCards();

  // Gets the store alone, so it cannot reach the database, the status or the modal.
  FlashcardController::exitReview(store);
  EXPECT_EQ(store.sessionCards(), cards);
  EXPECT_EQ(store.sessionIndex(), 1);
  EXPECT_FALSE(store.currentCard());
  EXPECT_FALSE(store.isReviewing());
  EXPECT_FALSE(store.sessionCompleted());
  EXPECT_FALSE(store.isFlipped());
  EXPECT_EQ(ui.activeModal(), ActiveModal::quiz) << "the modal is left to its owner";

  // The index still points at a card in the list, but grading goes by the current card, and there
  // is none.
  controller.grade(FlashcardGrade::easy, runtime());
  EXPECT_EQ(reviewRows(), 0) << "no card on screen, nothing graded";
}
