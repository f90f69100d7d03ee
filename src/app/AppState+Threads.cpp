#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "assistant/AgentController.h"
#include "documents/tabs/DocumentStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/PassageThreadCommentKind.h"
#include "threads/records/PassageThreadQuizAction.h"
#include "viewer/DocumentViewportController.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The rest of a typed thread comment, after "Thinking…": the thread, the quiz note and the report.
QCoro::Task<> finishThreadCommentWithAIAnchor(QPointer<AppState> state, QString text, QString documentId, int pageIndex,
                                              std::optional<QString> pageText, DocumentDriverPtr driver,
                                              std::optional<AgentController::ResolvedQuizRequest> quiz) {
  // The driver goes to the thread task, which holds it only weakly across the reply.
  QCoro::Task<std::optional<PassageThread>> creating = state->passageThreadController->createThreadWithAIAnchor(
      text, documentId, pageIndex, pageText, std::move(driver), state->agentClient.get(),
      QPointer<PassageThreadStore>(state->passageThreads.get()));
  const std::optional<PassageThread> thread = co_await creating;
  if (!state) co_return;
  if (!thread) {
    state->statusStore->setCurrent(QStringLiteral("Couldn't create thread"));
    co_return;
  }
  QString report = QStringLiteral("Thread added · p.") + QString::number(thread->pageIndex + 1);
  if (quiz) {
    const PassageThreadQuizAction action{documentId, quiz->pageStart, quiz->pageEnd,
                                         quiz->type, quiz->count,     quiz->label};
    PassageThreadController& controller = *state->passageThreadController;
    const PassageThreadComment note =
        controller.makeComment(thread->id, PassageThreadCommentKind::quizAction(),
                               QStringLiteral("Quiz created for ") + quiz->label, QString::fromUtf8(action.toJson()));
    // The quiz runs either way; the reader is told when its note in the thread was not kept.
    if (!controller.appendComment(note, *state->passageThreads))
      report += QStringLiteral(" · quiz note failed to save");
  }
  state->statusStore->setCurrent(report);
}

}  // namespace

void AppState::showCreatedThread(const PassageThread& thread) {
  passageThreadController->addCreatedThread(thread, *passageThreads);
  passageThreadController->openThread(thread.id, *passageThreads, true);
}

void AppState::addThreadCommentWithAIAnchor(const QString& text) {
  const QString documentId = documents->currentDocumentId();
  if (documentId.isEmpty()) {
    statusStore->setCurrent(QStringLiteral("No document open"));
    return;
  }
  DocumentDriverPtr driver = documents->driver();
  const int pageCount = driver ? std::max(driver->pageCount(), 0) : 0;
  const DocumentViewportController& viewport = DocumentViewportController::shared();
  const std::optional<int> currentPage = viewport.currentPageNumber();
  const int pageIndex = currentPage ? std::max(std::min(*currentPage, pageCount), 1) - 1 : 0;
  const std::optional<QString> pageText = viewport.currentPageText();

  static const QRegularExpression asksForQuiz(
      QStringLiteral("\\b(quiz|test)\\b"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  std::optional<AgentController::ResolvedQuizRequest> quiz;
  if (asksForQuiz.match(text).hasMatch()) {
    const QList<Section> sections = driver ? documents->documentSections() : QList<Section>();
    quiz = AgentController::resolveQuizRequest(text, sections, std::max(pageCount, 1));
    // The quiz starts now, before the thread exists.
    if (quiz) quizController->runQuizCommand(quiz->commandArguments(), quizRuntime());
  }

  statusStore->setCurrent(QStringLiteral("Thinking…"));
  // Not kept: it ends with its own report, and the state it works for is checked after the wait.
  QCoro::Task<> finishing = finishThreadCommentWithAIAnchor(QPointer<AppState>(this), text, documentId, pageIndex,
                                                            pageText, std::move(driver), quiz);
}
