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
