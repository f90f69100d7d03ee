#include "app/AppState.h"

#include "assistant/AgentReadingReports.h"
#include "documents/tabs/DocumentStore.h"
#include "progress/ProgressStore.h"
#include "viewer/DocumentViewportController.h"

#include <algorithm>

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
