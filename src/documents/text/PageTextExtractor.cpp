#include "documents/text/PageTextExtractor.h"

#include "base/Clock.h"
#include "base/ForegroundWork.h"
#include "base/FreedMemory.h"
#include "base/HopJitter.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextCache.h"
#include "platform/ThreadPriority.h"
#include "platform/pdf/PdfDocument.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcPageText, "tarnwick.pagetext")

namespace {
// Below this many pages per worker, opening another handle costs more than it saves.
constexpr int minimumPagesPerWorker = 4;

// Carries progress from the workers to the main thread. Workers count pages; at most one
// report is queued at a time and it reads the count when it runs, so a fast extraction
// does not flood the event queue.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay> {
 public:
  explicit ProgressRelay(int total) : total_(total) {}

  // Any thread.
  void pageDone() {
    done_.fetch_add(1);
    post();
  }
  void finish() {
    done_.store(total_);
    post();
  }

  // Main thread only, like every delivery.
  void add(std::function<void(int, int)> callback) {
    if (callback) listeners_.push_back({std::move(callback), -1});
  }
  // Brings every listener to the final count, whatever reports are still queued.
  void settle() {
    done_.store(total_);
    deliver();
  }

 private:
  struct Listener {
    std::function<void(int, int)> callback;
    int lastSent;
  };

  void post() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || queued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        app, [relay = shared_from_this()] { relay->deliver(); }, Qt::QueuedConnection);
  }
  // Reports reach the listeners at most this often, the last one at once: each redraws the
  // count on screen, and a report per turn of the event loop would keep the main thread busy
  // while the first pages are drawn.
  static constexpr std::chrono::milliseconds reportInterval{100};

  void deliver() {
    const auto now = std::chrono::steady_clock::now();
    if (lastDelivery_ && now - *lastDelivery_ < reportInterval && done_.load() < total_) {
      // Still queued: the workers post nothing more until this report goes out.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(reportInterval - (now - *lastDelivery_));
      QTimer::singleShot(wait, QCoreApplication::instance(), [relay = shared_from_this()] { relay->deliver(); });
      return;
    }
    lastDelivery_ = now;
    // Cleared before reading, so a page counted after this read queues a report of its own.
    queued_.store(false);
    const int done = done_.load();
    for (Listener& listener : listeners_) {
      if (listener.lastSent == done) continue;
      listener.lastSent = done;
      listener.callback(done, total_);
    }
  }

  const int total_;
  std::atomic<int> done_ = 0;
  std::atomic<bool> queued_ = false;
  std::vector<Listener> listeners_;
  std::optional<std::chrono::steady_clock::time_point> lastDelivery_;  // main thread
};

struct Outcome {
  QStringList texts;
  PageTextSource source = PageTextSource::serialExtract;
};

struct Job {
  QString documentId;
  DocumentDriverPtr driver;
  int pageCount = 0;
  QString localFile;  // empty when the document has no file of its own
  bool allowParallel = true;
  QString cacheFolder;
};

// Hands out runs of neighbouring pages to the workers, the next run to whichever asks first:
// pages differ in cost and a worker may be kept off its core, so fixed shares would leave the
// others waiting for the slowest. Runs keep pages together, as pages near each other share
// objects in the file.
class PageRuns {
 public:
  PageRuns(int pageCount, int workers)
      : pageCount_(pageCount), runLength_(std::max(minimumPagesPerWorker, pageCount / (workers * runsPerWorker))) {}

  // The next run [first, last), or none when every page is taken.
  std::optional<std::pair<int, int>> next() {
    const int first = next_.fetch_add(runLength_);
    if (first >= pageCount_) return std::nullopt;
    return std::pair{first, std::min(pageCount_, first + runLength_)};
  }

 private:
  static constexpr int runsPerWorker = 4;
  const int pageCount_;
  const int runLength_;
  std::atomic<int> next_ = 0;
};

