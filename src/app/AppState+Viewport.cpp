#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentStore.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceController.h"
#include "narration/VoiceRuntime.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "retrieval/DocumentSearchResult.h"
#include "viewer/DocumentViewportController.h"

#include <algorithm>

// Page changes are noticed here and nowhere else; the jumps of back navigation and return points.

void AppState::refreshViewportStatus() {
  const std::optional<PerformanceProbe::Interval> refreshInterval = PerformanceProbe::begin("ViewportRefresh");
  const std::optional<PerformanceProbe::Interval> transitionInterval = PerformanceProbe::begin("PageTransition");
  DocumentViewportController& viewport = DocumentViewportController::shared();
  ViewportStatusLabels labels = viewport.viewportStatusLabels();
  const bool pageChanged = labels.pageText != ui->viewportPageText();
  const bool zoomChanged = labels.zoomText != ui->viewportZoomText();
  if (pageChanged) {
    recordReadingLocationChange();
    ui->setViewportPageText(labels.pageText);
  }
  if (zoomChanged) ui->setViewportZoomText(std::move(labels.zoomText));
  if (pageChanged) {
    trackCurrentPage();
    voiceController->updatePageHint(voiceRuntime());
    QuizController::followReaderPage(quizRuntime());
  }
  // A web document keeps its scroll position in the tab, and it moves within a logical page; a
  // position being restored must not be overwritten by the places passed on the way.
  if (!documents->pendingViewportRestore() && (pageChanged || zoomChanged || viewport.webView())) {
    scheduleWorkspaceTabsSave();
  }
  if (pageChanged) {
    PerformanceProbe::endPageTransition(labels.pageText, transitionInterval);
  } else {
    PerformanceProbe::end(transitionInterval);
  }
  finishViewportRefreshInterval(refreshInterval);
}

void AppState::finishViewportRefreshInterval(const std::optional<PerformanceProbe::Interval>& interval) {
  PerformanceProbe::recordViewportRefresh(PerformanceProbe::end(interval));
}

void AppState::recordReadingLocationChange() {
  const std::optional<ReadingLocation> current = currentReadingLocation();
  if (!current) return;
  if (std::exchange(suppressNextLocationRecord_, false) || !observedReadingLocation_) {
    observedReadingLocation_ = current;
    return;
  }
  const ReadingLocation& observed = *observedReadingLocation_;
  if (observed.docId != current->docId || observed.page != current->page) {
    const bool repeatsNewest = !previousLocations_.isEmpty() && previousLocations_.last().docId == observed.docId &&
                               previousLocations_.last().page == observed.page;
    if (!repeatsNewest) previousLocations_.append(observed);
    if (previousLocations_.size() > previousLocationsLimit) {
      previousLocations_.remove(0, previousLocations_.size() - previousLocationsLimit);
    }
  }
  observedReadingLocation_ = current;
}

void AppState::goToPage(int page) {
  const DocumentDriverPtr& driver = documents->driver();
  const int pageCount = driver ? driver->pageCount() : 0;
  int index = 0;
  if (pageCount > 0) index = std::max(std::min(page, pageCount) - 1, 0);
  DocumentViewportController::shared().goToPage(index);
  refreshViewportStatus();
}

void AppState::openSearchResult(const DocumentSearchResult& result) {
  DocumentViewportController& viewport = DocumentViewportController::shared();
  const DocumentDriverPtr& driver = documents->driver();
  if (driver && driver->webDocument()) {
    const bool located = viewport.revealWebSearchResult(result.highlightTerm, result.snippet);
    refreshViewportStatus();
    statusStore->setCurrent(located ? QStringLiteral("Search result located")
                                    : QStringLiteral("Could not locate search result"));
    return;
  }
  goToPage(result.pageIndex + 1);
  const QString term = result.highlightTerm.trimmed();
  if (!term.isEmpty()) {
    const int matches = viewport.highlightTerms(QStringList{term}, result.pageIndex);
    ui->setFindResultText(matches < 1 ? QStringLiteral("0/0") : QStringLiteral("1/%1").arg(matches));
    refreshViewportStatus();
  }
  statusStore->setCurrent(QStringLiteral("Search result: page %1").arg(result.pageIndex + 1));
}

std::optional<ReadingLocation> AppState::currentReadingLocation() const {
  const QString documentId = documents->currentDocumentId();
  if (documentId.isEmpty()) return std::nullopt;
  const DocumentViewportController& viewport = DocumentViewportController::shared();
  const std::optional<int> page = viewport.currentPageNumber();
  if (!page) return std::nullopt;
  return ReadingLocation{documentId, *page, viewport.currentScrollRatio()};
}

int AppState::currentPageNumber(int clampedTo) const {
  const int page = DocumentViewportController::shared().currentPageNumber().value_or(1);
  return std::max(std::min(page, clampedTo), 1);
}

void AppState::jumpBackToPreviousLocation() {
  if (previousLocations_.isEmpty()) {
    statusStore->setCurrent(QStringLiteral("No previous location"));
    return;
  }
  const std::optional<ReadingLocation> current = currentReadingLocation();
  if (!current) {
    statusStore->setCurrent(QStringLiteral("No document open"));
    return;
  }
  const auto newestFirst =
      std::ranges::find_if(previousLocations_.crbegin(), previousLocations_.crend(),
                           [&](const ReadingLocation& entry) { return entry.docId == current->docId; });
  if (newestFirst == previousLocations_.crend()) {
    statusStore->setCurrent(QStringLiteral("No previous location in this document"));
    return;
  }
  const ReadingLocation target = *newestFirst;
  previousLocations_.remove(std::distance(newestFirst, previousLocations_.crend()) - 1);
  showRememberedLocation(target);
}

void AppState::captureVisualReturnLocation() {
  if (agent->visualReturnLocation()) return;
  if (std::optional<ReadingLocation> current = currentReadingLocation()) agent->setVisualReturnLocation(current);
}

void AppState::returnToNavigationReturnPoint() {
  if (!navigationReturnPoint_) {
    statusStore->setCurrent(QStringLiteral("No return point"));
    return;
  }
  const NavigationReturnPoint point = *navigationReturnPoint_;
  if (point.docId != documents->currentDocumentId()) {
    setNavigationReturnPoint(std::nullopt);
    statusStore->setCurrent(QStringLiteral("Original position was in another document"));
    return;
  }
  setNavigationReturnPoint(std::nullopt);
  showRememberedLocation(ReadingLocation{point.docId, point.page, point.scrollRatio});
}

void AppState::showRememberedLocation(const ReadingLocation& location) {
  suppressNextLocationRecord_ = true;
  DocumentViewportController& viewport = DocumentViewportController::shared();
  viewport.goToPage(location.page - 1);
  viewport.setScrollRatio(location.scrollRatio);
  // The ratio spans the whole document: after a zoom or a resize it can land on another page,
  // and the page named in the report wins. A web page moves later, so it is left to its script.
  if (!viewport.webView() && viewport.currentPageNumber() != location.page) viewport.goToPage(location.page - 1);
  observedReadingLocation_ = location;
  refreshViewportStatus();
  statusStore->setCurrent(QStringLiteral("Returned to p.%1").arg(location.page));
}
