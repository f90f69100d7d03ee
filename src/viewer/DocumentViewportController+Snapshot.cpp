/*
 * Turns what is in sight of the PDF view into data: the visible part of each page, text passages
 * and labelled regions placed on it, and images from the first visible pages. For each page,
 * agentViewportSnapshot() clips the page to the viewport, then cuts the page's text into chunks
 * twice, once for passages and once for text blocks. The vertical gaps between those blocks become
 * likely figure regions. The work is done in page space, where y grows upwards, and each result is
 * then converted to view and window space. Nothing is stored on the controller, so each call
 * measures the view afresh.
 */
#include "base/Graphemes.h"
#include "documents/text/PDFPageImageExtractor.h"
#include "platform/pdf/PdfViewSurface.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/PdfTextRanges.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
constexpr double minimumVisibleSide = 2;   // a page or an anchor must be more than this, both ways
constexpr int sentenceSearchStart = 48;    // units before which a chunk is not ended
constexpr int passageMaxLength = 180;      // units of a text anchor's passage
constexpr int passageMinLength = 18;       // units
constexpr int passageMinCharacters = 12;   // once white space is collapsed
constexpr int blockMaxLength = 220;        // units of a text block
constexpr int blockMinLength = 8;          // units
constexpr double textRectMinWidth = 12;    // text boxes that can bound a figure gap
constexpr double textRectMinHeight = 4;
constexpr double intervalMinHeight = 1;
constexpr double intervalJoinDistance = 8;
// A wide gap yields three candidates, the whole and its two halves, so two wide gaps already fill
// this.
constexpr int maximumFigureCandidates = 6;
constexpr int imagesPerPage = 3;
constexpr int imagePages = 2;

// Looks at a single UTF-16 unit, so half of a surrogate pair does not count as white space.
bool isWhiteSpaceUnit(QChar unit) { return !unit.isSurrogate() && unit.isSpace(); }

// The test is strict: a rectangle exactly `side` wide or high fails.
bool moreThan(const QRectF& rect, double side) { return rect.width() > side && rect.height() > side; }

// Runs of white space as one space, trimmed.
QString collapsed(QStringView text) {
  // Built once and kept. The Unicode option lets \s match spaces outside ASCII too, such as the
  // no-break space.
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  return text.toString().split(whiteSpace, Qt::SkipEmptyParts).join(QLatin1Char(' ')).trimmed();
}

// The bounds of text [start, end) on the page, clipped to the page; none when no character lies
// in the range.
std::optional<QRectF> rangeRect(const PdfPageText& text, QSizeF pageSize, int start, int end) {
  const auto range = PdfTextRanges::selection(text, 0, start, end);
  if (!range) return std::nullopt;
  const QRectF page(QPointF(0, 0), pageSize);
  return PdfTextRanges::bounds(text, range->start, range->end, pageSize.height()).intersected(page).normalized();
}
}  // namespace

// Gives the end, exclusive, of the chunk that begins at start. The first sentence mark or line
// break at least 48 units in ends it and is included: from start 100, a full stop at 130 is passed
// over and one at 150 gives 151. Without such a mark the chunk takes the rest of the text if that
// fits in maxLength, else it is cut after the last white space beyond those 48 units, else at
// maxLength exactly.
int DocumentViewportController::anchorChunkEnd(QStringView text, int start, int maxLength) {
  const int length = int(text.size());
  // Added in 64 bits so that a large maxLength cannot overflow before the text's length caps it.
  const int limit = int(std::min<qint64>(qint64(start) + maxLength, length));
  for (int i = start; i < limit; ++i) {
    const char16_t unit = text[i].unicode();
    const bool terminator = unit == u'.' || unit == u'?' || unit == u'!' || unit == u'\n';
    if (terminator && i >= start + sentenceSearchStart) return i + 1;
  }
  if (limit == length) return length;
  for (int j = limit; j > start + sentenceSearchStart; --j) {
    if (isWhiteSpaceUnit(text[j - 1])) return j;
  }
  return limit;
}

