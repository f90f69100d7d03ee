#pragma once

#include "assistant/records/PassageThreadReply.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class ClampedTextLabel;
class ProgressTransition;
class QGraphicsOpacityEffect;
class QLabel;
class QVBoxLayout;
class TarnwickPlainButton;

// The cited steps of a thread reply, one source at a time: the passage the step cites, why it
// matters and its page, "Jump to source" (the thread pinned open and the passage highlighted on
// its page) and "Return" (back to where the reader was, else to the thread's own passage), with
// previous and next, a dot per step and "Stop N of M" once there are two steps or more. Without
// steps it takes no space. Main thread.
class CitationCarouselView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int cardPadding = 8;
  static constexpr int cardSpacing = 6;
  static constexpr double cardRadius = 6;
  static constexpr int dotSize = 5;
  static constexpr int dotSpacing = 4;
  static constexpr int fadeMs = 150;

  // `steps` are the reply's cited steps; a step without a citation is left out.
  CitationCarouselView(AppState& state, QList<PassageThreadReplyStep> steps, std::optional<QString> threadId,
                       std::optional<QString> anchorQuote, QWidget* parent = nullptr);

  int index() const { return index_; }
  int stepCount() const { return int(steps_.size()); }
  void showPrevious();
  void showNext();
  void select(int index);
  void jumpToCitation();
  void returnToReading();

  // What the reader sees, for tests: the current step's quote, its relevance (empty without one),
  // "p. N", the counter (empty for a single step), and whether the navigation row and the return
  // button show.
  QString quoteText() const;
  QString relevanceText() const;
  QString pageText() const;
  QString counterText() const;
  bool showsNavigation() const;
  bool showsReturn() const;
  TarnwickPlainButton* jumpButton() const { return jump_; }
  TarnwickPlainButton* returnButton() const { return return_; }
  TarnwickPlainButton* previousButton() const { return previous_; }
  TarnwickPlainButton* nextButton() const { return next_; }
  QWidget* dots() const { return dots_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  void showCurrent(bool fade);
  void updateReturnButton();
  const PassageThreadReplyStep& current() const;

  QPointer<AppState> state_;
  QList<PassageThreadReplyStep> steps_;
  const std::optional<QString> threadId_;
  const std::optional<QString> anchorQuote_;
  int index_ = 0;
  QWidget* card_ = nullptr;
  ClampedTextLabel* quote_ = nullptr;
  QWidget* relevanceRow_ = nullptr;
  ClampedTextLabel* relevance_ = nullptr;
  QLabel* page_ = nullptr;
  TarnwickPlainButton* return_ = nullptr;
  TarnwickPlainButton* jump_ = nullptr;
  QWidget* navigation_ = nullptr;
  TarnwickPlainButton* previous_ = nullptr;
  TarnwickPlainButton* next_ = nullptr;
  QWidget* dots_ = nullptr;
  QLabel* counter_ = nullptr;
  QGraphicsOpacityEffect* fade_ = nullptr;
  ProgressTransition* fadeIn_ = nullptr;
};
