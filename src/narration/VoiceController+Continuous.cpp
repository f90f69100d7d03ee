#include "narration/VoiceController.h"

#include "app/state/StatusStore.h"
#include "base/NextTurn.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"

#include <QPointer>

#include <algorithm>

namespace {

// How many pages one look for the next page with text reads at most.
constexpr int pagesSearchedForText = 25;

// The mode on or off with the lease of the engine in effect.
void setNarratorContinuous(const VoiceRuntime& runtime, bool on) {
  if (!runtime.voice || !runtime.settings) return;
  const QString engine = VoiceController::narrationEngine(*runtime.settings);
  runtime.voice->setContinuousMode(on, engine == QLatin1String("kokoro"), engine == QLatin1String("supertonic"));
}

void showToast(const VoiceRuntime& runtime, const QString& message) {
  if (runtime.status) {
    runtime.status->showHotkeyToast(message, QStringLiteral("infinity"), VoiceController::toastDuration);
  }
}

}  // namespace

void VoiceController::toggleContinuousNarration(const VoiceRuntime& runtime) {
  if (!runtime.voiceStore) return;
  VoiceStore& store = *runtime.voiceStore;
  const bool was = store.continuousEnabled();
  store.setContinuousEnabled(!was);
  setNarratorContinuous(runtime, !was);
  if (was) {
    // The page being made, if any, finishes; nothing follows it.
    if (runtime.voice) {
      runtime.voice->onContinuousBufferNeeded = nullptr;
      runtime.voice->setLastContinuousPlaybackPage(std::nullopt);
    }
    store.setContinuousStatus(QStringLiteral("Stops after current page"));
    report(runtime, QStringLiteral("Continuous narration off · finishing current page"));
    return;
  }
  store.setContinuousStatus(QStringLiteral("On"));
  if (!store.hasAudioForTarget()) {
    report(runtime, QStringLiteral("Continuous narration on · generating from current page"));
    showToast(runtime, QStringLiteral("Continuous narration · generating from current page"));
    startContinuousNarration(runtime);
    return;
  }
  report(runtime, QStringLiteral("Continuous narration on · next page will follow automatically"));
  showToast(runtime, QStringLiteral("Continuous narration on"));
  if (store.generating() || store.loading()) {
    store.setContinuousStatus(QStringLiteral("Finishing current page buffer"));
  }
  installContinuousBufferCallback(runtime);
}

void VoiceController::startContinuousNarration(const VoiceRuntime& runtime) {
  const DocumentDriverPtr driver = openDriver(runtime);
  if (!driver || !runtime.voiceStore) {
    report(runtime, QStringLiteral("Open a document first"));
    return;
  }
  VoiceStore& store = *runtime.voiceStore;
  store.setContinuousEnabled(true);
  setNarratorContinuous(runtime, true);
  continuousFailedPage_.reset();
  const int count = driver->pageCount();
  const int page = viewedPage(runtime);
  const bool more = page < count;
  store.setContinuousStatus(more ? QStringLiteral("Preparing p.%1").arg(page + 1) : QStringLiteral("Final page"));
  const QString label =
      page == count || !more ? QStringLiteral("p.%1").arg(page) : QStringLiteral("p.%1 onward").arg(page);
  startPageGeneration(driver, page, page, label, runtime);
  if (more) installContinuousBufferCallback(runtime);
  report(runtime, QStringLiteral("Continuous narration started · Ctrl+Alt+C toggles mode"));
}

void VoiceController::continueAfterPage(int page, const VoiceRuntime& runtime) {
  const DocumentDriverPtr driver = openDriver(runtime);
  if (!driver || !runtime.voiceStore) return;
  const int count = driver->pageCount();
  const bool next = count > 0 ? page < count : page < 1;
  if (!next) {
    runtime.voiceStore->setContinuousStatus(QStringLiteral("Final page"));
    return;
  }
  continuousFailedPage_.reset();
  runtime.voiceStore->setContinuousEnabled(true);
  runtime.voiceStore->setContinuousStatus(QStringLiteral("Preparing p.%1").arg(page + 1));
  setNarratorContinuous(runtime, true);
  installContinuousBufferCallback(runtime);
}

void VoiceController::installContinuousBufferCallback(const VoiceRuntime& runtime) {
  if (!runtime.voice || !runtime.voiceStore) return;
  runtime.voice->onContinuousBufferNeeded = [self = QPointer(this), runtime] {
    // Copies: the request may end the mode, which releases this callback while it runs.
    const QPointer<VoiceController> controller = self;
    const VoiceRuntime current = runtime;
    if (!controller || !current.voiceStore || !current.voiceStore->continuousEnabled()) return;
    controller->requestNextContinuousPage(current);
  };
  runtime.voice->setLastContinuousPlaybackPage(std::nullopt);
  if (!runtime.voiceStore->generating() && !runtime.voiceStore->loading()) requestNextContinuousPage(runtime);
}

