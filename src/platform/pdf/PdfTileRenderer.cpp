/*
 * Draws page tiles on a small thread pool and keeps the images in a cache bounded by bytes. A call
 * to request names the wanted tiles, which pass from pending_ to inFlight_ through pump and start;
 * finish then stores the image, records a failure or defers the tile while its page is busy.
 * Cancelled runs leave inFlight_ at once but still report to finish, which tells them apart by
 * ticket. The queues and the cache have no lock and belong to the renderer's own thread, while
 * workers share loaded pages through PageHandles and its mutex.
 */
#include "platform/pdf/PdfTileRenderer.h"

#include "base/HopJitter.h"
#include "platform/pdf/PdfDarkRendering.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <mutex>

Q_LOGGING_CATEGORY(lcPdfTiles, "tarnwick.pdf.tiles")

size_t qHash(const PdfTileKey& key, size_t seed) {
  return qHashMulti(seed, key.page, key.zoom, key.column, key.row, key.dark);
}

// Loaded pages shared by the workers, so that the tiles of one page reuse its recorded
// drawing. Workers load pages themselves: the main thread never waits on the document.
struct PdfTileRenderer::PageHandles {
  // Each keeps its recorded drawing, which for a heavy page is megabytes: a few screens' worth.
  static constexpr int capacity = 16;

  std::mutex mutex;
  QHash<int, PdfPage> pages;
  QList<int> order;  // least recently used first

  // A hit moves the page to the recent end of the order. A page that fails to load is not kept, so
  // the next call tries again.
  Result<PdfPage> get(const PdfDocument& document, int index) {
    // Loading under the lock: workers drawing tiles of one page must share its handle, or
    // each would record the page's drawing for itself.
    std::lock_guard lock(mutex);
    if (auto found = pages.find(index); found != pages.end()) {
      order.removeOne(index);
      order.append(index);
      return *found;
    }
    auto page = document.page(index);
    if (!page) return page;
    pages.insert(index, *page);
    order.removeOne(index);
    order.append(index);
    while (order.size() > capacity) pages.remove(order.takeFirst());
    return page;
  }

  void forget(const QList<int>& indexes) {
    std::lock_guard lock(mutex);
    for (int index : indexes) {
      pages.remove(index);
      order.removeOne(index);
    }
  }
};

namespace {
// What one render needs on its worker.
struct TileJob {
  // Shared ownership lets a run keep the set it started with after the renderer has replaced its
  // own.
  std::shared_ptr<PdfTileRenderer::PageHandles> handles;
  PdfDocument document;
  PdfTileKey key;
  std::shared_ptr<PdfRenderCookie> cookie;
  PdfTileRenderer::WorkerHook hook;
  // Not owned: this is the renderer's pool, whose destructor waits for the tasks.
  QThreadPool* workers = nullptr;
};

Result<QImage> renderTile(const TileJob& job) {
  // The hook runs before the cancellation check, so a cancel it makes or waits for still stops the
  // render.
  if (job.hook) job.hook(job.key, *job.cookie);
  if (job.cookie->isCancelled()) return fail(QStringLiteral("Drawing page %1 was cancelled.").arg(job.key.page + 1));
  auto page = job.handles->get(job.document, job.key.page);
  if (!page) return std::unexpected(page.error());
  const double scale = PdfTileRenderer::deviceScale(job.key.zoom);
  const QRect pixels = PdfTileRenderer::tilePixels(job.key, page->size());
  if (pixels.isEmpty()) return fail(QStringLiteral("The tile lies outside page %1.").arg(job.key.page + 1));
  // Back from device pixels to page points: at zoom key 2000 the scale is 2, and pixel 1000 lies
  // at 500 points.
  const QRectF region(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
  // The workers not drawing a tile of their own draw bands of this one, each band turned dark
  // by the thread that drew it.
  PdfRenderSharing sharing{
      job.workers->maxThreadCount() - job.workers->activeThreadCount(),
      [pool = job.workers](std::function<void()> task) { pool->start(HopJitter::around(std::move(task))); },
      {}};
  if (job.key.dark) sharing.finish = [](QImage& rows) { rows = PdfDarkRendering::apply(std::move(rows)); };
  return page->render(scale, region, job.cookie.get(), &sharing);
}

// The arguments are taken by value because they must outlive the suspension. The renderer may be
// destroyed meanwhile, so the pointer is checked before the result is delivered.
QCoro::Task<> awaitTile(QPointer<PdfTileRenderer> renderer, QFuture<Result<QImage>> drawing,
                        std::function<void(Result<QImage>)> done) {
  auto result = co_await drawing;
  if (!renderer) co_return;
  done(std::move(result));
}
}  // namespace

// Eight hardware threads give four workers, and a single one gives two.
PdfTileRenderer::PdfTileRenderer(QObject* parent) : QObject(parent), pages_(std::make_shared<PageHandles>()) {
  // Leave a core for the interface and for the rest of the application; but two at least, so that
  // a page that takes its worker for the whole of its budget leaves one for the other pages.
  pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 2, 4));
}

