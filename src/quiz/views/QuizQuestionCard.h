#pragma once

#include "app/views/controls/PlainContentButton.h"
#include "quiz/records/QuizQuestionState.h"
#include "quiz/views/QuizViewEnvironment.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class ProgressTransition;
class QLabel;
class QProgressBar;
class QVBoxLayout;
class SymbolGlyph;
class ToneLabel;

// One answer of a question card: its number badge ("1" to "4", "–" from the fifth on), its text
// (coloured code for a code-recall question) and, once the question is answered, its tint: green
// on the right answer with a checkmark, red on a wrong choice. Pressing it answers with its
// position; an answered question's rows take no press.
class QuizOptionRow : public PlainContentButton {
  Q_OBJECT
 public:
  enum class Tint { clear, green, red };

  QuizOptionRow(const QuizQuestionState& question, int position, QWidget* parent = nullptr);

  int position() const { return position_; }
  QString badgeText() const;
  Tint tint() const { return tint_; }
  bool showsCheckmark() const;
  QWidget* optionText() const { return optionText_; }
  // Takes the question's state now: its tint (eased in unless motion is reduced) and whether it
  // can still be pressed.
  void showState(const QuizQuestionState& question);

  // "1" to "4" for the first four positions (0-based), "–" for any later one.
  static QString badgeText(int position);
  static Tint tintFor(const QuizQuestionState& question, int position);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyTint();

  int position_;
  Tint tint_ = Tint::clear;
  QWidget* badge_ = nullptr;
  QWidget* optionText_ = nullptr;
  SymbolGlyph* checkmark_ = nullptr;
  ProgressTransition* tintIn_ = nullptr;
};

// The question card: one question of the current quiz with its counter and type, a progress bar
// of the answered questions, the prompt and its options, and, once answered, the verdict with the
// explanation and "Jump to source"; the hint line and the source excerpt come and go with the
// store's hint and source switch. The card belongs to one question (by id) and follows that
// question's state in the store; another question gets a card of its own (QuizQuestionColumn
// swaps them). It only shows what the quiz controller wrote and hands the presses to it.
class QuizQuestionCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int padding = 26;
  static constexpr int spacing = 18;

  QuizQuestionCard(const QuizViewEnvironment& environment, const QString& questionId, QWidget* parent = nullptr);

  const QString& questionId() const { return questionId_; }
  // The card's question as the store holds it now; none once it has left the quiz.
  const QuizQuestionState* question() const;

  // "QUESTION 2 OF 5", or "QUESTION 2 · CONTINUOUS" while continuous practice is on (1-based).
  static QString counterText(int index, int count, bool continuous);

  QLabel* counterLabel() const { return counter_; }
  QLabel* typeBadge() const { return typeBadge_; }
  QProgressBar* progressBar() const { return progress_; }
  QWidget* promptView() const { return prompt_; }
  const QList<QuizOptionRow*>& optionRows() const { return rows_; }
  // Null while not shown.
  QWidget* feedbackBlock() const { return feedback_; }
  QWidget* hintLine() const { return hint_; }
  QWidget* sourceBlock() const { return source_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build(const QuizQuestionState& question);
  void refresh();
  void refreshFeedback(const QuizQuestionState& question, bool answered);
  void refreshHint();
  void refreshSource(const QuizQuestionState& question);
  QWidget* makeFeedbackBlock(const QuizQuestionState& question);
  QWidget* makeHintLine(const QString& hint);
  QWidget* makeSourceBlock(const QuizQuestionState& question);
  // Puts a block at its place among the card's parts, after the options.
  void insertBlock(QWidget* block, int order);
  void answer(int position);
  void jumpToSource();

  QuizViewEnvironment environment_;
  QString questionId_;
  QVBoxLayout* column_ = nullptr;
  QLabel* counter_ = nullptr;
  QLabel* typeBadge_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QWidget* prompt_ = nullptr;
  QList<QuizOptionRow*> rows_;
  QPointer<QWidget> feedback_;
  ToneLabel* feedbackText_ = nullptr;
  QPointer<QWidget> hint_;
  QString shownHint_;
  QPointer<QWidget> source_;
  int fixedParts_ = 0;
};
