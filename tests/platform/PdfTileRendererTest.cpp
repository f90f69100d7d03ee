#include "platform/pdf/PdfDarkRendering.h"
#include "platform/pdf/PdfTileRenderer.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedPdfBudget.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>

namespace {
// Two 300 × 400 point pages, each with a black square 100 points from the bottom-left corner.
PdfDocument twoPageDocument() {
  PdfFixtureWriter writer;
  for (int i = 0; i < 2; ++i) {
    PdfFixtureWriter::Page page{300, 400};
    page.fills = {{QRectF(100, 100, 50, 50), Qt::black}};
    writer.pages.append(page);
  }
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("tiles.pdf"));
  writer.write(path);
  auto document = PdfDocument::open(path);
  EXPECT_TRUE(document.has_value());
  return *document;
}

void waitUntilIdle(PdfTileRenderer& renderer) {
  ASSERT_TRUE(waitUntil(&renderer, &PdfTileRenderer::idle, [&renderer] { return renderer.isIdle(); }));
}

// Every tile of a page at a zoom.
QList<PdfTileKey> wholePage(int page, int zoom, bool dark = false) {
  return PdfTileRenderer::tilesCovering(page, QSizeF(300, 400), zoom, dark, QRectF(0, 0, 1e6, 1e6));
}
}  // namespace

TEST(PdfTileRenderer, CutsPagesIntoTilesOfTheirZoom) {
  const int t = PdfTileRenderer::tileSize;
  // 300 × 400 points at 4 device pixels a point: 1200 × 1600 pixels, two by two tiles.
  const int zoom = PdfTileRenderer::zoomKey(4.0);
  EXPECT_EQ(zoom, 4000);
  EXPECT_EQ(wholePage(0, zoom).size(), 4);
  EXPECT_EQ(PdfTileRenderer::tilePixels({0, zoom, 1, 1}, QSizeF(300, 400)), QRect(t, t, 1200 - t, 1600 - t));
  EXPECT_EQ(PdfTileRenderer::tilePixels({0, zoom, 0, 0}, QSizeF(300, 400)), QRect(0, 0, t, t));
  EXPECT_TRUE(PdfTileRenderer::tilePixels({0, zoom, 2, 0}, QSizeF(300, 400)).isEmpty());
  // Only the tiles under the rectangle, and none for a rectangle off the page.
  const QList<PdfTileKey> lowerRight =
      PdfTileRenderer::tilesCovering(3, QSizeF(300, 400), zoom, true, QRectF(t + 10, t + 10, 50, 50));
  EXPECT_EQ(lowerRight, (QList<PdfTileKey>{{3, zoom, 1, 1, true}}));
  EXPECT_TRUE(PdfTileRenderer::tilesCovering(0, QSizeF(300, 400), zoom, false, QRectF(5000, 0, 10, 10)).isEmpty());
}

TEST(PdfTileRenderer, DrawsTilesInTheBackgroundWithTheDarkLookOnRequest) {
  PdfTileRenderer renderer;
  renderer.setDocument(twoPageDocument());
  const int zoom = PdfTileRenderer::zoomKey(1.0);
  const PdfTileKey light{0, zoom, 0, 0, false};
  const PdfTileKey dark{0, zoom, 0, 0, true};
  renderer.request({light, dark});
  waitUntilIdle(renderer);
  const QImage plain = renderer.tile(light);
  const QImage inverted = renderer.tile(dark);
  ASSERT_EQ(plain.size(), QSize(300, 400));
  ASSERT_EQ(inverted.size(), QSize(300, 400));
  // The square's middle is 125 points from the left and 400 - 125 from the top.
  EXPECT_LT(qGray(plain.pixel(125, 275)), 40);
  EXPECT_GT(qGray(plain.pixel(20, 20)), 230);
  EXPECT_GT(qGray(inverted.pixel(125, 275)), 230);
  EXPECT_LT(qGray(inverted.pixel(20, 20)), 40);

  // A whole tile, which the workers not drawing tiles of their own share out in bands: turned
  // dark band by band, it is the light tile turned dark as one.
  const int closer = PdfTileRenderer::zoomKey(4.0);
  const PdfTileKey wholeLight{0, closer, 0, 0, false};
  const PdfTileKey wholeDark{0, closer, 0, 0, true};
  renderer.request({wholeDark});
  waitUntilIdle(renderer);
  renderer.request({wholeLight});
  waitUntilIdle(renderer);
  ASSERT_EQ(renderer.tile(wholeLight).size(), QSize(PdfTileRenderer::tileSize, PdfTileRenderer::tileSize));
  EXPECT_EQ(renderer.tile(wholeDark), PdfDarkRendering::apply(renderer.tile(wholeLight)));
}

