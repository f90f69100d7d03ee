#include "DatabaseFixture.h"

#include <gtest/gtest.h>

class FlashcardStorageTest : public DatabaseTest {
 protected:
  // Cards are written by the flashcard code's own statement; this is that insert.
  void card(const QString& id, const QString& doc, int page, double createdOffset, double dueOffset) {
    const QDateTime now = clock.wallNow();
    Statement insert = db->prepare(
        "INSERT INTO flashcard (id, doc_id, doc_title, doc_source, page_index, front, back, created_at, "
        "next_review_at, ease_factor, interval_days, repetitions) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 2.5, 1, 0);");
    insert.bindAll(id, doc, "Title of " + doc, "/docs/" + doc, page, "Front " + id, "Back " + id,
                   now.addMSecs(qint64(createdOffset * 1000)), now.addMSecs(qint64(dueOffset * 1000)));
    ASSERT_TRUE(insert.run());
  }
  static QStringList ids(const QList<Flashcard>& cards) {
    QStringList result;
    for (const auto& c : cards) result << c.id;
    return result;
  }
  // Offsets in seconds from now: created in the past; due in the past, now or the future.
  void mixedFixture() {
    card("a-due", "a", 0, -300, -60);
    card("a-now", "a", 1, -200, 0);
    card("a-later", "a", 1, -100, 3600);
    card("b-due", "b", 4, -50, -10);
    card("c-later", "c", 2, -400, 86400);
  }
};

TEST_F(FlashcardStorageTest, CountsSummariesAndListsOnMixedDueDates) {
  mixedFixture();
  const struct {
    std::optional<QString> doc;
    int due, total;
  } counts[] = {{std::nullopt, 3, 5}, {"a", 2, 3}, {"b", 1, 1}, {"c", 0, 1}, {"none", 0, 0}};
  for (const auto& c : counts) {
    EXPECT_EQ(db->dueFlashcardCount(c.doc), c.due) << c.doc.value_or("all").toStdString();
    EXPECT_EQ(db->flashcardCount(c.doc), c.total) << c.doc.value_or("all").toStdString();
  }
  EXPECT_EQ(
      db->flashcardDocSummaries(),
      (QList<FlashcardDocSummary>{{"b", "Title of b", 1, 1}, {"a", "Title of a", 3, 2}, {"c", "Title of c", 1, 0}}));

  EXPECT_EQ(ids(db->dueFlashcards(std::nullopt, false)), QStringList({"a-due", "b-due", "a-now"}));
  EXPECT_EQ(ids(db->dueFlashcards(std::nullopt, true)), QStringList({"b-due", "a-now", "a-due"}));
  EXPECT_EQ(ids(db->dueFlashcards(QString("a"), false)), QStringList({"a-due", "a-now"}));
  EXPECT_EQ(ids(db->flashcards(std::nullopt, false)), QStringList({"a-due", "b-due", "a-now", "a-later", "c-later"}));
  EXPECT_EQ(ids(db->flashcards(QString("a"), true)), QStringList({"a-later", "a-now", "a-due"}));

  const Flashcard read = db->flashcards(QString("b"), false).first();
  const QDateTime now = clock.wallNow();
  EXPECT_EQ(read, (Flashcard{"b-due", "b", "Title of b", "/docs/b", 4, "Front b-due", "Back b-due", now.addSecs(-50),
                             now.addSecs(-10), 2.5, 1, 0}));

  EXPECT_TRUE(db->hasFlashcard("a", 1));
  EXPECT_FALSE(db->hasFlashcard("a", 2));
  EXPECT_FALSE(db->hasFlashcard("c", 0));
}