// Walks the page's text chunk by chunk and keeps at most `limit` passages that touch visibleRect;
// a limit of zero or less gives none. Chunks that are turned down do not count towards the limit.
// A passage keeps the text of its whole chunk, even where its rectangle is cut to the visible
// part.
QList<PageTextPassage> DocumentViewportController::textPassages(const PdfPageText& text, QSizeF pageSize, int limit,
                                                                const QRectF& visibleRect) {
  QList<PageTextPassage> passages;
  const QStringView units(text.text);
  const int n = int(units.size());
  int offset = 0;
  while (passages.size() < limit) {
    while (offset < n && isWhiteSpaceUnit(units[offset])) ++offset;
    if (offset >= n) break;
    const int end = anchorChunkEnd(units, offset, passageMaxLength);
    const int length = end - offset;
    // Moves on by at least one unit, so the loop ends whatever chunk end comes back.
    const int next = end > offset ? end : offset + 1;
    if (length >= passageMinLength) {
      const auto bounds = rangeRect(text, pageSize, offset, end);
      if (bounds && moreThan(*bounds, minimumVisibleSide) && bounds->intersects(visibleRect)) {
        const QString passage = collapsed(units.mid(offset, length));
        // The earlier length test counted raw units; a chunk padded with line breaks and spaces
        // can pass that and still hold too little text once collapsed.
        if (graphemeCount(passage) >= passageMinCharacters) {
          passages.append({passage, bounds->intersected(visibleRect).normalized()});
        }
      }
    }
    offset = next;
    if (offset >= n) break;
  }
  return passages;
}

// Cuts the text as textPassages() does, but into longer chunks and with no limit on their number,
// since a block left out would look like an empty gap to figureCandidateRegions(). Only the
// rectangles are kept, clipped to visibleRect.
QList<QRectF> DocumentViewportController::textBlockRects(const PdfPageText& text, QSizeF pageSize,
                                                         const QRectF& visibleRect) {
  QList<QRectF> rects;
  const QStringView units(text.text);
  const int n = int(units.size());
  for (int offset = 0; offset < n;) {
    if (isWhiteSpaceUnit(units[offset])) {
      ++offset;
      continue;
    }
    const int end = anchorChunkEnd(units, offset, blockMaxLength);
    if (end - offset >= blockMinLength) {
      if (const auto bounds = rangeRect(text, pageSize, offset, end)) {
        const QRectF visible = bounds->intersected(visibleRect).normalized();
        if (moreThan(visible, minimumVisibleSide)) rects.append(visible);
      }
    }
    offset = std::max(end, offset + 1);
  }
  return rects;
}

