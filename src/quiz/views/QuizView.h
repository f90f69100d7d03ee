#pragma once

#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "base/Clock.h"
#include "quiz/views/QuizControlsColumn.h"
#include "quiz/views/QuizPerformanceReportView.h"
#include "quiz/views/QuizQuestionColumn.h"
#include "quiz/views/QuizViewEnvironment.h"
#include "shell/views/ViewSlots.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QuizSourcesPicker;
class QVBoxLayout;

// The quiz modal: the flashcard review, the knowledge report, or the current question beside its
// controls, the review and the question under a header with the quiz's title, its range and
// sources, the time taken, "Sources", "Collapse" and "Performance". At most 980 by 760 within the
// room the window gives it, on rounded corners with a shadow. What it shows follows the stores;
// every control writes one store field or makes one controller call. It handles no keys. Main
// thread only.
class QuizView : public QWidget, public ShadowedView {
  Q_OBJECT
 public:
  static constexpr int maximumWidth = 980;
  static constexpr int maximumHeight = 760;
  static constexpr double cornerRadius = 14;

  enum class Content { flashcards, report, empty, question };
  // In this order: flashcard mode, the report flag, no question at the index, the question.
  static Content contentFor(const QuizStore& quiz, const UIStore& ui);
  // "00:00" without a start; else the whole seconds since it as minutes and seconds, the minutes
  // uncapped ("75:03").
  static QString elapsedText(const std::optional<QDateTime>& startedAt, const QDateTime& now);

  explicit QuizView(const QuizViewEnvironment& environment, QWidget* parent = nullptr);
  ~QuizView() override;

  Content content() const { return content_; }
  // The rounded panel, in the view's coordinates.
  QRect cardRect() const;
  QMargins shadowMargins() const override;

  // The header's parts; null where the content has no header or the mode leaves them out.
  QWidget* header() const { return header_; }
  ElidedLabel* titleLabel() const { return title_; }
  ToneLabel* subtitleLabel() const { return subtitle_; }
  ElidedLabel* sourceItemsLabel() const { return sourceItems_; }
  ToneLabel* timerLabel() const { return timer_; }
  TarnwickPlainButton* sourcesButton() const { return sources_; }
  TarnwickPlainButton* collapseButton() const { return collapse_; }
  TarnwickPlainButton* performanceButton() const { return performance_; }
  QuizQuestionColumn* questionColumn() const { return questionColumn_; }
  QuizControlsColumn* controlsColumn() const { return controls_; }
  QuizPerformanceReportView* report() const { return report_; }
  QWidget* flashcardPanel() const { return flashcardPanel_; }
  QWidget* emptyState() const { return empty_; }
  QuizSourcesPicker* sourcesPicker() const { return picker_; }

  // What the header's buttons do.
  void toggleSourcesPicker();
  void collapse();
  void showPerformance();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void sync();
  void build(Content content);
  QWidget* makeHeader(bool flashcards, QWidget* parent);
  QWidget* makeEmptyState(QWidget* parent);
  QWidget* makeQuestionLayout(QWidget* parent);
  void refreshHeader();
  void refreshTimer();
  void place();

  QuizViewEnvironment environment_;
  Content content_ = Content::empty;
  bool built_ = false;
  QWidget* chrome_ = nullptr;
  QVBoxLayout* chromeColumn_ = nullptr;
  QPointer<QWidget> shown_;
  QPointer<QWidget> header_;
  QPointer<ElidedLabel> title_;
  QPointer<ToneLabel> subtitle_;
  QPointer<ElidedLabel> sourceItems_;
  QPointer<ToneLabel> timer_;
  QPointer<TarnwickPlainButton> sources_;
  QPointer<TarnwickPlainButton> collapse_;
  QPointer<TarnwickPlainButton> performance_;
  QPointer<QuizQuestionColumn> questionColumn_;
  QPointer<QuizControlsColumn> controls_;
  QPointer<QuizPerformanceReportView> report_;
  QPointer<QWidget> flashcardPanel_;
  QPointer<QWidget> empty_;
  QuizSourcesPicker* picker_ = nullptr;
  std::unique_ptr<Clock::RepeatingTimer> ticker_;
};
