/*
 * Checks what deleting one card, clearing a document and clearing everything do to a running
 * review session, to the counts shown and to the record of pages already extracted. A test stores
 * cards in the fixture's database, puts a session over them straight into the store, then calls
 * the controller with runtime(). The results are read back from the store, the database, the
 * status events and the number of server requests. The store keeps the card list, the index and
 * the current card separately, so the session helper has to set them together.
 */
#include "FlashcardFixture.h"

#include <gtest/gtest.h>

class FlashcardStoreTest : public FlashcardTest {
 protected:
  // A session over these cards, showing the one at `index` with its answer side up.
  void showSession(const QList<Flashcard>& cards, int index) {
    store.setSessionCards(cards);
    store.setSessionIndex(index);
    // index must be a valid position in cards, as at() allows nothing outside the list.
    store.setCurrentCard(cards.at(index));
    // Starting flipped lets a later check that the card is not flipped prove the controller turned
    // it back.
    store.setIsFlipped(true);
    store.setIsReviewing(true);
    store.setSessionCompleted(false);
  }
};

TEST_F(FlashcardStoreTest, ProgressLabelCountsTheCardOnScreen) {
  EXPECT_EQ(store.progressLabel(), "");
  const Flashcard first = storeCard("first", "doc");
  showSession({first}, 0);
  EXPECT_EQ(store.progressLabel(), "1/1");
  // The index counts from 0 and the label from 1, so index 1 of three cards reads "2/3".
  showSession({first, storeCard("second", "doc"), storeCard("third", "doc")}, 1);
  EXPECT_EQ(store.progressLabel(), "2/3");
}

TEST_F(FlashcardStoreTest, DeletingACardKeepsTheSessionOnAShownCard) {
  const struct {
    const char* name;
    int shown;
    QString deleted;
    QStringList left;
    QString nowShown;
  } cases[] = {
      {"the current card: the next comes up", 1, "b", {"a", "c"}, "c"},
      {"the last card while current: the new last", 2, "c", {"a", "b"}, "b"},
      {"an earlier card: the shown index is kept", 1, "a", {"b", "c"}, "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database and reuse the ids a, b and c, so the cards left by the case
    // before must go first.
    ASSERT_TRUE(db->deleteFlashcards(std::nullopt));
    showSession({storeCard("a", "doc"), storeCard("b", "doc"), storeCard("c", "doc")}, c.shown);
    controller.deleteCard(c.deleted, runtime());
    EXPECT_EQ(ids(store.sessionCards()), c.left);
    ASSERT_TRUE(store.currentCard());
    EXPECT_EQ(store.currentCard()->id, c.nowShown);
    // List, index and current card must still agree. Deleting c at index 2 leaves two cards, so
    // the index drops to 1 and shows b. Deleting a while b is shown keeps index 1, where c now
    // stands.
    EXPECT_EQ(store.sessionCards().at(store.sessionIndex()).id, c.nowShown);
    EXPECT_FALSE(store.isFlipped());
    EXPECT_TRUE(store.isReviewing());
    EXPECT_EQ(ids(db->flashcards(std::nullopt, false)).contains(c.deleted), false);
    EXPECT_EQ(store.totalCount(), 2) << "counts refreshed";
  }
}

TEST_F(FlashcardStoreTest, DeletingTheOnlyCardCompletesTheSessionSilently) {
  showSession({storeCard("only", "doc")}, 0);
  // Set by hand, so that the 0 expected below can only come from a refresh.
  store.setTotalCount(1);
  controller.deleteCard("only", runtime());
  EXPECT_FALSE(store.isReviewing());
  EXPECT_TRUE(store.sessionCompleted());
  EXPECT_FALSE(store.currentCard());
  EXPECT_TRUE(store.sessionCards().isEmpty());
  EXPECT_EQ(store.totalCount(), 0);
  EXPECT_TRUE(status.events().isEmpty());
}

TEST_F(FlashcardStoreTest, ClearingADocumentLetsItsPagesBeExtractedAgain) {
  const QString page = QString("Mitochondria make energy for the cell. ").repeated(6);
  // Document a's page yields cards; document b's page yields none, so only its key guards it.
  openDocument("b", {page});
  replyWithCards(R"({"cards": []})");
  pageRead(0);
  openDocument("a", {page});
  replyWithCards(R"({"cards": [{"front": "Q", "back": "A"}]})");
  pageRead(0);
  ASSERT_EQ(server.requestCount(), 2);
  const Flashcard inSession = db->flashcards(QString("a"), false).first();
  showSession({inSession}, 0);

  controller.clearCards("a", runtime());
  EXPECT_EQ(status.current(), "Cards cleared");
  EXPECT_EQ(status.events().first().message, "Cards cleared");
  EXPECT_EQ(store.totalCount(), 0);
  EXPECT_EQ(store.currentCard(), inSession) << "a running session keeps its cards";
  // A key is the document id, a colon and the page index. Clearing a drops "a:0" and must leave
  // "b:0" alone.
  EXPECT_EQ(controller.extractedPageKeys(), QSet<QString>{"b:0"});

  replyWithCards(R"({"cards": []})");
  // Document a is still the open one, so this reads its page for the second time.
  pageRead(0);
  EXPECT_EQ(server.requestCount(), 3) << "a's page is asked for again";
  openDocument("b", {page});
  pageRead(0);
  EXPECT_EQ(server.requestCount(), 3) << "b's key still holds";
}

TEST_F(FlashcardStoreTest, ClearingAllCardsEmptiesTheCountsAndForgetsEveryPage) {
  storeCard("a1", "a");
  storeCard("b1", "b", -60, 3600);
  // Gives a1 a review row to be cleared along with it. The row alone does not reschedule a1, which
  // is the one card still due below; b1 lies in the future.
  ASSERT_TRUE(db->recordFlashcardReview("a1", 5));
  FlashcardController::refreshCounts(store, *db);
  ASSERT_EQ(store.totalCount(), 2);
  ASSERT_EQ(store.dueCount(), 1);
  ASSERT_EQ(store.docSummaries().size(), 2);
  openDocument("c", {QString("Enzymes speed up reactions. ").repeated(8)});
  replyWithCards(R"({"cards": []})");
  pageRead(0);
  ASSERT_FALSE(controller.extractedPageKeys().isEmpty());

  controller.clearAllCards(runtime());
  EXPECT_EQ(store.dueCount(), 0);
  EXPECT_EQ(store.totalCount(), 0);
  EXPECT_TRUE(store.docSummaries().isEmpty());
  EXPECT_TRUE(controller.extractedPageKeys().isEmpty());
  EXPECT_EQ(status.current(), "All flashcards cleared");
  EXPECT_EQ(status.events().first().message, "All flashcards cleared");
  EXPECT_EQ(db->flashcardCount(std::nullopt), 0);

  QObject* gone = new QObject;
  FlashcardRuntime orphaned = runtime();
  // The pointer is paired with an object whose end marks the database as gone. db itself stays
  // alive, so the card count can still be read afterwards.
  orphaned.database = {db.get(), gone};
  delete gone;
  storeCard("late", "a");
  controller.clearAllCards(orphaned);
  EXPECT_EQ(db->flashcardCount(std::nullopt), 1) << "a runtime whose database is gone touches nothing";
}