void VoiceController::requestNextContinuousPage(const VoiceRuntime& runtime) {
  const DocumentDriverPtr driver = openDriver(runtime);
  if (!driver || !runtime.voiceStore || !runtime.voice || !runtime.settings) return;
  VoiceStore& store = *runtime.voiceStore;
  VoiceNarrator& narrator = *runtime.voice;
  if (store.loading() || store.generating()) {
    store.setContinuousStatus(QStringLiteral("Finishing current page buffer"));
    return;
  }
  const int total = std::max(driver->pageCount(), 1);
  int playing = 1;
  if (const std::optional<NarrationPagePosition> position = narrator.currentPagePosition()) {
    playing = position->page;
  } else if (store.loadedPageStart()) {
    playing = *store.loadedPageStart();
  } else if (store.currentPage()) {
    playing = *store.currentPage();
  }
  const int buffered = narrator.lastNarratedPage().value_or(playing);
  // A page whose narration failed counts as passed, so that the next one is asked for instead.
  const int passed = std::max(buffered, continuousFailedPage_.value_or(0));

  const auto complete = [&] {
    store.setContinuousStatus(QStringLiteral("Document complete"));
    store.setContinuousEnabled(false);
    narrator.setContinuousMode(false, true, false);
  };
  if (playing >= total || passed >= total) {
    complete();
    return;
  }
  if (buffered >= playing + 2) return;
  if (continuousAppendPageInFlight_) return;
  const std::optional<int> next = firstPageWithText(std::max(playing, passed) + 1, total, *driver);
  if (!next) {
    complete();
    store.setGenerating(false);
    store.setGenerationStatus(QString());
    return;
  }

  continuousAppendPageInFlight_ = next;
  store.setContinuousStatus(QStringLiteral("Preparing p.%1").arg(*next));
  store.setGenerating(true);
  store.setGenerationStatus(QStringLiteral("Preparing p.%1...").arg(*next));
  const auto [engine, key] = engineAndKey(runtime);
  auto cancellation = std::make_shared<NarrationCancellation>();
  QCoro::Task<> task = generateContinuousPage(*next, runtime, driver, engine, key, total, cancellation);
  narrator.registerTask({std::move(task), cancellation},
                        QStringLiteral("continuous-page:%1:%2").arg(*next).arg(engine));
}

std::optional<int> VoiceController::firstPageWithText(int from, int pageCount, const DocumentDriver& driver) {
  if (pageCount < from) return std::nullopt;
  const int last = std::min(from + pagesSearchedForText - 1, pageCount);
  for (int page = from; page <= last; ++page) {
    if (!driver.readableText(page - 1, page - 1).trimmed().isEmpty()) return page;
  }
  return std::nullopt;
}

QCoro::Task<> VoiceController::generateContinuousPage(int page, VoiceRuntime runtime, DocumentDriverPtr driver,
                                                      QString engine, QString elevenLabsKey, int pageCount,
                                                      std::shared_ptr<NarrationCancellation> cancellation) {
  QPointer self(this);
  // The body starts once the request is registered: a duplicate is cancelled by then.
  const NextTurn registered;
  co_await registered;
  if (!self || !runtime.voice || !runtime.voiceStore || !runtime.settings) co_return;
  if (cancellation->isCancelled()) {
    self->finishContinuousPage(page, runtime);
    co_return;
  }

  auto reading = VoiceNarrator::pageTexts(driver, page - 1, page - 1, cancellation);
  const QList<VoiceNarrator::PageText> pages = co_await reading;
  if (!self || !runtime.voice || !runtime.voiceStore || !runtime.settings) co_return;

  VoiceNarrator::NarrationRequest request =
      narrationRequest(*runtime.settings, engine, elevenLabsKey, runtime.voiceStore->rate());
  QStringList texts;
  for (const VoiceNarrator::PageText& text : pages) texts.append(text.text);
  request.text = texts.join(QLatin1Char('\n'));
  request.pageTexts = pages;
  request.title = runtime.voiceStore->title();
  request.pageStart = runtime.voice->snapshot().pageStart;
  request.pageEnd = pageCount;
  request.appending = true;
  if (!cancellation->isCancelled()) {
    auto narrating = runtime.voice->generateNarration(request, cancellation);
    co_await narrating;
    if (!self || !runtime.voice) co_return;
    if (!cancellation->isCancelled()) {
      if (const std::optional<QString> failure = runtime.voice->appendingFailure()) {
        // The page is skipped, said so, and narration goes on with the next page that has text.
        self->continuousFailedPage_ = std::max(self->continuousFailedPage_.value_or(0), page);
        report(runtime, QStringLiteral("Couldn't narrate p.%1: ").arg(page) + *failure);
      } else {
        self->keepNarratedPages(page, page, runtime);
      }
    }
  }
  self->finishContinuousPage(page, runtime);
}

void VoiceController::finishContinuousPage(int page, const VoiceRuntime& runtime) {
  if (continuousAppendPageInFlight_ == page) continuousAppendPageInFlight_.reset();
  if (runtime.voiceStore && runtime.voiceStore->generating()) {
    const std::optional<int> last = runtime.voice ? runtime.voice->lastNarratedPage() : std::nullopt;
    if (last ? *last < page : page > 0) {
      runtime.voiceStore->setGenerating(false);
      runtime.voiceStore->setGenerationStatus(QString());
    }
  }
  // Decided afresh on a later turn, from what the narrator holds by then.
  QMetaObject::invokeMethod(
      this,
      [this, runtime] {
        if (runtime.voiceStore && runtime.voiceStore->continuousEnabled()) requestNextContinuousPage(runtime);
      },
      Qt::QueuedConnection);
}