TEST_F(FlashcardStorageTest, ListsAreCappedAt200DueAnd500InAll) {
  execSql("BEGIN;");  // one commit for the whole fixture
  for (int i = 0; i < 520; ++i) {
    // 250 due cards, the later ones made later and due later; 270 not yet due.
    const bool due = i < 250;
    card(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), "doc", i, -10000 + i, due ? -1000 + i : 1000 + i);
  }
  execSql("COMMIT;");
  const auto soonest = db->dueFlashcards(std::nullopt, false);
  ASSERT_EQ(soonest.size(), 200);
  EXPECT_EQ(soonest.first().id, "c000");
  EXPECT_EQ(soonest.last().id, "c199");
  const auto newest = db->dueFlashcards(QString("doc"), true);
  ASSERT_EQ(newest.size(), 200);
  EXPECT_EQ(newest.first().id, "c249");
  EXPECT_EQ(newest.last().id, "c050");
  EXPECT_EQ(db->flashcards(std::nullopt, false).size(), 500);
  EXPECT_EQ(db->flashcardCount(std::nullopt), 520);
}

TEST_F(FlashcardStorageTest, DeletingCardsTakesTheirReviewsAlong) {
  mixedFixture();
  ASSERT_TRUE(db->recordFlashcardReview("a-due", 5));
  ASSERT_TRUE(db->recordFlashcardReview("b-due", 3));
  Statement review = db->prepare("SELECT card_id, quality, reviewed_at FROM flashcard_review WHERE card_id = 'b-due';");
  ASSERT_TRUE(review.next());
  EXPECT_EQ(review.integer(1), 3);
  EXPECT_EQ(review.instant(2), clock.wallNow());
  review = Statement();

  ASSERT_TRUE(db->deleteFlashcards(QString("a")));
  EXPECT_EQ(db->flashcardCount(QString("a")), 0);
  EXPECT_EQ(db->flashcardCount(QString("b")), 1);
  EXPECT_EQ(db->dueFlashcardCount(QString("b")), 1);
  EXPECT_EQ(db->flashcardDocSummaries().size(), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcard_review WHERE card_id = 'a-due';"), 0) << "no orphan reviews";
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcard_review;"), 1);

  ASSERT_TRUE(db->deleteFlashcards(std::nullopt));
  EXPECT_EQ(db->flashcardCount(std::nullopt), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcard_review;"), 0);
  EXPECT_TRUE(db->flashcardDocSummaries().isEmpty());

  makeWritesFail();
  EXPECT_FALSE(db->recordFlashcardReview("x", 0));
  EXPECT_FALSE(db->deleteFlashcards(std::nullopt));
}

namespace {
Flashcard newCard(const QString& id, const QString& doc, const QString& title, const QDateTime& created) {
  return {id, doc, title, "/docs/" + doc, 3, "Front " + id, "Back " + id, created, created, 2.5, 1, 0};
}
}  // namespace

TEST_F(FlashcardStorageTest, InsertedCardsReadBackNewAndDueAndAnExistingIdIsKept) {
  const QDateTime created = clock.wallNow();
  ASSERT_TRUE(db->insertFlashcard(newCard("card-1", "a", "Title", created)));
  Flashcard changed = newCard("card-1", "b", "Other", created.addSecs(60));
  changed.front = "Changed front";
  EXPECT_TRUE(db->insertFlashcard(changed)) << "ignored, not failed";

  const QList<Flashcard> cards = db->flashcards(std::nullopt, false);
  ASSERT_EQ(cards.size(), 1);
  EXPECT_EQ(cards[0], newCard("card-1", "a", "Title", created));
  EXPECT_EQ(cards[0].nextReviewAt, cards[0].createdAt);
  EXPECT_EQ(db->dueFlashcardCount(std::nullopt), 1) << "a new card is due at once";
}

TEST_F(FlashcardStorageTest, SummariesCarryTheNewestCardsTitleAndOrder) {
  const QDateTime ten = clock.wallNow();
  // Document a was saved under two titles; its newest card is the latest of all.
  ASSERT_TRUE(db->insertFlashcard(newCard("a-old", "a", "Old title", ten)));
  ASSERT_TRUE(db->insertFlashcard(newCard("b-1", "b", "Bee", ten.addSecs(1800))));
  ASSERT_TRUE(db->insertFlashcard(newCard("a-new", "a", "New title", ten.addSecs(3600))));
  ASSERT_TRUE(db->insertFlashcard(newCard("a-mid", "a", "Middle title", ten.addSecs(600))));
  advance(7200);
  EXPECT_EQ(db->flashcardDocSummaries(), (QList<FlashcardDocSummary>{{"a", "New title", 3, 3}, {"b", "Bee", 1, 1}}));
}

TEST_F(FlashcardStorageTest, DeletingOneCardTakesOnlyItsReviews) {
  const QDateTime now = clock.wallNow();
  ASSERT_TRUE(db->insertFlashcard(newCard("gone", "a", "T", now)));
  ASSERT_TRUE(db->insertFlashcard(newCard("kept", "a", "T", now)));
  ASSERT_TRUE(db->recordFlashcardReview("gone", 5));
  ASSERT_TRUE(db->recordFlashcardReview("gone", 0));
  ASSERT_TRUE(db->recordFlashcardReview("kept", 3));

  ASSERT_TRUE(db->deleteFlashcard("gone"));
  EXPECT_EQ(ids(db->flashcards(std::nullopt, false)), QStringList{"kept"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcard_review WHERE card_id = 'gone';"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcard_review WHERE card_id = 'kept';"), 1);

  makeWritesFail();
  EXPECT_FALSE(db->deleteFlashcard("kept"));
  EXPECT_FALSE(db->insertFlashcard(newCard("more", "a", "T", now)));
}

TEST_F(FlashcardStorageTest, ReschedulingWritesTheScheduleAndCapsTheInterval) {
  const QDateTime now = clock.wallNow();
  ASSERT_TRUE(db->insertFlashcard(newCard("c", "a", "T", now)));
  Flashcard card = newCard("c", "a", "T", now);
  card.front = "not written";
  card.nextReviewAt = now.addDays(6);
  card.easeFactor = 2.36;
  card.repetitions = 2;
  const struct {
    int interval, stored;
  } cases[] = {{6, 6}, {36500, 36500}, {36501, 36500}, {1'000'000, 36500}};
  for (const auto& [interval, stored] : cases) {
    card.intervalDays = interval;
    ASSERT_TRUE(db->rescheduleFlashcard(card));
    const Flashcard read = db->flashcards(std::nullopt, false).first();
    EXPECT_EQ(read.intervalDays, stored) << interval;
    EXPECT_EQ(read.nextReviewAt, now.addDays(6));
    EXPECT_DOUBLE_EQ(read.easeFactor, 2.36);
    EXPECT_EQ(read.repetitions, 2);
    EXPECT_EQ(read.front, "Front c") << "only the schedule changes";
  }
}

TEST_F(FlashcardStorageTest, AGradeStoresTheScheduleWithItsReviewOrNeither) {
  const QDateTime now = clock.wallNow();
  ASSERT_TRUE(db->insertFlashcard(newCard("c", "a", "T", now)));
  Flashcard graded = newCard("c", "a", "T", now);
  graded.nextReviewAt = now.addDays(1);
  graded.repetitions = 1;
  ASSERT_TRUE(db->recordFlashcardGrade(graded, 5));
  EXPECT_EQ(db->flashcards(std::nullopt, false).first().repetitions, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcard_review WHERE card_id = 'c' AND quality = 5;"), 1);

  // The review row is refused: the schedule written just before it goes back too.
  execSql("CREATE TRIGGER refuse_review BEFORE INSERT ON flashcard_review BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  graded.repetitions = 2;
  graded.nextReviewAt = now.addDays(6);
  EXPECT_FALSE(db->recordFlashcardGrade(graded, 5));
  const Flashcard kept = db->flashcards(std::nullopt, false).first();
  EXPECT_EQ(kept.repetitions, 1);
  EXPECT_EQ(kept.nextReviewAt, now.addDays(1));
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcard_review;"), 1);
}
