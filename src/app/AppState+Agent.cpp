#include "app/AppState.h"

#include "ai/AgentClient.h"
#include "assistant/AgentController.h"
#include "assistant/AgentReadingReports.h"
#include "assistant/AgentRuntime.h"
#include "assistant/AgentStore.h"
#include "assistant/AgentVoiceInputController.h"
#include "assistant/AgentVoiceInputRuntime.h"
#include "base/WeakCallback.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "progress/ProgressStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "viewer/DocumentViewportController.h"

#include <QMetaObject>

#include <algorithm>

namespace {

// A text the executor has already: the tools run at once on the main thread.
QCoro::Task<QString> threadToolResult(QString text) { co_return text; }

}  // namespace

void AppState::installThreadToolExecutor() {
  agentClient->setThreadToolExecutor([weak = QPointer<AppState>(this)](QString name, QMap<QString, QString> arguments) {
    AppState* state = weak.data();
    if (!state) return threadToolResult(toolUnavailableText());
    return threadToolResult(AgentController::runThreadTool(name, arguments, state->agentRuntime()));
  });
}

void AppState::submitQuery(const QString& question) {
  // Said before the panel waits on a reply the provider would refuse.
  if (reportUnmetProviderNeed(assistantProviderNeed(), QStringLiteral("The assistant"))) return;
  QMetaObject::invokeMethod(
      this,
      [this, question] {
        // Started, not awaited: the turn keeps its own runtime and ends on its own.
        AgentController::ask(question, agentRuntime());
      },
      Qt::QueuedConnection);
}

void AppState::resumeAgentVoiceInput() {
  if (!agent->voiceModeEnabled() || agent->voiceListening() || agent->thinking()) return;
  if (voiceStore->playing() || voiceStore->loading() || voiceStore->generating() || !canStartAudioInput()) {
    // Every look builds its runtime afresh; none holds the state between looks.
    clock_.schedule(agentVoiceResumePoll, this, [this] { agentRuntime().callResumeAgentVoiceInput(); });
    return;
  }
  QMetaObject::invokeMethod(
      this, [this] { agentVoiceInputController->startListening(agentVoiceInputRuntime()); }, Qt::QueuedConnection);
}

AgentQuizCommands AppState::agentQuizCommands() {
  using Command = QuizController::CommandResult (QuizController::*)(const QString&, const QuizRuntime&);
  const auto command = [this](Command run) {
    return weakCallback<AgentQuizOutcome(const QString&)>(
        *this,
        [run](AppState& state, const QString& arguments) {
          const QuizController::CommandResult result = (*state.quizController.*run)(arguments, state.quizRuntime());
          return AgentQuizOutcome{result.started, result.message};
        },
        AgentQuizOutcome{});
  };
  AgentQuizCommands commands;
  commands.runQuizCommand = command(&QuizController::runQuizCommand);
  commands.runFastQuizCommand = command(&QuizController::runFastQuizCommand);
  return commands;
}

AgentReadingCheckpoint AppState::makeAgentReadingCheckpoint() {
  snapshotCurrentPageTime();
  AgentReadingCheckpoint checkpoint;
  if (const DocumentDriverPtr& driver = documents->driver()) {
    checkpoint.totalPages = std::max(driver->pageCount(), 0);
    if (checkpoint.totalPages >= 1) {
      const int page = DocumentViewportController::shared().currentPageNumber().value_or(1);
      checkpoint.currentPage = std::clamp<qint64>(page, 1, checkpoint.totalPages);
    }
    checkpoint.documentTitle = driver->title();
  } else {
    checkpoint.documentTitle = QStringLiteral("Untitled");
  }
  checkpoint.capturedAt = clock_.wallNow();
  checkpoint.documentId = documents->currentDocumentId();
  checkpoint.source = documents->currentDocumentSource().trimmed();
  checkpoint.pageTimings = progress->pageTimings();
  checkpoint.pageRevisits = progress->pageRevisits();
  checkpoint.pagesVisited = progress->pagesVisited;
  checkpoint.recentPageHistory = progress->recentPageHistory;
  checkpoint.recentPageHistoryTotal = progress->recentPageHistoryTotal;
  return checkpoint;
}

QString AppState::agentReadingProgressJSON() {
  return agentReadingReportText(AgentReadingProgressReport::make(makeAgentReadingCheckpoint()).toJson());
}

QString AppState::agentPagesSinceLastCallJSON() {
  const AgentReadingCheckpoint current = makeAgentReadingCheckpoint();
  return agentReadingReportText(
      AgentPagesSinceLastCallReport::make(current, activeAgentPreviousReadingCheckpoint_).toJson());
}

void AppState::prepareReadingCheckpointForAgentCall() {
  activeAgentPreviousReadingCheckpoint_ = lastAgentReadingCheckpoint_;
  lastAgentReadingCheckpoint_ = makeAgentReadingCheckpoint();
}