// Reads runs of pages through a document opened on this thread, so that its engine context
// belongs to this thread alone, until no run is left. False when the file cannot be opened as
// it was, or when its engine stopped (its memory was given back a block that was not its own).
bool extractRuns(const QString& path, int pageCount, PageRuns& runs, std::vector<QString>& texts,
                 ProgressRelay& progress) {
  // Its engine store and memory go with the document when the work is done.
  const auto document = PdfDocument::openForThisThread(path);
  if (!document || document->pageCount() != pageCount) return false;
  while (const auto run = runs.next()) {
    for (int index = run->first; index < run->second; ++index) {
      auto text = PDFDriver::readEnginePageText(*document, index);
      if (!text && text.error().code == PdfDocument::engineStoppedCode &&
          text.error().domain == QLatin1String(PdfDocument::errorDomain)) {
        qCWarning(lcPageText) << "page" << index + 1 << "of" << path << ":" << text.error().message;
        return false;
      }
      texts[size_t(index)] = std::move(text).value_or(QString());
      progress.pageDone();
    }
  }
  return true;
}

// Every page of the PDF through handles of its own, one per worker. Falls back to the
// driver's own handle, one page after another, when the file can no longer be opened as it
// was (removed, replaced, unreadable) or a worker's engine stopped.
Outcome extractPdf(const Job& job, const PdfDocument& shown, ProgressRelay& progress) {
  const int pageCount = job.pageCount;
  const int workers = job.allowParallel ? PageTextExtractor::parallelWorkerCount(pageCount) : 1;
  std::vector<QString> texts(static_cast<size_t>(pageCount));
  std::vector<char> succeeded(static_cast<size_t>(workers), 0);
  PageRuns runs(pageCount, workers);
  {
    // Threads of their own, even for one worker: they run in the background share, which a
    // pool's thread could not leave again.
    std::vector<std::jthread> threads;
    for (int worker = 0; worker < workers; ++worker) {
      threads.emplace_back([&, worker] {
        ThreadPriority::makeCurrentThreadBackground();
        ForegroundWork::waitWhileBusy();
        succeeded[size_t(worker)] = extractRuns(shown.filePath(), pageCount, runs, texts, progress);
      });
    }
  }

  Outcome outcome;
  if (std::ranges::all_of(succeeded, [](char ok) { return ok != 0; })) {
    outcome.source = workers > 1 ? PageTextSource::parallelExtract : PageTextSource::serialExtract;
    outcome.texts = QStringList(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
    return outcome;
  }
  qCInfo(lcPageText) << "reading" << shown.filePath() << "through the open document";
  outcome.source = PageTextSource::serialExtract;
  outcome.texts.reserve(pageCount);
  for (int index = 0; index < pageCount; ++index) outcome.texts.append(PDFDriver::enginePageText(shown, index));
  return outcome;
}

Outcome run(const Job& job, ProgressRelay& progress) {
  if (job.pageCount == 0) return Outcome{};
  // Reading a cached copy parses megabytes: after the first drawing of the page being opened.
  ForegroundWork::waitWhileBusy();

  // Taken before reading, so a file that changes meanwhile leaves a stale stamp behind and
  // is read again next time.
  const PageTextCache cache(job.cacheFolder);
  // A document whose page is made in pieces reads its page texts from the file's own bytes as
  // quickly as from a copy; writing one would only take the disk and, meanwhile, the memory.
  const std::optional<WebDocumentContent> web = job.driver->webDocument();
  const auto stamp = web && web->stream ? std::nullopt : PageTextStamp::ofFile(job.localFile, job.pageCount);
  if (stamp) {
    if (auto cached = cache.read(job.documentId, *stamp)) {
      progress.finish();
      return Outcome{std::move(*cached), PageTextSource::cacheHit};
    }
  }

  Outcome outcome;
  if (const PdfDocument* pdf = job.driver->pdfDocument()) {
    outcome = extractPdf(job, *pdf, progress);
  } else {
    // Other drivers hold their texts from construction on.
    outcome.texts.reserve(job.pageCount);
    for (int index = 0; index < job.pageCount; ++index) {
      outcome.texts.append(job.driver->text(index, index));
      progress.pageDone();
    }
  }

  if (stamp) {
    if (auto written = cache.write(job.documentId, *stamp, outcome.texts); !written) {
      qCWarning(lcPageText) << written.error().message;
    }
  }
  // The workers' engines freed what they used into the allocator's arenas of their threads.
  releaseFreedMemory();
  progress.finish();
  return outcome;
}
}  // namespace