TEST(PdfTileRenderer, ALaterRequestReplacesTilesStillWaiting) {
  PdfTileRenderer renderer;
  renderer.setDocument(twoPageDocument());
  // 35 tiles of the first page, then at once only one of the second: what had not started
  // yet is never drawn.
  const QList<PdfTileKey> scrolledAway = wholePage(0, 17000);
  ASSERT_EQ(scrolledAway.size(), 35);
  renderer.request(scrolledAway);
  const PdfTileKey now{1, 1000, 0, 0, false};
  renderer.request({now});
  waitUntilIdle(renderer);
  EXPECT_FALSE(renderer.tile(now).isNull());
  EXPECT_LE(renderer.cachedTileCount(), 1 + 4);  // at most one tile in flight per worker
}

TEST(PdfTileRenderer, TrimsToItsBudgetButKeepsWantedAndRecentTiles) {
  PdfTileRenderer renderer;
  renderer.setDocument(twoPageDocument());
  renderer.setCacheBudget(0);
  const QList<PdfTileKey> earlier = wholePage(0, 17000);
  renderer.request(earlier);
  waitUntilIdle(renderer);
  // Everything wanted stays, whatever the budget.
  EXPECT_EQ(renderer.cachedTileCount(), earlier.size());

  const PdfTileKey now{1, 1000, 0, 0, false};
  renderer.request({now});
  waitUntilIdle(renderer);
  EXPECT_FALSE(renderer.tile(now).isNull());
  EXPECT_EQ(renderer.cachedTileCount(), 1 + PdfTileRenderer::keepRecent);
  // The survivors are the most recently drawn of the earlier tiles.
  int kept = 0;
  for (const PdfTileKey& key : earlier) kept += renderer.tile(key).isNull() ? 0 : 1;
  EXPECT_EQ(kept, PdfTileRenderer::keepRecent);
}

TEST(PdfTileRenderer, BudgetHoldsSeveralScreensOfTilesWhereverTheViewIsCut) {
  qint64 smaller = 0;
  for (const QSize view : {QSize(300, 200), QSize(1400, 900), QSize(3840, 2160)}) {
    // Cut just short of a tile's edge, a view touches the most tiles it can.
    const QRectF shown(QPointF(PdfTileRenderer::tileSize - 0.5, PdfTileRenderer::tileSize - 0.5), view);
    const auto tiles = PdfTileRenderer::tilesCovering(0, QSizeF(1e5, 1e5), 1000, false, shown);
    const qint64 budget = PdfTileRenderer::budgetForView(view);
    EXPECT_GE(budget, PdfTileRenderer::screensCached * tiles.size() * PdfTileRenderer::tileBytes) << view.width();
    EXPECT_GT(budget, smaller) << view.width();
    smaller = budget;
  }
  // A common window holds far less than the old fixed budget.
  EXPECT_LE(PdfTileRenderer::budgetForView(QSize(1400, 900)), 128LL * 1024 * 1024);
}