// Cancelling first keeps the wait short. The wait must end before the members go, since running
// tasks still use the pool.
PdfTileRenderer::~PdfTileRenderer() {
  pending_.clear();
  abortInFlight([](const PdfTileKey&) { return true; });
  pool_.waitForDone();
}

// Cancelled runs keep the old page set, so they cannot put pages of the old document into the new
// one. abortedRunning_ is left as it is because those runs still come back to finish, which counts
// them down.
void PdfTileRenderer::setDocument(std::optional<PdfDocument> document) {
  abortInFlight([](const PdfTileKey&) { return true; });
  document_ = std::move(document);
  pages_ = std::make_shared<PageHandles>();
  pending_.clear();
  wanted_.clear();
  cache_.clear();
  failed_.clear();
  deferred_.clear();
  bytes_ = 0;
}

// Zoom is keyed in thousandths, so that equal scales compare equal as integers: 1.5 becomes 1500.
// The floor of 1 avoids a zero scale, by which renderTile would divide, and leaves 0 free to mean
// "none" in nearestZoomTiles.
int PdfTileRenderer::zoomKey(double deviceScale) { return std::max(1, int(std::lround(deviceScale * 1000))); }

double PdfTileRenderer::deviceScale(int zoomKey) { return zoomKey / 1000.0; }

QRect PdfTileRenderer::tilePixels(const PdfTileKey& key, QSizeF pageSize) {
  const double scale = deviceScale(key.zoom);
  // Rounded up so that a partly covered last pixel still belongs to a tile; tiles at the right and
  // bottom edges are cut to what remains.
  const QRect page(0, 0, int(std::ceil(pageSize.width() * scale)), int(std::ceil(pageSize.height() * scale)));
  return QRect(key.column * tileSize, key.row * tileSize, tileSize, tileSize).intersected(page);
}

QList<PdfTileKey> PdfTileRenderer::tilesCovering(int page, QSizeF pageSize, int zoom, bool dark, const QRectF& pixels) {
  QList<PdfTileKey> keys;
  const double scale = deviceScale(zoom);
  const QRectF area =
      pixels.intersected(QRectF(0, 0, std::ceil(pageSize.width() * scale), std::ceil(pageSize.height() * scale)));
  if (area.isEmpty()) return keys;
  const int firstColumn = int(area.left()) / tileSize;
  // The right edge is exclusive: an area that ends exactly on a tile boundary does not bring in
  // the next column.
  const int lastColumn = int(std::ceil(area.right()) - 1) / tileSize;
  const int firstRow = int(area.top()) / tileSize;
  const int lastRow = int(std::ceil(area.bottom()) - 1) / tileSize;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) keys.append({page, zoom, column, row, dark});
  }
  return keys;
}

// Replaces the previous request instead of adding to it. wanted_ has to be set first, because the
// two filters below read it.
void PdfTileRenderer::request(const QList<PdfTileKey>& wanted) {
  wanted_ = QSet<PdfTileKey>(wanted.begin(), wanted.end());
  // A worker still drawing what scrolled away is freed for what is wanted now.
  abortInFlight([this](const PdfTileKey& key) { return !wanted_.contains(key); });
  deferred_.removeIf([this](const PdfTileKey& key) { return !wanted_.contains(key); });
  pending_.clear();
  for (const PdfTileKey& key : wanted) {
    if (pending_.size() >= maxQueued) break;
    // A failed page is not tried again until it is invalidated or the document is set anew.
    if (cache_.contains(key) || inFlight_.contains(key) || failed_.contains(key.page) || deferred_.contains(key)) {
      continue;
    }
    if (!pending_.contains(key)) pending_.append(key);
  }
  pump();
  if (isIdle()) emit idle();
}

QImage PdfTileRenderer::tile(const PdfTileKey& key) {
  auto found = cache_.find(key);
  if (found == cache_.end()) return {};
  // Reading counts as use and puts off eviction in trim.
  found->lastUsed = ++useCounter_;
  return found->image;
}

