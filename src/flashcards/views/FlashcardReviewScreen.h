#pragma once

#include "flashcards/FlashcardGrade.h"
#include "flashcards/records/Flashcard.h"

#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class PlainContentButton;
class FlashcardDisclosure;
class FlashcardFaceView;
class QLabel;
class UIStore;

// What the review screen's controls ask for.
struct FlashcardReviewActions {
  std::function<void(const Flashcard&)> deleteCard;
  std::function<void()> showAnswer;
  std::function<void(FlashcardGrade)> grade;
  std::function<void()> skip;
  std::function<void(const Flashcard&)> jumpToCard;
  std::function<void()> exitReview;
};

// The review screen of a session, top to bottom: the position in the session, the card's
// document and its trash; the card with its question (and, once shown, its answer); Show Answer
// or the three grades; Skip, Jump to source, Exit Review; and the session's note. The keys the
// badges name are the panel's (FlashcardPanelView).
class FlashcardReviewScreen : public QWidget {
  Q_OBJECT
 public:
  FlashcardReviewScreen(UIStore* ui, FlashcardReviewActions actions, QWidget* parent = nullptr);

  // Shows `card` at `progress` ("3/12"), with its answer when `flipped`; a new card starts
  // with its question only, and an answer shown on the same card fades in.
  void present(const Flashcard& card, const QString& progress, bool flipped, const QString& note);

  const std::optional<Flashcard>& card() const { return card_; }
  FlashcardFaceView* frontFace() const { return front_; }
  FlashcardFaceView* backFace() const { return back_; }
  // Where the answer is headed: shown, or fading in.
  bool isAnswerShown() const;
  FlashcardDisclosure* answer() const { return answer_; }

 private:
  FlashcardReviewActions actions_;
  std::optional<Flashcard> card_;
  QLabel* progress_;
  ElidedLabel* title_;
  FlashcardFaceView* front_;
  FlashcardFaceView* back_;
  FlashcardDisclosure* answer_;
  PlainContentButton* showAnswer_;
  QWidget* grades_;
  QLabel* jumpText_;
  QLabel* note_;
};

// The screen of a session that ran to its end: "Session complete", what to do next, the
// session's note and Done.
class FlashcardSessionCompleteScreen : public QWidget {
  Q_OBJECT
 public:
  explicit FlashcardSessionCompleteScreen(std::function<void()> done, QWidget* parent = nullptr);

  void present(const QString& note);

 private:
  QLabel* note_;
};
