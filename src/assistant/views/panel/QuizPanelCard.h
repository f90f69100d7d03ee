#pragma once

#include "assistant/views/panel/AgentPanelView.h"
#include "quiz/records/QuizQuestionState.h"

#include <QList>
#include <QString>
#include <QWidget>

class ActivitySpinner;
class PlainContentButton;
class QuizController;
class QuizKeyBadge;
class SymbolGlyph;
class ToneLabel;

// The question card of the study panel's quiz tab: the current question as the quiz store holds
// it when the card is made, with its counter and type, the speak button and the previous chevron,
// the status row, the prompt, one button per option, the verdict with its explanation and "Jump to
// Source" once answered, the next or skip action, the continuous practice switch, the grid of seven
// tools, the hint line and the source box. The quiz section makes a new card whenever what it
// shows changes. Every control makes one quiz-controller call with a fresh runtime; the card keeps
// no quiz state and handles no keys (its badges name the quiz panel's keys).
class QuizPanelCard : public QWidget {
  Q_OBJECT
 public:
  enum class Tool { previous, source, jump, hint, copy, retry, exit };

  QuizPanelCard(const StudyPanelEnvironment& environment, QWidget* parent = nullptr);

  // "Q3/10", or "Q3 · ∞" while continuous practice is on (index 0-based).
  static QString counterText(int index, int count, bool continuous);
  // The type chip's text: "CLOZE", "SUPPORTED STATEMENT", "MCQ", "CODE RECALL", ...
  static QString typeChipText(QuizQuestionType type);

  ToneLabel* counterLabel() const { return counter_; }
  ToneLabel* typeChip() const { return typeChip_; }
  PlainContentButton* speakButton() const { return speak_; }
  // The speak button's symbol; null while its spinner shows.
  SymbolGlyph* speakSymbol() const { return speakSymbol_; }
  ActivitySpinner* speakSpinner() const { return speakSpinner_; }
  PlainContentButton* previousChevron() const { return chevron_; }
  SymbolGlyph* chevronSymbol() const { return chevronSymbol_; }
  // Null without a status line or deeper questions loading.
  QWidget* statusRow() const { return statusRow_; }
  QWidget* promptView() const { return prompt_; }
  const QList<PlainContentButton*>& optionButtons() const { return options_; }
  // The badge of each option, in order.
  const QList<QuizKeyBadge*>& optionBadges() const { return badges_; }
  // Null until answered.
  ToneLabel* feedbackLine() const { return feedback_; }
  PlainContentButton* answeredJumpButton() const { return answeredJump_; }
  PlainContentButton* nextButton() const { return next_; }
  PlainContentButton* continuousButton() const { return continuous_; }
  PlainContentButton* toolButton(Tool tool) const { return tools_.value(int(tool)); }
  // Null while there is no hint, or the source is hidden.
  ToneLabel* hintLine() const { return hint_; }
  QWidget* sourceBox() const { return source_; }
  PlainContentButton* sourcePageButton() const { return sourcePage_; }

 private:
  void build(const QuizQuestionState& question);
  QWidget* header(const QuizQuestionState& question);
  QWidget* status(const QuizQuestionState& question);
  PlainContentButton* optionButton(const QuizQuestionState& question, int position);
  QWidget* actionArea(bool answered);
  QWidget* sourceBoxFor(const QuizQuestionState& question);
  // One controller call with a fresh runtime.
  void run(const std::function<void(QuizController&, const QuizRuntime&)>& call);

  StudyPanelEnvironment environment_;
  ToneLabel* counter_ = nullptr;
  ToneLabel* typeChip_ = nullptr;
  PlainContentButton* speak_ = nullptr;
  SymbolGlyph* speakSymbol_ = nullptr;
  ActivitySpinner* speakSpinner_ = nullptr;
  PlainContentButton* chevron_ = nullptr;
  SymbolGlyph* chevronSymbol_ = nullptr;
  QWidget* statusRow_ = nullptr;
  QWidget* prompt_ = nullptr;
  QList<PlainContentButton*> options_;
  QList<QuizKeyBadge*> badges_;
  ToneLabel* feedback_ = nullptr;
  PlainContentButton* answeredJump_ = nullptr;
  PlainContentButton* next_ = nullptr;
  PlainContentButton* continuous_ = nullptr;
  QList<PlainContentButton*> tools_;
  ToneLabel* hint_ = nullptr;
  QWidget* source_ = nullptr;
  PlainContentButton* sourcePage_ = nullptr;
};
