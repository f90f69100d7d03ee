#include "quiz/engine/QuizController.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "persistence/Database.h"
#include "quiz/QuizStore.h"

#include <cmath>

void QuizController::finishQuiz(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  // Skipped and unanswered questions count in neither number.
  int answered = 0;
  int correct = 0;
  for (const QuizQuestionState& question : quiz->questions()) {
    if (!question.isAnswered()) continue;
    ++answered;
    if (question.isCorrect()) ++correct;
  }
  const double score = answered == 0 ? 0.0 : double(correct) / double(answered) * 100.0;

  if (Database* database = runtime.database) {
    if (const std::optional<QString>& sessionId = quiz->sessionId()) database->completeQuizSession(*sessionId, score);
    // Reloaded even when nothing was written, so the history shows what is stored.
    quiz->setHistoryRows(database->recentQuizSessions(QuizStore::historyLimit));
  }

  const QString percent = QString::number(std::lround(score)) + QLatin1Char('%');
  quiz->appendLog(QStringLiteral("Quiz complete ") + percent + QStringLiteral(" · ") + QString::number(correct) +
                  QLatin1Char('/') + QString::number(answered));
  if (UIStore* ui = runtime.ui) {
    ui->setShowAgentPanel(true);
    ui->setSidePanelTab(SidePanelTab::quiz);
  }
  quiz->setShowPerformanceReport(true);
  if (StatusStore* status = runtime.status) status->setCurrent(QStringLiteral("Quiz complete · ") + percent);
}