QList<std::pair<PdfTileKey, QImage>> PdfTileRenderer::nearestZoomTiles(int page, int zoom, bool dark) const {
  int best = 0;
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    const PdfTileKey& key = it.key();
    if (key.page != page || key.dark != dark || key.zoom == zoom) continue;
    // Settles on a single zoom, so the tiles returned share one grid and do not overlap. For zoom
    // 1500, cached tiles at 1000 and 1800 give those at 1800.
    if (best == 0 || std::abs(key.zoom - zoom) < std::abs(best - zoom)) best = key.zoom;
  }
  QList<std::pair<PdfTileKey, QImage>> tiles;
  if (best == 0) return tiles;
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it.key().page == page && it.key().dark == dark && it.key().zoom == best) tiles.append({it.key(), it->image});
  }
  return tiles;
}

// Nothing is queued again here: the cancelled and dropped tiles come back with the next request
// that wants them.
void PdfTileRenderer::invalidatePages(const QList<int>& pages) {
  // Renders under way draw the old pages.
  abortInFlight([&pages](const PdfTileKey& key) { return pages.contains(key.page); });
  pages_->forget(pages);
  deferred_.removeIf([&pages](const PdfTileKey& key) { return pages.contains(key.page); });
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (pages.contains(it.key().page)) {
      bytes_ -= it->image.sizeInBytes();
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
  for (int page : pages) failed_.remove(page);
}

void PdfTileRenderer::invalidateAll() {
  abortInFlight([](const PdfTileKey&) { return true; });
  // A fresh set instead of an emptied one: a worker still loading a page writes to the set its job
  // holds, not to this one.
  pages_ = std::make_shared<PageHandles>();
  cache_.clear();
  failed_.clear();
  deferred_.clear();
  bytes_ = 0;
}

qint64 PdfTileRenderer::budgetForView(QSize devicePixels) {
  // Rounds up to whole tiles and adds one, because a view exactly three tiles wide touches four
  // once it is scrolled off the grid.
  const qint64 columns = std::max(1, devicePixels.width() + tileSize - 1) / tileSize + 1;
  const qint64 rows = std::max(1, devicePixels.height() + tileSize - 1) / tileSize + 1;
  return screensCached * columns * rows * tileBytes;
}

void PdfTileRenderer::setCacheBudget(qint64 bytes) {
  budget_ = std::max<qint64>(0, bytes);
  trim();
}

// Starts no more runs than there are threads, so the remaining tiles wait in pending_, where a new
// request can still drop them. Cancelled runs are not counted, so a new run may wait in the pool
// until one of them gives up.
void PdfTileRenderer::pump() {
  while (document_ && !pending_.isEmpty() && inFlight_.size() < pool_.maxThreadCount()) start(pending_.takeFirst());
}

void PdfTileRenderer::start(PdfTileKey key) {
  // The ticket tells this run from an earlier, cancelled run of the same key.
  const quint64 ticket = ++nextTicket_;
  auto cookie = std::make_shared<PdfRenderCookie>();
  const TileJob job{pages_, *document_, key, cookie, workerHook_, &pool_};
  QFuture<Result<QImage>> drawing = QtConcurrent::run(&pool_, HopJitter::around([job] { return renderTile(job); }));
  auto taken = std::make_shared<bool>(false);
  inFlight_.insert(key, InFlight{ticket, cookie, drawing, taken});
  QPointer<PdfTileRenderer> self(this);
  awaitTile(self, drawing, [self, key, ticket, cookie, taken](Result<QImage> result) {
    // A result collectArrived took is not delivered twice.
    if (self && !*taken) self->finish(key, ticket, *cookie, std::move(result));
  });
}

// Delivers finished renders now instead of when the event loop resumes their coroutines. The
// entries are copied out first, because finish changes inFlight_ and its signals may lead to
// further changes.
int PdfTileRenderer::collectArrived() {
  QList<std::pair<PdfTileKey, InFlight>> arrived;
  for (auto it = inFlight_.cbegin(); it != inFlight_.cend(); ++it) {
    if (it->drawing.isFinished()) arrived.append({it.key(), *it});
  }
  for (auto& [key, run] : arrived) {
    *run.taken = true;
    finish(key, run.ticket, *run.cookie, run.drawing.result());
  }
  return int(arrived.size());
}

void PdfTileRenderer::finish(const PdfTileKey& key, quint64 ticket, const PdfRenderCookie& cookie,
                             Result<QImage> result) {
  const auto current = inFlight_.constFind(key);
  // The run was cancelled and removed, and the key may since have been started again under another
  // ticket. Its result is discarded even if the drawing completed.
  if (current == inFlight_.cend() || current->ticket != ticket) {
    if (auto aborted = abortedRunning_.find(key.page); aborted != abortedRunning_.end() && --*aborted <= 0) {
      abortedRunning_.erase(aborted);
    }
    // It may have been the one recording its page for the tiles that wait.
    resumeDeferred(key.page);
    pump();
    emit renderDropped(key, cookie.isCancelled());
    if (isIdle()) emit idle();
    return;
  }
  // Removed before anything else, so that pump sees the free place and the search below does not
  // count this run.
  inFlight_.erase(current);
  const bool busy = !result && result.error().domain == QLatin1String(PdfDocument::errorDomain) &&
                    result.error().code == PdfDocument::pageBusyCode;
  if (busy) {
    const bool recordingHere = abortedRunning_.contains(key.page) ||
                               std::any_of(inFlight_.keyBegin(), inFlight_.keyEnd(),
                                           [&key](const PdfTileKey& other) { return other.page == key.page; });
    // With none of the page's renders left under way, the one recording it has come back already:
    // asked again at once.
    if (recordingHere) {
      // Waits for another run of the page to end, since asking again at once would probably find
      // it still busy. Every later finish for the page that is not itself busy calls
      // resumeDeferred.
      deferred_.insert(key);
    } else if (wanted_.contains(key)) {
      pending_.prepend(key);
    }
    pump();
    if (isIdle()) emit idle();
    return;
  }
  if (result) {
    store(key, std::move(*result));
  } else {
    qCWarning(lcPdfTiles) << "page" << key.page + 1 << "not drawn:" << result.error().message;
    // The failure is kept for the whole page, not just this tile, so request skips all of its
    // tiles.
    failed_.insert(key.page, result.error());
  }
  // Comes after the store or the failure record, which it consults: after a failure the page's
  // deferred tiles are dropped instead of queued.
  resumeDeferred(key.page);
  pump();
  // Moving the image out leaves the result holding a value, so this test still tells success from
  // failure.
  if (result) {
    emit tileReady(key);
  } else {
    emit pageFailed(key.page);
  }
  if (isIdle()) emit idle();
}

void PdfTileRenderer::resumeDeferred(int page) {
  QList<PdfTileKey> resumed;
  for (auto it = deferred_.begin(); it != deferred_.end();) {
    if (it->page == page) {
      if (wanted_.contains(*it) && !failed_.contains(page) && !cache_.contains(*it)) resumed.append(*it);
      it = deferred_.erase(it);
    } else {
      ++it;
    }
  }
  // Ahead of the rest: they were wanted before.
  for (auto it = resumed.crbegin(); it != resumed.crend(); ++it) {
    if (!pending_.contains(*it) && !inFlight_.contains(*it)) pending_.prepend(*it);
  }
}

void PdfTileRenderer::abortInFlight(const std::function<bool(const PdfTileKey&)>& drop) {
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    if (drop(it.key())) {
      it->cookie->cancel();
      // The worker may run on for a while after the cancel. This count lets finish know that the
      // page still has a run under way, though inFlight_ no longer lists it.
      ++abortedRunning_[it.key().page];
      it = inFlight_.erase(it);
    } else {
      ++it;
    }
  }
}

void PdfTileRenderer::store(const PdfTileKey& key, QImage image) {
  // An image replaced under the same key gives back its bytes first, or bytes_ would drift
  // upwards.
  if (auto old = cache_.find(key); old != cache_.end()) bytes_ -= old->image.sizeInBytes();
  bytes_ += image.sizeInBytes();
  cache_.insert(key, Entry{std::move(image), ++useCounter_});
  trim();
}

void PdfTileRenderer::trim() {
  if (bytes_ <= budget_) return;
  QList<std::pair<quint64, PdfTileKey>> candidates;
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    // Wanted tiles are not candidates, so the cache may stay above its budget while they fill it.
    if (!wanted_.contains(it.key())) candidates.append({it->lastUsed, it.key()});
  }
  // Oldest use first; the counter grows with every use, so no two entries share a value.
  std::sort(candidates.begin(), candidates.end());
  // The most recently used stay whatever the budget says.
  const qsizetype evictable = std::max<qsizetype>(0, candidates.size() - keepRecent);
  for (qsizetype i = 0; i < evictable && bytes_ > budget_; ++i) {
    auto found = cache_.find(candidates[i].second);
    bytes_ -= found->image.sizeInBytes();
    cache_.erase(found);
  }
}
