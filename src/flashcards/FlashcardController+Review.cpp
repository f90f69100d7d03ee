#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "persistence/Database.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
void reportReview(const FlashcardRuntime& runtime, const QString& text) {
  if (runtime.status) runtime.status->setCurrent(text);
}

void showSessionModal(const FlashcardRuntime& runtime) {
  if (runtime.ui) runtime.ui->setActiveModal(ActiveModal::quiz);
}
}  // namespace

Flashcard FlashcardController::schedule(const Flashcard& card, int quality) const {
  const int q = std::clamp(quality, 0, 5);
  Flashcard next = card;
  if (q < 3) {
    next.intervalDays = 1;
    next.repetitions = 0;
  } else {
    if (card.repetitions == 0) {
      next.intervalDays = 1;
    } else if (card.repetitions == 1) {
      next.intervalDays = 6;
    } else {
      // std::llround rounds halves away from zero; computed in 64 bits, then capped.
      const qint64 product = std::llround(static_cast<double>(card.intervalDays) * card.easeFactor);
      next.intervalDays = static_cast<int>(std::clamp<qint64>(product, 1, Database::maxFlashcardIntervalDays));
    }
    next.repetitions = card.repetitions + 1;
  }
  const int lapse = 5 - q;
  next.easeFactor = std::max(1.3, card.easeFactor + (0.1 - lapse * (0.08 + lapse * 0.02)));
  // Calendar days in local time, so the wall-clock time survives a daylight-saving change.
  const QDateTime now = clock_.wallNow();
  const QDateTime due = now.toLocalTime().addDays(next.intervalDays);
  next.nextReviewAt = due.isValid() ? due : now;
  return next;
}

void FlashcardController::startReview(bool dueOnly, const std::optional<QString>& docId, bool recentFirst,
                                      const FlashcardRuntime& runtime) {
  if (runtime.ui) runtime.ui->setQuizStudyMode(QuizStudyMode::flashcards);
  QList<Flashcard> cards;
  if (runtime.database) {
    cards = dueOnly ? runtime.database->dueFlashcards(docId, recentFirst)
                    : runtime.database->flashcards(docId, recentFirst);
  }
  FlashcardStore* store = runtime.flashcards;
  if (cards.isEmpty()) {
    if (store) store->setLastError(dueOnly ? QStringLiteral("No cards due") : QStringLiteral("No cards yet"));
    reportReview(runtime, dueOnly ? QStringLiteral("No flashcards due") : QStringLiteral("No flashcards yet"));
    showSessionModal(runtime);
    return;
  }
  if (store) {
    store->setSessionCards(cards);
    store->setSessionIndex(0);
    store->setCurrentCard(cards.first());
    store->setIsFlipped(false);
    store->setIsReviewing(true);
    store->setSessionCompleted(false);
    store->sessionDueOnly = dueOnly;
    store->sessionFilterDocId = docId;
    store->sessionRecentFirst = recentFirst;
    store->setSessionStatusMessage({});
    store->setLastError({});
  }
  showSessionModal(runtime);
  // " due" also ends the text of a session over all cards.
  const QString plural = cards.size() == 1 ? QString() : QStringLiteral("s");
  reportReview(runtime, QStringLiteral("Review: %1 card%2 due").arg(cards.size()).arg(plural));
}

void FlashcardController::reviewCard(const Flashcard& card, const FlashcardRuntime& runtime) {
  if (runtime.ui) runtime.ui->setQuizStudyMode(QuizStudyMode::flashcards);
  if (FlashcardStore* store = runtime.flashcards) {
    store->setSessionCards({card});
    store->setSessionIndex(0);
    store->setCurrentCard(card);
    store->setIsFlipped(false);
    store->setIsReviewing(true);
    store->setSessionCompleted(false);
    store->sessionDueOnly = false;
    store->sessionFilterDocId = card.docId;
    store->sessionRecentFirst = true;
    store->setSessionStatusMessage({});
    store->setLastError({});
  }
  showSessionModal(runtime);
}

void FlashcardController::grade(FlashcardGrade grade, const FlashcardRuntime& runtime) {
  if (!runtime.flashcards || !runtime.flashcards->currentCard()) return;
  const Flashcard card = *runtime.flashcards->currentCard();
  const int quality = flashcardQuality(grade);
  // A write that fails leaves the card's old schedule; the session moves on all the same.
  if (runtime.database) runtime.database->recordFlashcardGrade(schedule(card, quality), quality);
  advance(runtime);
}

void FlashcardController::advance(const FlashcardRuntime& runtime) {
  FlashcardStore* store = runtime.flashcards;
  if (!store) return;
  const int next = store->sessionIndex() + 1;
  if (next < store->sessionCards().size()) {
    store->setSessionIndex(next);
    store->setCurrentCard(store->sessionCards().at(next));
    store->setIsFlipped(false);
    return;
  }
  if (continueWithRemainingCards(runtime)) return;
  store->setIsReviewing(false);
  store->setSessionCompleted(true);
  store->setCurrentCard(std::nullopt);
  if (runtime.database) refreshCounts(*store, *runtime.database);
  reportReview(runtime, QStringLiteral("Review complete"));
}

bool FlashcardController::continueWithRemainingCards(const FlashcardRuntime& runtime) {
  FlashcardStore* store = runtime.flashcards;
  if (!store || !store->sessionDueOnly) return false;
  QSet<QString> seen;
  for (const Flashcard& card : store->sessionCards()) seen.insert(card.id);
  QList<Flashcard> remaining;
  if (runtime.database) {
    for (const Flashcard& card : runtime.database->flashcards(store->sessionFilterDocId, store->sessionRecentFirst)) {
      if (!seen.contains(card.id)) remaining.append(card);
    }
  }
  if (remaining.isEmpty()) {
    store->setSessionStatusMessage(QStringLiteral("Revision set completed."));
    return false;
  }
  store->setSessionCards(remaining);
  store->setSessionIndex(0);
  store->setCurrentCard(remaining.first());
  store->setIsFlipped(false);
  store->setIsReviewing(true);
  store->setSessionCompleted(false);
  store->sessionDueOnly = false;
  store->setSessionStatusMessage(QStringLiteral("Revision set completed. Continuing with remaining cards."));
  refreshCounts(*store, *runtime.database);
  reportReview(runtime, QStringLiteral("Due cards finished \u00b7 continuing with remaining cards"));
  return true;
}

void FlashcardController::exitReview(FlashcardStore& store) {
  store.setIsReviewing(false);
  store.setSessionCompleted(false);
  store.setCurrentCard(std::nullopt);
  store.setIsFlipped(false);
  store.setSessionStatusMessage({});
}
