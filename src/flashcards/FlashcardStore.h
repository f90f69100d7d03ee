#pragma once

#include "base/Store.h"
#include "flashcards/records/Flashcard.h"
#include "flashcards/records/FlashcardDocSummary.h"

#include <QList>
#include <QString>

#include <optional>

// The flashcard counts and the one review session, as the flashcard views show them. Written by
// FlashcardController (and Show Answer, which sets isFlipped); nothing of it is saved. Main
// thread only.
class FlashcardStore : public Store {
  Q_OBJECT
 public:
  explicit FlashcardStore(QObject* parent = nullptr) : Store(parent) {}

  // Cards of all documents due now, and all cards.
  int dueCount() const { return dueCount_; }
  void setDueCount(int value) { assign(dueCount_, value); }
  int totalCount() const { return totalCount_; }
  void setTotalCount(int value) { assign(totalCount_, value); }
  // A session is showing a card.
  bool isReviewing() const { return isReviewing_; }
  void setIsReviewing(bool value) { assign(isReviewing_, value); }
  // The session's cards in review order, and the position of the card on screen among them.
  const QList<Flashcard>& sessionCards() const { return sessionCards_; }
  void setSessionCards(const QList<Flashcard>& value) { assign(sessionCards_, value); }
  int sessionIndex() const { return sessionIndex_; }
  void setSessionIndex(int value) { assign(sessionIndex_, value); }
  const std::optional<Flashcard>& currentCard() const { return currentCard_; }
  void setCurrentCard(const std::optional<Flashcard>& value) { assign(currentCard_, value); }
  // The answer side is shown; false whenever another card comes up.
  bool isFlipped() const { return isFlipped_; }
  void setIsFlipped(bool value) { assign(isFlipped_, value); }
  // The last session ran to its end.
  bool sessionCompleted() const { return sessionCompleted_; }
  void setSessionCompleted(bool value) { assign(sessionCompleted_, value); }
  // A note shown with the session, such as "Revision set completed.".
  const QString& sessionStatusMessage() const { return sessionStatusMessage_; }
  void setSessionStatusMessage(const QString& value) { assign(sessionStatusMessage_, value); }
  // Why the last attempt to start a session found no cards.
  const QString& lastError() const { return lastError_; }
  void setLastError(const QString& value) { assign(lastError_, value); }
  // One entry per document with cards, the newest card's document first.
  const QList<FlashcardDocSummary>& docSummaries() const { return docSummaries_; }
  void setDocSummaries(const QList<FlashcardDocSummary>& value) { assign(docSummaries_, value); }
  // The document the flashcard panel is asked to open.
  const std::optional<QString>& focusedDocId() const { return focusedDocId_; }
  void setFocusedDocId(const std::optional<QString>& value) { assign(focusedDocId_, value); }

  // How the running session was started; plain fields, no view follows them.
  bool sessionDueOnly = true;
  std::optional<QString> sessionFilterDocId;
  bool sessionRecentFirst = false;

  // "3/12": the card on screen among the session's cards; empty without session cards.
  QString progressLabel() const;

 private:
  int dueCount_ = 0;
  int totalCount_ = 0;
  bool isReviewing_ = false;
  QList<Flashcard> sessionCards_;
  int sessionIndex_ = 0;
  std::optional<Flashcard> currentCard_;
  bool isFlipped_ = false;
  bool sessionCompleted_ = false;
  QString sessionStatusMessage_;
  QString lastError_;
  QList<FlashcardDocSummary> docSummaries_;
  std::optional<QString> focusedDocId_;
};
