#pragma once

#include "quiz/views/QuizQuestionCard.h"
#include "quiz/views/QuizViewEnvironment.h"

#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

// The current question's card in a vertical scroll view. A new current question gets a card of its
// own: it slides in from the trailing edge while the old card slides out towards the leading edge,
// both fading, on a spring; with reduced motion the cards only cross-fade. Without a current
// question the column is empty.
class QuizQuestionColumn : public QScrollArea {
  Q_OBJECT
 public:
  explicit QuizQuestionColumn(const QuizViewEnvironment& environment, QWidget* parent = nullptr);

  // The current question's card; null without one.
  QuizQuestionCard* card() const { return card_; }

 private:
  void follow();

  QuizViewEnvironment environment_;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QPointer<QuizQuestionCard> card_;
};