// Puts each pair in low-high order, drops those no taller than 1, and joins neighbours that
// overlap or lie within 8 of each other. For example, (10, 50) and (56, 90) become (10, 90), while
// (100, 120) stays apart because 100 is more than 90 + 8.
QList<std::pair<double, double>> DocumentViewportController::mergedVerticalIntervals(
    QList<std::pair<double, double>> intervals) {
  QList<std::pair<double, double>> ordered;
  for (const auto& [a, b] : intervals) {
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    if (high - low > intervalMinHeight) ordered.append({low, high});
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  QList<std::pair<double, double>> merged;
  for (const auto& interval : ordered) {
    if (!merged.isEmpty() && interval.first <= merged.back().second + intervalJoinDistance) {
      // The larger end is kept because an interval that starts later may end inside the one before
      // it.
      merged.back().second = std::max(merged.back().second, interval.second);
    } else {
      merged.append(interval);
    }
  }
  return merged;
}

// Treats tall stretches without text as places where a figure may be. Text boxes are reduced to
// vertical intervals, so a box at one side of the page closes off the full width at its height.
// With no usable boxes, the whole visible area is the one gap.
QList<FigureCandidateRegion> DocumentViewportController::figureCandidateRegions(const QList<QRectF>& textRects,
                                                                                const QRectF& visibleRect) {
  const QRectF visible = visibleRect.normalized();
  const double width = visible.width();
  const double height = visible.height();
  QList<std::pair<double, double>> intervals;
  for (const QRectF& rect : textRects) {
    const QRectF r = rect.normalized();
    if (r.width() > textRectMinWidth && r.height() > textRectMinHeight) intervals.append({r.top(), r.bottom()});
  }
  // A visible area of 600 by 500 asks for a gap of at least 204 by 80; on small areas the fixed
  // 140 and 60 take over.
  const double minimumWidth = std::max(0.34 * width, 140.0);
  const double minimumHeight = std::max(0.16 * height, 60.0);
  const double wideWidth = 1.8 * minimumWidth;

  QList<FigureCandidateRegion> candidates;
  auto consider = [&](double floor, double ceiling) {
    const double insetX = 0.08 * width;
    // Leaves 8% free at each side and 4 units at both ends: a floor of 100 and a ceiling of 300
    // give 104 to 296. When the ceiling is not above the floor the height is -8, which
    // normalized() turns into 8, still under the minimum height.
    const QRectF gap =
        QRectF(visible.left() + insetX, floor + 4, width - 2 * insetX, std::max(ceiling - floor, 0.0) - 8).normalized();
    if (gap.width() < minimumWidth || gap.height() < minimumHeight) return;
    candidates.append({QStringLiteral("likely figure/image area"), gap});
    if (gap.width() < wideWidth) return;
    // The halves leave 12 units between them: a gap 504 wide gives two halves of 246, the right
    // one starting 258 from the gap's left edge.
    const double halfWidth = gap.width() * 0.5 - 6;
    candidates.append(
        {QStringLiteral("left likely figure/image"), QRectF(gap.left(), gap.top(), halfWidth, gap.height())});
    candidates.append({QStringLiteral("right likely figure/image"),
                       QRectF(gap.center().x() + 6, gap.top(), halfWidth, gap.height())});
  };
  // Page space grows upwards, so the lowest interval comes first.
  double floor = visible.top();
  for (const auto& [low, high] : mergedVerticalIntervals(intervals)) {
    consider(floor, low);
    floor = std::max(floor, high);
  }
  consider(floor, visible.bottom());
  // Candidates were added from the bottom up, so the ones dropped here are highest on the page.
  if (candidates.size() > maximumFigureCandidates) candidates.resize(maximumFigureCandidates);
  return candidates;
}

// Builds the snapshot page by page, or gives none when there is no document, the viewport is empty
// or no page shows enough of itself. maxTextAnchors is a total for all pages, so earlier pages can
// use it up; regions are made regardless of it.
std::optional<AgentViewportSnapshot> DocumentViewportController::agentViewportSnapshot(int maxTextAnchors) const {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return std::nullopt;
  const QRectF viewport = view->viewBounds().normalized();
  if (viewport.width() <= 0 || viewport.height() <= 0) return std::nullopt;

  AgentViewportSnapshot snapshot;
  auto placed = [&](const QRectF& pageRect, int index) {
    const QRectF viewRect = view->convertRectFromPage(pageRect, index).normalized();
    return std::pair(viewRect, viewToWindow(*view, viewRect));
  };
  for (const int index : view->visiblePages()) {
    const auto box = pageBox(index);
    if (!box) continue;
    const QSizeF pageSize = box->size();
    const QRectF viewRect = view->convertRectFromPage(*box, index).intersected(viewport).normalized();
    if (!moreThan(viewRect, minimumVisibleSide)) continue;
    // The clipped view rectangle goes back to page space, because text bounds and regions are
    // compared with the visible part there. Clipping to the box again keeps the converted result
    // within the page.
    const QRectF visible = view->convertRectToPage(viewRect, index).intersected(*box).normalized();
    if (!moreThan(visible, minimumVisibleSide)) continue;
    const int page = index + 1;
    snapshot.visiblePages.append({page, visible, viewRect, viewToWindow(*view, viewRect)});

    const PdfPageText* text = view->pageText(index);
    const int remaining = maxTextAnchors - int(snapshot.textAnchors.size());
    if (remaining >= 1 && text) {
      int n = 0;
      for (const PageTextPassage& passage : textPassages(*text, pageSize, remaining, visible)) {
        const auto [onView, onWindow] = placed(passage.rect, index);
        snapshot.textAnchors.append(
            {QStringLiteral("p%1-text-%2").arg(page).arg(++n), page, passage.text, passage.rect, onView, onWindow});
      }
    }

    const QList<QRectF> blocks = text ? textBlockRects(*text, pageSize, visible) : QList<QRectF>();
    // The fixed regions come first, so they hold positions 1 to 6. In page space top() is the
    // lower edge: with y from 100 to 500, the upper half starts at 300 and the lower half at 100.
    QList<FigureCandidateRegion> regions{
        {QStringLiteral("visible page area"), visible},
        {QStringLiteral("upper visible half"),
         QRectF(visible.left(), visible.center().y(), visible.width(), visible.height() * 0.5)},
        {QStringLiteral("lower visible half"),
         QRectF(visible.left(), visible.top(), visible.width(), visible.height() * 0.5)},
        {QStringLiteral("left visible half"),
         QRectF(visible.left(), visible.top(), visible.width() * 0.5, visible.height())},
        {QStringLiteral("right visible half"),
         QRectF(visible.center().x(), visible.top(), visible.width() * 0.5, visible.height())},
        {QStringLiteral("center visible region"), visible.adjusted(visible.width() * 0.25, visible.height() * 0.25,
                                                                   -visible.width() * 0.25, -visible.height() * 0.25)},
    };
    regions.append(figureCandidateRegions(blocks, visible));
    for (int position = 0; position < regions.size(); ++position) {
      const QRectF rect = regions[position].rect.normalized().intersected(*box).normalized();
      if (!moreThan(rect, minimumVisibleSide)) continue;
      const auto [onView, onWindow] = placed(rect, index);
      // The number comes from the position in the list, not from a count of kept anchors, so a
      // region skipped as too small leaves a gap and the others keep their ids.
      snapshot.regionAnchors.append({QStringLiteral("p%1-region-%2").arg(page).arg(position + 1), page,
                                     regions[position].label, rect, onView, onWindow});
    }
  }
  if (snapshot.visiblePages.isEmpty()) return std::nullopt;

  snapshot.currentPage = currentPageNumber().value_or(snapshot.visiblePages.first().page);
  snapshot.zoomPercent = int(std::round(view->scaleFactor() * 100));
  snapshot.viewportViewRect = viewport;
  return snapshot;
}

// Asks for zero text anchors, which skips the passage search; the text blocks are still read to
// find figure regions. Without a snapshot the string is empty.
QString DocumentViewportController::agentViewportLayoutText() const {
  const auto snapshot = agentViewportSnapshot(0);
  return snapshot ? snapshot->layoutText() : QString();
}

// Takes images from at most the first two visible pages that overlap the viewport, and from the
// view's current page if none of them does.
QList<PDFPageImage> DocumentViewportController::visiblePageImages() const {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return {};
  const QRectF viewport = view->viewBounds().normalized();
  if (viewport.width() <= 0 || viewport.height() <= 0) return {};
  QList<int> pages;
  for (const int index : view->visiblePages().mid(0, imagePages)) {
    const auto box = pageBox(index);
    if (box && view->convertRectFromPage(*box, index).normalized().intersects(viewport)) pages.append(index);
  }
  if (pages.isEmpty()) {
    const auto current = view->currentPageIndex();
    if (!current) return {};
    pages.append(*current);
  }
  QList<PDFPageImage> images;
  for (const int index : pages) {
    for (PDFPageImage image : PDFPageImageExtractor::extractImages(*view->document(), index, imagesPerPage)) {
      // Numbers run on across pages instead of starting again at each one. The page index put in
      // the label counts from zero, unlike the page numbers in a snapshot.
      image.index = int(images.size()) + 1;
      image.positionLabel += QStringLiteral(" (pdf_page=%1)").arg(index);
      image.viewportBounds.reset();
      images.append(image);
    }
  }
  return images;
}