TEST(PdfTileRenderer, OffersTheNearestOtherZoomAndForgetsInvalidatedPages) {
  PdfTileRenderer renderer;
  renderer.setDocument(twoPageDocument());
  renderer.request(wholePage(0, 1000) + wholePage(0, 3000) + wholePage(0, 3000, true) + wholePage(1, 2000));
  waitUntilIdle(renderer);
  const auto nearest = renderer.nearestZoomTiles(0, 2500, false);
  ASSERT_FALSE(nearest.isEmpty());
  for (const auto& [key, image] : nearest) {
    EXPECT_EQ(key.zoom, 3000);
    EXPECT_FALSE(key.dark);
    EXPECT_FALSE(image.isNull());
  }
  EXPECT_TRUE(renderer.nearestZoomTiles(1, 2000, false).isEmpty());  // only the wanted zoom exists

  renderer.invalidatePages({0});
  EXPECT_TRUE(renderer.tile({0, 1000, 0, 0, false}).isNull());
  EXPECT_FALSE(renderer.tile({1, 2000, 0, 0, false}).isNull());
  renderer.request({{0, 1000, 0, 0, false}});
  waitUntilIdle(renderer);
  EXPECT_FALSE(renderer.tile({0, 1000, 0, 0, false}).isNull());

  renderer.setDocument(std::nullopt);
  EXPECT_EQ(renderer.cachedTileCount(), 0);
  EXPECT_EQ(renderer.cachedBytes(), 0);
}

