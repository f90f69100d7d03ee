/*
 * Shows the current question's card in a scroll area and swaps it when the quiz moves to another
 * question. Each change signal from the store runs follow, which compares question ids: the same
 * id leaves the card to refresh itself, another id sends the old card out to the left and brings a
 * new one in from the right. With no current question the column is left empty.
 */
#include "quiz/views/QuizQuestionColumn.h"

#include "app/views/controls/OverlayTransition.h"
#include "platform/desktop/ReduceMotion.h"
#include "quiz/QuizStore.h"
#include "quiz/views/QuizQuestionCard.h"
#include "shell/views/TarnwickMinimalPanelScroller.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>

namespace {
constexpr std::chrono::milliseconds questionFadeDuration{200};

Motion questionCardMotion() {
  return ReduceMotion::enabled() ? Motion::easeInOut(questionFadeDuration) : Motion::spring(0.34, 0.9);
}

TransitionStyle questionCardStyle(Qt::Edge edge) {
  return ReduceMotion::enabled() ? TransitionStyle::fadeOnly() : TransitionStyle::fadeAndMoveFrom(edge);
}
}  // namespace

QuizQuestionColumn::QuizQuestionColumn(const QuizViewEnvironment& environment, QWidget* parent)
    : QScrollArea(parent), environment_(environment) {
  setObjectName(QStringLiteral("questionColumn"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("questionColumnContent"));
  new TarnwickMinimalPanelScroller(content_);
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The stretch stays last and cards go in at index 0, so a short card sits at the top.
  column_->addStretch(1);
  setWidget(content_);
  // setWidget turns the fill on; the modal's background shows through.
  content_->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  if (QuizStore* quiz = environment_.quiz) connect(quiz, &QuizStore::changed, this, &QuizQuestionColumn::follow);
  follow();
}

void QuizQuestionColumn::follow() {
  const QuizStore* quiz = environment_.quiz;
  const QuizQuestionState* current = quiz ? quiz->currentQuestion() : nullptr;
  if (card_ && current && card_->questionId() == current->id) return;
  // False while the constructor runs, so the first card appears without a transition.
  const bool animate = isVisible();
  if (card_) {
    // The old card keeps its place while it leaves, above the new one's.
    QuizQuestionCard* leaving = card_;
    // Out of the layout, the old card keeps its geometry and no longer takes up room the new card
    // needs.
    column_->removeWidget(leaving);
    card_ = nullptr;
    if (animate) {
      leaving->raise();
      OverlayTransition::leave(leaving, questionCardStyle(Qt::LeftEdge), questionCardMotion());
    } else {
      delete leaving;
    }
  }
  if (!current) return;
  card_ = new QuizQuestionCard(environment_, current->id, content_);
  column_->insertWidget(0, card_);
  // A new question starts at its top, however far down the last one was scrolled.
  verticalScrollBar()->setValue(0);
  if (animate) {
    OverlayTransition::enter(card_, questionCardStyle(Qt::RightEdge), questionCardMotion());
  } else {
    card_->show();
  }
}
