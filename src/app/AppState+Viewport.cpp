#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentStore.h"
#include "documents/Section.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceController.h"
#include "narration/VoiceRuntime.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "retrieval/DocumentSearchResult.h"
#include "viewer/DocumentViewportController.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

// Page changes are noticed here and nowhere else; the jumps of back navigation and return points,
// and Back and Forward over the places jumps left.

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
    if (!repeatsNewest) pushPreviousLocation(observed);
  }
  observedReadingLocation_ = current;
}

void AppState::jumpToPage(int page) {
  recordJump();
  goToPage(page);
}

void AppState::goToSection(const Section& section) {
  recordJump();
  DocumentViewportController& viewport = DocumentViewportController::shared();
  const DocumentDriverPtr& driver = documents->driver();
  if (section.anchor.isEmpty() || !viewport.webView() || !driver || !driver->webDocument()) {
    goToPage(section.pageIndex + 1);
    return;
  }
  // The heading itself at the top: its page alone would leave it anywhere in a window's height.
  viewport.revealWebAnchor(section.anchor, [self = QPointer<AppState>(this), page = section.pageIndex + 1,
                                            source = documents->currentDocumentSource()](std::optional<bool> shown) {
    if (!self || self->documents->currentDocumentSource() != source) return;
    if (shown == true) {
      self->refreshViewportStatus();
    } else {
      self->goToPage(page);
    }
  });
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
  recordJump();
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
  const std::optional<QUuid> tab = documents->activeTabId();
  return ReadingLocation{documentId, *page, viewport.currentScrollRatio(), documents->currentDocumentSource(),
                         tab.value_or(QUuid())};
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

namespace {
// The same place: document, page and (nearly) scroll position.
bool samePlace(const ReadingLocation& a, const ReadingLocation& b) {
  return a.docId == b.docId && a.page == b.page && std::abs(a.scrollRatio - b.scrollRatio) < 0.002;
}
}  // namespace

void AppState::recordJump() {
  std::optional<ReadingLocation> here = currentReadingLocation();
  if (!here) return;
  here->jumpedFrom = true;
  nextLocations_.clear();
  // The tracker's entry for this page is taken over: the jump knows the exact position.
  if (!previousLocations_.isEmpty() && previousLocations_.last().docId == here->docId &&
      previousLocations_.last().page == here->page) {
    previousLocations_.last() = *here;
  } else {
    pushPreviousLocation(*here);
  }
}

void AppState::pushPreviousLocation(const ReadingLocation& location) {
  previousLocations_.append(location);
  if (previousLocations_.size() > previousLocationsLimit) {
    previousLocations_.remove(0, previousLocations_.size() - previousLocationsLimit);
  }
}

void AppState::navigateBack() {
  const std::optional<ReadingLocation> here = currentReadingLocation();
  while (true) {
    const auto newest = std::ranges::find_if(previousLocations_.crbegin(), previousLocations_.crend(),
                                             [](const ReadingLocation& entry) { return entry.jumpedFrom; });
    if (newest == previousLocations_.crend()) {
      statusStore->setCurrent(QStringLiteral("No previous location"));
      return;
    }
    const ReadingLocation target = *newest;
    // The pages passed since that jump go with it.
    previousLocations_.resize(std::distance(newest, previousLocations_.crend()) - 1);
    if (!documents->tab(target.tabId) || (here && samePlace(target, *here))) continue;
    if (here) {
      ReadingLocation left = *here;
      left.jumpedFrom = true;
      nextLocations_.append(left);
    }
    showPlaceInItsTab(target);
    return;
  }
}

void AppState::navigateForward() {
  const std::optional<ReadingLocation> here = currentReadingLocation();
  while (!nextLocations_.isEmpty()) {
    const ReadingLocation target = nextLocations_.takeLast();
    if (!documents->tab(target.tabId) || (here && samePlace(target, *here))) continue;
    if (here) {
      ReadingLocation left = *here;
      left.jumpedFrom = true;
      pushPreviousLocation(left);
    }
    showPlaceInItsTab(target);
    return;
  }
  statusStore->setCurrent(QStringLiteral("No next location"));
}

void AppState::showPlaceInItsTab(const ReadingLocation& location) {
  if (documents->activeTabId() == location.tabId && documents->currentDocumentSource() == location.source) {
    showRememberedLocation(location);
    return;
  }
  DocumentController::Landing landing;
  landing.tab = DocumentController::Landing::Tab::replacing;
  landing.replacedTab = location.tabId;
  landing.page = location.page;
  landing.scrollRatio = location.scrollRatio;
  // Runs until its first wait inside this call; the rest resumes on the main thread.
  documentController->openLanding(location.source, landing, documentRuntime());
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