TEST(PdfTileRenderer, ATileBeingDrawnIsAbortedWhenItsPageIsInvalidatedOrNoLongerWanted) {
  const PdfTileKey drawing{0, 1000, 0, 0, false};
  const PdfTileKey other{1, 1000, 0, 0, false};
  struct Case {
    const char* name;
    std::function<void(PdfTileRenderer&)> change;
    bool aborted;
  };
  const Case cases[] = {
      {"its page invalidated", [](PdfTileRenderer& r) { r.invalidatePages({0}); }, true},
      {"another page wanted instead", [&](PdfTileRenderer& r) { r.request({other}); }, true},
      {"all pages invalidated", [](PdfTileRenderer& r) { r.invalidateAll(); }, true},
      {"another page invalidated", [](PdfTileRenderer& r) { r.invalidatePages({1}); }, false},
      {"asked for again",
       [&](PdfTileRenderer& r) {
         r.request({drawing, other});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfTileRenderer renderer;
    renderer.setDocument(twoPageDocument());
    // The first tile of page 1 waits on its worker until the change below has been made.
    std::binary_semaphore started(0);
    std::binary_semaphore release(0);
    std::atomic<bool> cancelled = false;
    renderer.setWorkerHook([&](const PdfTileKey& key, const PdfRenderCookie& cookie) {
      if (key != drawing) return;
      started.release();
      release.acquire();
      cancelled = cookie.isCancelled();
    });
    renderer.request({drawing});
    ASSERT_TRUE(started.try_acquire_for(std::chrono::milliseconds(hangBoundMs)));
    QSignalSpy dropped(&renderer, &PdfTileRenderer::renderDropped);
    c.change(renderer);
    const qsizetype droppedBefore = dropped.count();
    release.release();

    if (c.aborted) {
      ASSERT_TRUE(waitUntil([&] { return dropped.count() > droppedBefore; }));
      EXPECT_EQ(dropped.first().at(0).value<PdfTileKey>(), drawing);
      EXPECT_TRUE(dropped.first().at(1).toBool());
      EXPECT_TRUE(cancelled);
      EXPECT_TRUE(renderer.tile(drawing).isNull());
      EXPECT_FALSE(renderer.failedPages().contains(0));  // an abort is no failure
    } else {
      waitUntilIdle(renderer);
      EXPECT_FALSE(cancelled);
      EXPECT_FALSE(renderer.tile(drawing).isNull());
      EXPECT_TRUE(dropped.isEmpty());
    }
    // Asked for again, the tile is drawn in full.
    renderer.setWorkerHook({});
    renderer.request({drawing});
    waitUntilIdle(renderer);
    EXPECT_FALSE(renderer.tile(drawing).isNull());
  }
}

// A painting about to start takes what its workers have drawn, before the event loop turns.
TEST(PdfTileRenderer, ARenderFinishedOnItsWorkerIsCollectedAheadOfItsTurnAndDeliveredOnce) {
  PdfTileRenderer renderer;
  renderer.setDocument(twoPageDocument());
  const PdfTileKey first{0, 1000, 0, 0, false};
  const PdfTileKey second{1, 1000, 0, 0, false};
  std::binary_semaphore started(0);
  std::binary_semaphore release(0);
  renderer.setWorkerHook([&](const PdfTileKey& key, const PdfRenderCookie&) {
    if (key != first) return;
    started.release();
    release.acquire();
  });
  QSignalSpy ready(&renderer, &PdfTileRenderer::tileReady);
  QSignalSpy idle(&renderer, &PdfTileRenderer::idle);
  QSignalSpy dropped(&renderer, &PdfTileRenderer::renderDropped);
  renderer.request({first});
  ASSERT_TRUE(started.try_acquire_for(std::chrono::milliseconds(hangBoundMs)));
  EXPECT_EQ(renderer.collectArrived(), 0) << "still being drawn";
  EXPECT_TRUE(renderer.tile(first).isNull());
  release.release();

  // Asked again and again, the event loop never turning: only the collection can bring it.
  const QDeadlineTimer bound(hangBoundMs);
  int collected = 0;
  while (collected == 0 && !bound.hasExpired()) collected = renderer.collectArrived();
  ASSERT_EQ(collected, 1);
  EXPECT_LT(qGray(renderer.tile(first).pixel(125, 275)), 40);
  EXPECT_EQ(ready.count(), 1);
  EXPECT_EQ(idle.count(), 1);
  EXPECT_TRUE(renderer.isIdle());
  EXPECT_EQ(renderer.collectArrived(), 0);

  // Its own turn comes before that of a later render, and delivers nothing again.
  renderer.request({first, second});
  waitUntilIdle(renderer);
  ASSERT_EQ(ready.count(), 2);
  EXPECT_EQ(ready.last().at(0).value<PdfTileKey>(), second);
  EXPECT_TRUE(dropped.isEmpty());
  EXPECT_FALSE(renderer.tile(first).isNull());
}

// The tiles of a page whose recording needs more than a turn (here: memory) do not hold their
// workers while it is recorded away from the document lock: they come back, and are drawn once
// it is, as they would have been at once.
TEST(PdfTileRenderer, TilesOfAPageRecordedAsideAreDrawnOnceItIsRecorded) {
  PdfFixtureWriter writer;
  for (int i = 0; i < 2; ++i) {
    PdfFixtureWriter::Page page{300, 400};
    page.fills = {{QRectF(100, 100, 50, 50), Qt::black}};
    writer.pages.append(page);
  }
  // A hundred thousand specks: megabytes of recorded drawing, quick to draw.
  writer.pages[0].repeated = "0 0 1 1 re f";
  writer.pages[0].repetitions = 100'000;
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("specks.pdf"));
  writer.write(path);
  const int zoom = PdfTileRenderer::zoomKey(4.0);
  QList<PdfTileKey> wanted = wholePage(0, zoom);
  ASSERT_EQ(wanted.size(), 4);
  wanted.append({1, zoom, 0, 0, false});

  const auto draw = [&](PdfTileRenderer& renderer) {
    renderer.setDocument(PdfDocument::open(path).value());
    renderer.request(wanted);
    waitUntilIdle(renderer);
    EXPECT_TRUE(renderer.failedPages().isEmpty());
    QList<QImage> tiles;
    for (const PdfTileKey& key : wanted) tiles.append(renderer.tile(key));
    return tiles;
  };
  PdfTileRenderer atOnce;
  const QList<QImage> expected = draw(atOnce);
  const ScopedPdfBudget turn(PdfWorkBudget::Share::turn,
                             {PdfWorkBudget::defaultLimits(PdfWorkBudget::Share::turn).time, std::size_t(1) << 20});
  PdfTileRenderer aside;
  const QList<QImage> drawn = draw(aside);
  for (int i = 0; i < wanted.size(); ++i) {
    EXPECT_FALSE(drawn[i].isNull()) << i;
    EXPECT_EQ(drawn[i], expected[i]) << i;
  }
}
