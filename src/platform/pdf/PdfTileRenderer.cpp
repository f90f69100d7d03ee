#include "platform/pdf/PdfTileRenderer.h"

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
  static constexpr int capacity = 48;

  std::mutex mutex;
  QHash<int, PdfPage> pages;
  QList<int> order;  // least recently used first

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
Result<QImage> renderTile(const std::shared_ptr<PdfTileRenderer::PageHandles>& handles, const PdfDocument& document,
                          const PdfTileKey& key) {
  auto page = handles->get(document, key.page);
  if (!page) return std::unexpected(page.error());
  const double scale = PdfTileRenderer::deviceScale(key.zoom);
  const QRect pixels = PdfTileRenderer::tilePixels(key, page->size());
  if (pixels.isEmpty()) return fail(QStringLiteral("The tile lies outside page %1.").arg(key.page + 1));
  const QRectF region(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
  auto image = page->render(scale, region);
  if (!image) return image;
  return key.dark ? PdfDarkRendering::apply(*image) : std::move(*image);
}

QCoro::Task<> runTile(QPointer<PdfTileRenderer> renderer, QThreadPool* pool,
                      std::shared_ptr<PdfTileRenderer::PageHandles> handles, PdfDocument document, PdfTileKey key,
                      std::function<void(Result<QImage>)> done) {
  QFuture<Result<QImage>> drawing =
      QtConcurrent::run(pool, [handles, document, key] { return renderTile(handles, document, key); });
  auto result = co_await drawing;
  if (!renderer) co_return;
  done(std::move(result));
}
}  // namespace

PdfTileRenderer::PdfTileRenderer(QObject* parent) : QObject(parent), pages_(std::make_shared<PageHandles>()) {
  // Leave a core for the interface and for the rest of the application.
  pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
}

PdfTileRenderer::~PdfTileRenderer() {
  pending_.clear();
  pool_.waitForDone();
}

void PdfTileRenderer::setDocument(std::optional<PdfDocument> document) {
  ++generation_;
  document_ = std::move(document);
  pages_ = std::make_shared<PageHandles>();
  pending_.clear();
  inFlight_.clear();
  wanted_.clear();
  cache_.clear();
  failed_.clear();
  bytes_ = 0;
}

int PdfTileRenderer::zoomKey(double deviceScale) { return std::max(1, int(std::lround(deviceScale * 1000))); }

double PdfTileRenderer::deviceScale(int zoomKey) { return zoomKey / 1000.0; }

QRect PdfTileRenderer::tilePixels(const PdfTileKey& key, QSizeF pageSize) {
  const double scale = deviceScale(key.zoom);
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
  const int lastColumn = int(std::ceil(area.right()) - 1) / tileSize;
  const int firstRow = int(area.top()) / tileSize;
  const int lastRow = int(std::ceil(area.bottom()) - 1) / tileSize;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) keys.append({page, zoom, column, row, dark});
  }
  return keys;
}

void PdfTileRenderer::request(const QList<PdfTileKey>& wanted) {
  wanted_ = QSet<PdfTileKey>(wanted.begin(), wanted.end());
  pending_.clear();
  for (const PdfTileKey& key : wanted) {
    if (pending_.size() >= maxQueued) break;
    if (cache_.contains(key) || inFlight_.contains(key) || failed_.contains(key.page)) continue;
    if (!pending_.contains(key)) pending_.append(key);
  }
  pump();
  if (isIdle()) emit idle();
}

QImage PdfTileRenderer::tile(const PdfTileKey& key) {
  auto found = cache_.find(key);
  if (found == cache_.end()) return {};
  found->lastUsed = ++useCounter_;
  return found->image;
}

QList<std::pair<PdfTileKey, QImage>> PdfTileRenderer::nearestZoomTiles(int page, int zoom, bool dark) const {
  int best = 0;
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    const PdfTileKey& key = it.key();
    if (key.page != page || key.dark != dark || key.zoom == zoom) continue;
    if (best == 0 || std::abs(key.zoom - zoom) < std::abs(best - zoom)) best = key.zoom;
  }
  QList<std::pair<PdfTileKey, QImage>> tiles;
  if (best == 0) return tiles;
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it.key().page == page && it.key().dark == dark && it.key().zoom == best) tiles.append({it.key(), it->image});
  }
  return tiles;
}

void PdfTileRenderer::invalidatePages(const QList<int>& pages) {
  // Renders under way drew the old pages: a new generation drops them when they arrive.
  ++generation_;
  inFlight_.clear();
  pages_->forget(pages);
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
  ++generation_;
  inFlight_.clear();
  pages_ = std::make_shared<PageHandles>();
  cache_.clear();
  failed_.clear();
  bytes_ = 0;
}

void PdfTileRenderer::setCacheBudget(qint64 bytes) {
  budget_ = std::max<qint64>(0, bytes);
  trim();
}

void PdfTileRenderer::pump() {
  while (document_ && !pending_.isEmpty() && inFlight_.size() < pool_.maxThreadCount()) start(pending_.takeFirst());
}

void PdfTileRenderer::start(PdfTileKey key) {
  inFlight_.insert(key);
  const quint64 generation = generation_;
  QPointer<PdfTileRenderer> self(this);
  runTile(self, &pool_, pages_, *document_, key, [self, generation, key](Result<QImage> result) {
    if (!self || self->generation_ != generation) return;
    self->inFlight_.remove(key);
    if (result) {
      self->store(key, std::move(*result));
    } else {
      qCWarning(lcPdfTiles) << "page" << key.page + 1 << "not drawn:" << result.error().message;
      self->failed_.insert(key.page);
    }
    self->pump();
    if (result) emit self->tileReady(key);
    if (self->isIdle()) emit self->idle();
  });
}

void PdfTileRenderer::store(const PdfTileKey& key, QImage image) {
  if (auto old = cache_.find(key); old != cache_.end()) bytes_ -= old->image.sizeInBytes();
  bytes_ += image.sizeInBytes();
  cache_.insert(key, Entry{std::move(image), ++useCounter_});
  trim();
}

void PdfTileRenderer::trim() {
  if (bytes_ <= budget_) return;
  QList<std::pair<quint64, PdfTileKey>> candidates;
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (!wanted_.contains(it.key())) candidates.append({it->lastUsed, it.key()});
  }
  std::sort(candidates.begin(), candidates.end());
  // The most recently used stay whatever the budget says.
  const qsizetype evictable = std::max<qsizetype>(0, candidates.size() - keepRecent);
  for (qsizetype i = 0; i < evictable && bytes_ > budget_; ++i) {
    auto found = cache_.find(candidates[i].second);
    bytes_ -= found->image.sizeInBytes();
    cache_.erase(found);
  }
}