struct PageTextExtractor::Flight {
  QFuture<Outcome> future;
  std::shared_ptr<ProgressRelay> progress;
  int pageCount = 0;
};

PageTextExtractor& PageTextExtractor::shared() {
  static PageTextExtractor extractor;
  return extractor;
}

PageTextExtractor::PageTextExtractor(QObject* parent) : QObject(parent) {
  // Two documents at a time; a PDF's extraction starts its own workers.
  pool_.setMaxThreadCount(2);
}

PageTextExtractor::~PageTextExtractor() { pool_.waitForDone(); }

int PageTextExtractor::parallelWorkerCount(int pageCount) {
  const int cores = std::max(1, QThread::idealThreadCount());
  return std::clamp(pageCount / minimumPagesPerWorker, 1, cores);
}

std::shared_ptr<PageTextExtractor::Flight> PageTextExtractor::start(const QString& documentId,
                                                                    const DocumentDriverPtr& driver,
                                                                    const Options& options) {
  Job job;
  job.documentId = documentId;
  job.driver = driver;
  job.pageCount = std::max(0, driver->pageCount());
  job.allowParallel = options.allowParallel;
  job.cacheFolder = options.cacheFolder;
  const std::optional<QUrl> source = options.sourceFileURL ? options.sourceFileURL : driver->sourceFileURL();
  // Only a local file can vouch for a cached copy: a web page may change under the same id.
  if (source && source->isLocalFile()) job.localFile = source->toLocalFile();

  auto flight = std::make_shared<Flight>();
  flight->pageCount = job.pageCount;
  flight->progress = std::make_shared<ProgressRelay>(job.pageCount);
  flight->future = QtConcurrent::run(
      &pool_, HopJitter::around([job = std::move(job), progress = flight->progress] { return run(job, *progress); }));
  ++started_;
  flights_.insert(documentId, flight);
  // Also when every request for it was dropped before it finished.
  flight->future.then(this, [this, documentId, key = flight.get()](const Outcome&) { forget(documentId, key); });
  return flight;
}

void PageTextExtractor::forget(const QString& documentId, const Flight* flight) {
  if (const auto found = flights_.constFind(documentId); found != flights_.constEnd() && found->get() == flight) {
    flights_.erase(found);
  }
}

QCoro::Task<std::optional<PageTextExtraction>> PageTextExtractor::extractPageTextsWithSource(QString documentId,
                                                                                             DocumentDriverPtr driver,
                                                                                             Options options) {
  const Clock::TimePoint requested = Clock::shared().now();
  if (documentId.isEmpty() || !driver) co_return std::nullopt;

  std::shared_ptr<Flight> flight = flights_.value(documentId);
  // A running extraction of another page count reads another state of the file: not ours.
  const bool joined = flight && flight->pageCount == std::max(0, driver->pageCount());
  if (!joined) flight = start(documentId, driver, options);
  flight->progress->add(std::move(options.progress));

  const QPointer<PageTextExtractor> self(this);
  Outcome outcome = co_await flight->future;
  // The first request to wake takes the flight off the table, so that any request after
  // this answer starts afresh (and finds the cache).
  if (self) self->forget(documentId, flight.get());
  flight->progress->settle();

  PageTextExtraction extraction;
  extraction.texts = std::move(outcome.texts);
  if (!joined) extraction.source = outcome.source;
  extraction.milliseconds = Clock::millisecondsBetween(requested, Clock::shared().now());
  co_return extraction;
}

QCoro::Task<std::optional<QStringList>> PageTextExtractor::extractPageTexts(QString documentId,
                                                                            DocumentDriverPtr driver, Options options) {
  auto extracting = extractPageTextsWithSource(std::move(documentId), std::move(driver), std::move(options));
  auto extraction = co_await extracting;
  if (!extraction) co_return std::nullopt;
  co_return std::move(extraction->texts);
}
