#include "app/AppState.h"

#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/StudyArtifactController.h"
#include "artifacts/StudyArtifactRuntime.h"
#include "base/ForegroundWork.h"
#include "base/HopJitter.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageTextExtractor.h"
#include "persistence/SettingsStore.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "xray/XRayIndexCache.h"
#include "xray/XRayStore.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// From this many pages on, the index waits longer before it asks for the page texts: reading them
// competes with the first drawing of a long document.
constexpr int xrayLongDocumentPages = 500;
constexpr std::chrono::milliseconds xrayShortDocumentDelay{450};
constexpr std::chrono::milliseconds xrayLongDocumentDelay{1800};

// The index of the document opened with `documentId`: from the cache when it holds one built from
// this many pages, else built from the page texts after a pause. It ends as soon as the state or
// the driver is gone or another document is shown.
QCoro::Task<> loadXRayIndex(QPointer<AppState> state, std::weak_ptr<DocumentDriver> weakDriver, QString documentId,
                            int pageCount, Clock* clock, AppState::TraceMark trace) {
  // After the first drawing of the document's page, which the reader is waiting for.
  auto reading = QtConcurrent::run(HopJitter::around([documentId, pageCount] {
    ForegroundWork::waitWhileBusy();
    return XRayIndexCache::load(documentId, pageCount);
  }));
  const std::optional<QList<XRayEntry>> cached = co_await reading;
  const auto stillShown = [&] {
    return state && !weakDriver.expired() && state->documents->currentDocumentId() == documentId;
  };
  if (!stillShown()) co_return;
  if (cached) {
    state->xray->applyCachedIndex(*cached, pageCount);
    trace(QStringLiteral("xray index: cache hit"));
    co_return;
  }

  trace(QStringLiteral("xray index: cache MISS (will extract)"));
  auto pause = clock->sleep(pageCount < xrayLongDocumentPages ? xrayShortDocumentDelay : xrayLongDocumentDelay);
  co_await pause;
  if (!stillShown()) co_return;

  // A driver that keeps its file's bytes gives its pages a page at a time, as the index reads
  // them; the others' texts are read whole.
  if (const DocumentDriverPtr driver = weakDriver.lock()) {
    if (const std::optional<PageTexts> read = driver->pageTextReader()) {
      state->xray->startIndexing(*read, documentId);
      co_return;
    }
  }
  // A copy of its own: the reader may be replaced while the texts are read.
  const AppState::PageTextsReader reader = state->pageTextsReader();
  auto extracting = reader(documentId, weakDriver.lock());
  const std::optional<QStringList> pageTexts = co_await extracting;
  if (!pageTexts || !stillShown()) co_return;
  state->xray->startIndexing(*pageTexts, documentId);
}

}  // namespace

void AppState::setPageTextsReader(PageTextsReader reader) {
  if (!reader) {
    reader = [](QString documentId, DocumentDriverPtr driver) {
      return PageTextExtractor::shared().extractPageTexts(std::move(documentId), std::move(driver));
    };
  }
  pageTextsReader_ = std::move(reader);
}

void AppState::handleDriverChange(const DocumentDriverPtr& driver) {
  followFindToActiveTab();
  if (!driver) {
    xray->resetForDocumentChange();
    xray->loadArtifacts(QString());
    passageThreads->reset();
    return;
  }
  const QString documentId = documents->currentDocumentId();
  passageThreadController->loadThreads(documentId, *passageThreads);
  const int pageCount = std::max(0, driver->pageCount());
  if (settings->loadXRayArtifactsEnabled()) {
    xray->loadArtifacts(documentId);
  } else {
    xray->clearActiveArtifact();
  }
  trace_(QStringLiteral("onDriverChanged: %1 (%2p)").arg(driver->title(), QString::number(pageCount)));
  // Until the new document's index is in, the X-Ray must not answer with the previous document's
  // names.
  xray->resetForDocumentChange();
  if (!settings->loadXRayEntitiesEnabled()) {
    trace_(QStringLiteral("xray index: disabled in settings"));
    return;
  }
  loadXRayIndex(QPointer<AppState>(this), driver, documentId, pageCount, &clock_, trace_);
}

void AppState::followFindToActiveTab() {
  const std::optional<QUuid> tab = documents->activeTabId();
  const DocumentDriverPtr& driver = documents->driver();
  const bool sameDocument = findDriver_.lock() == driver;
  if (tab != findTab_ || !sameDocument) findOncePlaced_ = false;
  findDriver_ = driver;
  const bool finding = ui->findVisible() && ui->leftSidebarTab() == LeftSidebarTab::search;
  if (tab == findTab_) {
    if (!tab || sameDocument) return;
    // Another document came into this tab: the figures and marks of the one before are not its.
    if (finding) {
      findAgainOncePlaced();
    } else if (!ui->findQuery().isEmpty() || ui->findResultText() != u"0/0") {
      uiController->setFindAside(*ui);
    }
    return;
  }
  const std::optional<QUuid> left = std::exchange(findTab_, tab);
  if (left && finding) findByTab_.insert(*left, {ui->findQuery(), ui->searchPresentation()});
  // The counter, the marks and a find still on its way are the leaving tab's: the next tab's
  // find starts from nothing, not from that tab's words.
  if (left && (finding || !ui->findQuery().isEmpty() || ui->findResultText() != u"0/0")) {
    uiController->setFindAside(*ui);
  }
  // Tabs that closed keep nothing.
  QSet<QUuid> open;
  for (const DocumentTabState& shown : documents->tabs()) open.insert(shown.id);
  findByTab_.removeIf([&open](const auto& entry) { return !open.contains(entry.key()); });
  if (!tab || !findByTab_.contains(*tab)) return;
  const TabFind find = findByTab_.take(*tab);
  ui->openFind(find.presentation);
  ui->setFindQuery(find.query);
  findAgainOncePlaced();
}

void AppState::findAgainOncePlaced() {
  // A PDF is at its place once shown; a web page is put at it after it loads.
  const DocumentDriverPtr& driver = documents->driver();
  if (!driver || !driver->webDocument()) {
    findOncePlaced_ = false;
    uiController->findAgain(*ui, *statusStore);
    return;
  }
  uiController->holdFind(*ui);
  findOncePlaced_ = true;
  QMetaObject::invokeMethod(this, &AppState::findIfPlaced, Qt::QueuedConnection);
}

void AppState::findIfPlaced() {
  if (!findOncePlaced_ || documents->pendingViewportRestore()) return;
  findOncePlaced_ = false;
  if (ui->findVisible() && ui->leftSidebarTab() == LeftSidebarTab::search) uiController->findAgain(*ui, *statusStore);
}

void AppState::createStudyArtifact(const QString& arguments) {
  // Made by the configured provider: without its key nothing would come back but its refusal.
  if (reportUnmetProviderNeed(assistantProviderNeed(), QStringLiteral("Study artifacts"), true)) return;
  studyArtifactController->createArtifact(arguments, studyArtifactRuntime());
}

void AppState::quizStudyArtifact(const StudyArtifact& artifact) {
  studyArtifactController->startQuiz(artifact, studyArtifactRuntime());
}
