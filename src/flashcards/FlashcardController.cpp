#include "flashcards/FlashcardController.h"

#include "app/state/StatusStore.h"
#include "flashcards/FlashcardStore.h"
#include "persistence/Database.h"

#include <algorithm>

FlashcardController::FlashcardController(Clock& clock) : clock_(clock) {}

FlashcardController::~FlashcardController() = default;

QString FlashcardController::pageKey(const QString& docId, int pageIndex) {
  return docId + QLatin1Char(':') + QString::number(pageIndex);
}

void FlashcardController::refreshCounts(FlashcardStore& store, const Database& database) {
  store.setDueCount(database.dueFlashcardCount(std::nullopt));
  store.setTotalCount(database.flashcardCount(std::nullopt));
  store.setDocSummaries(database.flashcardDocSummaries());
}

void FlashcardController::deleteCard(const QString& id, const FlashcardRuntime& runtime) {
  // A failed delete still leaves the session consistent; the counts then show what the table holds.
  if (runtime.database) runtime.database->deleteFlashcard(id);
  FlashcardStore* store = runtime.flashcards;
  if (!store) return;
  QList<Flashcard> cards = store->sessionCards();
  cards.removeIf([&id](const Flashcard& card) { return card.id == id; });
  store->setSessionCards(cards);
  if (!cards.isEmpty()) {
    const int index = std::min(store->sessionIndex(), static_cast<int>(cards.size()) - 1);
    store->setSessionIndex(index);
    store->setCurrentCard(cards.at(index));
    store->setIsFlipped(false);
  } else {
    store->setIsReviewing(false);
    store->setSessionCompleted(true);
    store->setCurrentCard(std::nullopt);
  }
  if (runtime.database) refreshCounts(*store, *runtime.database);
}

void FlashcardController::clearAllCards(const FlashcardRuntime& runtime) {
  if (runtime.database) runtime.database->deleteFlashcards(std::nullopt);
  extractedPageKeys_.clear();
  if (runtime.flashcards && runtime.database) refreshCounts(*runtime.flashcards, *runtime.database);
  if (runtime.status) runtime.status->setCurrent(QStringLiteral("All flashcards cleared"));
}

void FlashcardController::clearCards(const QString& docId, const FlashcardRuntime& runtime) {
  if (runtime.database) runtime.database->deleteFlashcards(docId);
  forgetExtractedPages(docId);
  if (runtime.flashcards && runtime.database) refreshCounts(*runtime.flashcards, *runtime.database);
  if (runtime.status) runtime.status->setCurrent(QStringLiteral("Cards cleared"));
}

void FlashcardController::forgetExtractedPages(const QString& docId) {
  const QString prefix = docId + QLatin1Char(':');
  extractedPageKeys_.removeIf([&prefix](const QString& key) { return key.startsWith(prefix); });
}
