/*
 * Checks that the three flashcard records write fixed JSON keys and read back equal, and that
 * reading refuses incomplete or mistyped objects with an empty optional.
 */
#include "flashcards/records/Flashcard.h"
#include "flashcards/records/FlashcardDocSummary.h"
#include "flashcards/records/FlashcardReview.h"

#include <QTimeZone>

#include <gtest/gtest.h>

TEST(FlashcardRecordsTest, JsonKeysAndDatesRoundTrip) {
  const QDateTime created(QDate(2026, 3, 4), QTime(10, 0, 0, 250), QTimeZone::utc());
  const Flashcard card{"9B2F0C1E-0000-4000-8000-000000000001",
                       "doc",
                       "Biology",
                       "/books/bio.pdf",
                       12,
                       "What is osmosis?",
                       "Water crossing a membrane.",
                       created,
                       created.addDays(3),
                       2.36,
                       6,
                       2};
  const QJsonObject json = card.toJson();
  // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order the
  // record writes them in.
  EXPECT_EQ(json.keys(), QStringList({"back", "createdAt", "docId", "docSource", "docTitle", "easeFactor", "front",
                                      "id", "intervalDays", "nextReviewAt", "pageIndex", "repetitions"}));
  // Dates are seconds since 2001-01-01 UTC.
  EXPECT_DOUBLE_EQ(json.value("createdAt").toDouble(),
                   QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).msecsTo(created) / 1000.0);
  // The creation time ends in 250 ms, so it is stored as 794311200.25 seconds. Whole seconds would
  // lose the fraction and the records would differ.
  EXPECT_EQ(Flashcard::fromJson(json), card);
  QJsonObject missing = json;
  missing.remove("back");
  EXPECT_EQ(Flashcard::fromJson(missing), std::nullopt);
  // The string "6" is not converted to the number 6: a value of the wrong kind rejects the whole
  // card.
  QJsonObject wrongKind = json;
  wrongKind.insert("intervalDays", "6");
  EXPECT_EQ(Flashcard::fromJson(wrongKind), std::nullopt);

  const FlashcardDocSummary summary{"doc", "Biology", 30, 4};
  EXPECT_EQ(summary.toJson().keys(), QStringList({"docTitle", "due", "id", "total"}));
  EXPECT_EQ(FlashcardDocSummary::fromJson(summary.toJson()), summary);

  const FlashcardReview review{card.id, 3, created};
  EXPECT_EQ(review.toJson().keys(), QStringList({"cardId", "quality", "reviewedAt"}));
  EXPECT_EQ(FlashcardReview::fromJson(review.toJson()), review);
  // `reviewedAt` is absent here, and no default date is filled in.
  EXPECT_EQ(FlashcardReview::fromJson(QJsonObject{{"cardId", card.id}, {"quality", 3}}), std::nullopt);
}
