#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/RootView.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedPdfBudget.h"
#include "support/Waiting.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/DocumentStackView.h"
#include "viewer/views/PdfDocumentHostView.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Share = PdfWorkBudget::Share;

// The window as the application composes it, over a document whose first page takes minutes to
// draw: two million full-page fills in a content stream a kilobyte long.
class HeavyPageInWindowTest : public InWindowTest {
 protected:
  PdfView* shownView() const {
    DocumentHostView* host = stack->activeHost();
    return host && host->pdfHost() ? host->pdfHost()->pdfView() : nullptr;
  }
  // Every tile of the page that the view asks for now is drawn.
  static bool drawn(const PdfView& view, int page) {
    const PdfTileRenderer& tiles = view.renderer();
    return std::ranges::any_of(tiles.wanted(), [page](const PdfTileKey& key) { return key.page == page; }) &&
           std::ranges::all_of(tiles.wanted(),
                               [&](const PdfTileKey& key) { return key.page != page || tiles.hasTile(key); });
  }
};

// While the heavy page is being drawn the window answers (Ctrl+P opens the omnibar, Escape closes
// it) and the page below it is drawn; once the heavy page's budget runs out, its drawing stops and
// it says so in its place.
TEST_F(HeavyPageInWindowTest, TheWindowAndThePageBelowAnswerWhileAPageTooHeavyToDrawIsDrawn) {
  // Only the test ends the heavy page's drawing.
  const ScopedPdfBudget whole(Share::whole, ScopedPdfBudget::endless(Share::whole));
  PdfFixtureWriter writer;
  // Wide and low, so that both are on the first screen.
  const PdfFixtureWriter::Page heavy = PdfFixtureWriter::Page::filledOver(612, 200, 2'000'000);
  PdfFixtureWriter::Page light{612, 200};
  light.texts = {{72, 100, 24, "The second page"}};
  writer.pages = {heavy, light};
  const QByteArray bytes = writer.bytes();
  ASSERT_LT(bytes.size(), 16 * 1024);
  open(write(QStringLiteral("heavy.pdf"), bytes));
  PdfView* view = shownView();
  ASSERT_TRUE(view && view->document());
  ASSERT_EQ(view->visiblePages(), (QList<int>{0, 1}));
  const PdfTileRenderer& tiles = view->renderer();

  ASSERT_TRUE(waitUntil(&tiles, &PdfTileRenderer::tileReady, [&] { return drawn(*view, 1); }));
  EXPECT_FALSE(drawn(*view, 0));
  EXPECT_FALSE(tiles.failedPages().contains(0));
  press(Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return root->omnibar() && root->omnibar()->isVisible(); }));
  picture("heavy-page-drawing");
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !root->omnibar() || !root->omnibar()->isVisible(); }));
  EXPECT_FALSE(tiles.failedPages().contains(0)) << "still being drawn";
  EXPECT_FALSE(tiles.isIdle());

  whole.set(ScopedPdfBudget::noTime(Share::whole));
  ASSERT_TRUE(waitUntil(&tiles, &PdfTileRenderer::pageFailed, [&] { return tiles.failedPages().contains(0); }));
  EXPECT_EQ(view->undrawnPageSentence(0), QStringLiteral("Page 1 is too heavy to draw."));
  EXPECT_TRUE(drawn(*view, 1));
  // The sentence is on the page, otherwise bare paper (grabbing paints the view).
  const QImage shot = view->viewport()->grab().toImage();
  const QRect page = QRectF(view->convertFromPage(QPointF(0, 200), 0), view->convertFromPage(QPointF(612, 0), 0))
                         .normalized()
                         .toRect()
                         .adjusted(4, 4, -4, -4)
                         .intersected(shot.rect());
  const QRgb paper = shot.pixel(page.topLeft());
  int ink = 0;
  for (int y = page.top(); y <= page.bottom(); ++y) {
    for (int x = page.left(); x <= page.right(); ++x) ink += shot.pixel(x, y) != paper ? 1 : 0;
  }
  EXPECT_GT(ink, 50);
  picture("heavy-page");
}
}  // namespace
