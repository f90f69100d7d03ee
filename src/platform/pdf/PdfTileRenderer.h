#pragma once

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfRenderCookie.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QThreadPool>

#include <compare>
#include <functional>
#include <memory>
#include <optional>

// One square of a rendered page: the page, the zoom it was drawn at (device pixels per point
// in thousandths), its place in the page's grid of tiles, and whether it has the dark look.
struct PdfTileKey {
  int page = 0;
  int zoom = 0;
  int column = 0;
  int row = 0;
  bool dark = false;

  auto operator<=>(const PdfTileKey&) const = default;
};
size_t qHash(const PdfTileKey& key, size_t seed = 0);

// Renders tiles of one document's pages on worker threads and keeps them in a bounded cache.
// Lives on the main thread; the view asks for what it shows and paints what has arrived.
//
// Requests replace one another: the latest list is what is wanted, most urgent first, so a
// tile of a page that scrolled away before its turn is never drawn, and one being drawn is
// aborted mid-way. So is a tile being drawn of a page that is invalidated or of a document that
// is replaced; whatever such a render brings back is dropped. The cache is trimmed after every
// arrival but always keeps the tiles last asked for and the few most recently used. A page too
// heavy to draw (PdfWorkBudget) fails once its worker gives up, while the others draw on.
class PdfTileRenderer : public QObject {
  Q_OBJECT
 public:
  static constexpr int tileSize = 1024;       // device pixels
  static constexpr int maxQueued = 96;        // tiles waiting for a worker
  static constexpr int keepRecent = 8;        // tiles kept whatever the budget
  static constexpr qint64 tileBytes = qint64(tileSize) * tileSize * 4;
  // Until the view says how large it is: a few screens of a common window.
  static constexpr qint64 defaultBudget = 96LL * 1024 * 1024;
  // How many screens of tiles the cache holds: enough to scroll back and forth or zoom a step
  // without drawing again; more would only hold memory.
  static constexpr int screensCached = 3;

  // The pages the workers have loaded (internal).
  struct PageHandles;
  // Runs on the worker just before a tile is drawn, with the render's cookie. For tests that
  // need a render under way while they change what is wanted.
  using WorkerHook = std::function<void(const PdfTileKey& key, const PdfRenderCookie& cookie)>;

  explicit PdfTileRenderer(QObject* parent = nullptr);
  ~PdfTileRenderer() override;

  // Drops every tile and pending render and starts on another document (or none).
  void setDocument(std::optional<PdfDocument> document);

  static int zoomKey(double deviceScale);
  static double deviceScale(int zoomKey);
  // The tile's pixels within the page drawn at its zoom (clipped to the page).
  static QRect tilePixels(const PdfTileKey& key, QSizeF pageSize);
  // The tiles of a page at a zoom that cover `pixels` (a rectangle in the page's pixels).
  static QList<PdfTileKey> tilesCovering(int page, QSizeF pageSize, int zoom, bool dark, const QRectF& pixels);

  // What is wanted now, most urgent first. Tiles already cached or being drawn are skipped.
  void request(const QList<PdfTileKey>& wanted);
  // Delivers now the renders that have finished on their workers but whose results still wait
  // for their turn on the event loop, as if each had arrived (tileReady and idle are emitted):
  // a painting about to start can show a tile that is ready, rather than the one after it.
  // Returns how many arrived.
  int collectArrived();
  // The cached tile, or a null image.
  QImage tile(const PdfTileKey& key);
  // Whether it is cached, without counting as a use.
  bool hasTile(const PdfTileKey& key) const { return cache_.contains(key); }
  // The cached tiles of a page at the zoom nearest to `zoom` other than `zoom` itself, with
  // the same look: what to show scaled while the wanted zoom is being drawn.
  QList<std::pair<PdfTileKey, QImage>> nearestZoomTiles(int page, int zoom, bool dark) const;

  // Forgets the drawings of these pages (or all of them), for example after their
  // annotations changed; they are drawn afresh when next asked for.
  void invalidatePages(const QList<int>& pages);
  void invalidateAll();

  void setWorkerHook(WorkerHook hook) { workerHook_ = std::move(hook); }

  // The budget for a view of this many device pixels: the tiles that can cover it, partly
  // cut at both ends, `screensCached` times over.
  static qint64 budgetForView(QSize devicePixels);
  void setCacheBudget(qint64 bytes);
  qint64 cachedBytes() const { return bytes_; }
  int cachedTileCount() const { return int(cache_.size()); }
  int pendingCount() const { return int(pending_.size()); }
  // What the last request asked for.
  const QSet<PdfTileKey>& wanted() const { return wanted_; }
  bool isIdle() const { return pending_.isEmpty() && inFlight_.isEmpty() && deferred_.isEmpty(); }
  // The pages a render failed for since the document was set, each with the error it gave.
  const QHash<int, Error>& failedPages() const { return failed_; }

 signals:
  void tileReady(const PdfTileKey& key);
  // A render of the page failed; nothing more is drawn of it until it is invalidated.
  void pageFailed(int page);
  // Nothing waits and nothing is being drawn.
  void idle();
  // A render that was no longer wanted came back and was thrown away: aborted mid-way, or
  // finished before it noticed.
  void renderDropped(const PdfTileKey& key, bool aborted);

 private:
  struct Entry {
    QImage image;
    quint64 lastUsed = 0;
  };
  // A render under way; its result counts only while this entry (with its ticket) is here.
  struct InFlight {
    quint64 ticket = 0;
    std::shared_ptr<PdfRenderCookie> cookie;
    QFuture<Result<QImage>> drawing;
    // Set when collectArrived delivered the result ahead of its turn on the event loop.
    std::shared_ptr<bool> taken;
  };

  void pump();
  void start(PdfTileKey key);
  // The tiles of `page` that waited while another worker recorded its drawing: wanted again.
  void resumeDeferred(int page);
  void finish(const PdfTileKey& key, quint64 ticket, const PdfRenderCookie& cookie, Result<QImage> result);
  // Aborts the renders under way that `drop` selects and forgets them.
  void abortInFlight(const std::function<bool(const PdfTileKey&)>& drop);
  void store(const PdfTileKey& key, QImage image);
  void trim();

  std::optional<PdfDocument> document_;
  std::shared_ptr<PageHandles> pages_;
  QThreadPool pool_;
  quint64 nextTicket_ = 0;
  quint64 useCounter_ = 0;
  QList<PdfTileKey> pending_;
  QHash<PdfTileKey, InFlight> inFlight_;
  QSet<PdfTileKey> wanted_;
  QHash<PdfTileKey, Entry> cache_;
  QHash<int, Error> failed_;
  // Tiles that came back because another worker was recording their page's drawing away from the
  // document (a slow page): asked for again when that worker is done, so that meanwhile the
  // workers draw other pages.
  QSet<PdfTileKey> deferred_;
  // Renders aborted but not yet back from their workers, by page: one of them may be the one
  // recording the page for the tiles deferred.
  QHash<int, int> abortedRunning_;
  qint64 bytes_ = 0;
  qint64 budget_ = defaultBudget;
  WorkerHook workerHook_;
};
