#pragma once

#include "quiz/engine/QuizPerformanceAnalysis.h"
#include "quiz/views/QuizViewEnvironment.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class PlainContentButton;
class QLabel;
class QVBoxLayout;
class TarnwickPlainButton;

// "Knowledge & Performance": the quiz's title and "Done" over three cards (attempt accuracy,
// current mastery, gaps), the attempts by question type and the knowledge gaps, each gap a button
// back to its passage (bank) or its question (session). The figures are read afresh from the store
// and the bank on the turn after the quiz changes (once for a burst of changes); the view only ever
// clears the report flag. Main thread only.
class QuizPerformanceReportView : public QWidget {
  Q_OBJECT
 public:
  explicit QuizPerformanceReportView(const QuizViewEnvironment& environment, QWidget* parent = nullptr);

  // The figures as last drawn.
  const QuizPerformanceAnalysis& analysis() const { return analysis_; }

  // "Done": hides the report, nothing else.
  void dismissReport();
  // Leaves the report and the quiz modal for the gap's page, with the study panel on its quiz tab.
  void openBankedGap(const BankedQuizQuestion& gap);
  // Selects the latest question asked with the gap's prompt and jumps to its source.
  void openSessionGap(const QuizQuestionState& gap);

  // "Review p.5 · MCQ".
  static QString gapLine(int pageIndex, const QString& typeLabel);

  TarnwickPlainButton* doneButton() const { return done_; }
  QLabel* quizTitleLabel() const { return quizTitle_; }
  // The card's value, by its title ("ATTEMPT ACCURACY", "CURRENT MASTERY", "GAPS").
  QString cardValue(const QString& title) const;
  // "Cloze 2/3" for each line, in order.
  QStringList typeLines() const;
  QList<PlainContentButton*> gapRows() const;
  // The label shown when nothing is a gap; null otherwise.
  QWidget* noGapsLabel() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void scheduleRefresh();
  void refresh();
  void rebuild();
  QWidget* statCard(const QString& title, const QString& value, QWidget* parent);
  QWidget* typeSection(QWidget* parent);
  QWidget* gapSection(QWidget* parent);
  PlainContentButton* gapRow(const QString& prompt, const QString& line, QWidget* parent);

  QuizViewEnvironment environment_;
  QuizPerformanceAnalysis analysis_;
  bool drawn_ = false;
  bool refreshPending_ = false;
  QLabel* quizTitle_ = nullptr;
  TarnwickPlainButton* done_ = nullptr;
  QWidget* scrollContent_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  QPointer<QWidget> body_;
};
