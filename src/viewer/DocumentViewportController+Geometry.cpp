/*
 * Answers where things are in the shown document: the selected text, a quote, a page or a dragged
 * region. For a PDF it asks the view surface and converts between page, view, window and screen
 * coordinates; for a web view it has the text stored earlier or a script that answers later.
 * Selection queries build on firstSelectedPage, page queries on pageBox, and the checks in these
 * two let the callers use the view and the character list without testing again. A region found by
 * regionSelection can be passed to renderRegionImage, which draws that part of the page.
 */
#include "platform/pdf/PdfViewSurface.h"
#include "platform/web/WebViewSurface.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/PdfTextRanges.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
constexpr double fallbackMarkHeight = 24;
constexpr double minimumDragSide = 4;    // view points
constexpr double minimumRegionSide = 2;  // page points

bool atLeast(const QRectF& rect, double side) { return rect.width() >= side && rect.height() >= side; }

const QString webSelectionScript = QStringLiteral("window.getSelection ? window.getSelection().toString() : ''");
}  // namespace

// Selection.

QString DocumentViewportController::selectedText() const {
  // The PDF view is asked at each call, while a web page can only answer a script later, so its
  // stored text is returned.
  if (PdfViewSurface* view = pdfView()) return view->selectedText().trimmed();
  return webSelectedText_;
}

std::optional<QString> DocumentViewportController::webSelectionPrefix(const QString& matching) const {
  // Only the argument is trimmed here; the prefix is given out only while the stored web selection
  // is still the text asked about.
  if (matching.trimmed() != webSelectedText_ || webSelectionPrefix_.isEmpty()) return std::nullopt;
  return webSelectionPrefix_;
}

std::optional<int> DocumentViewportController::selectionPageNumber() const {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return std::nullopt;
  const PdfSelection selection = view->selection();
  if (selection.isEmpty()) return std::nullopt;
  // A selection over several pages counts as being on the page of its first range. Ranges count
  // pages from 0 and the result counts from 1, so range page 0 gives 1.
  const int page = selection.ranges.first().page;
  if (page < 0 || page >= view->pageCount()) return std::nullopt;
  return page + 1;
}

std::optional<DocumentViewportController::FirstSelectedPage> DocumentViewportController::firstSelectedPage() const {
  const auto page = selectionPageNumber();
  if (!page) return std::nullopt;
  PdfViewSurface* view = pdfView();
  const PdfSelectionRange range = view->selection().ranges.first();
  const PdfPageText* text = view->pageText(range.page);
  // Callers index chars with range.start unchecked, so a range outside the list has to end here.
  if (!text || range.start < 0 || range.start >= text->chars.size()) return std::nullopt;
  return FirstSelectedPage{*page, range, text};
}

std::optional<SelectionPageText> DocumentViewportController::textFromSelectionStart() const {
  const auto selected = firstSelectedPage();
  if (!selected) return std::nullopt;
  const QString& text = selected->text->text;
  // The range counts entries of chars, and each entry's offset leads into the text string; the two
  // numbers need not agree.
  const int start = selected->text->chars[selected->range.start].offset;
  // A start equal to the size passes and leaves an empty rest, which then gives no result.
  if (start > text.size()) return std::nullopt;
  const QString rest = text.mid(start).trimmed();
  if (rest.isEmpty()) return std::nullopt;
  return SelectionPageText{selected->pageNumber, rest};
}

std::optional<SelectionStartPosition> DocumentViewportController::selectionStartPosition() const {
  const auto selected = firstSelectedPage();
  if (!selected) return std::nullopt;
  const int length = int(selected->text->text.size());
  // Keeps the division valid for an empty page text. Otherwise the result is a share of the page:
  // offset 250 in 1000 characters gives 0.25.
  const int divisor = length < 2 ? 1 : length;
  const int start = std::clamp(selected->text->chars[selected->range.start].offset, 0, length);
  return SelectionStartPosition{selected->pageNumber, double(start) / divisor};
}

std::optional<QRectF> DocumentViewportController::selectionScreenRect() const {
  const auto selected = firstSelectedPage();
  if (!selected) return std::nullopt;
  PdfViewSurface* view = pdfView();
  const int page = selected->range.page;
  const QRectF bounds =
      PdfTextRanges::bounds(*selected->text, selected->range.start, selected->range.end, view->pageSize(page).height());
  // Only bounds without any extent are refused; a rectangle with just a width or just a height
  // still marks a place.
  if (bounds.width() <= 0 && bounds.height() <= 0) return std::nullopt;
  const QRectF viewRect = view->convertRectFromPage(bounds, page).normalized();
  return QRectF(view->convertToScreen(viewRect.topLeft()), view->convertToScreen(viewRect.bottomRight())).normalized();
}

// Without a web view the completion runs before this returns, with an empty string. With one it
// runs from the event loop, and not at all once the controller is gone.
void DocumentViewportController::fetchWebSelectionText(std::function<void(const QString&)> completion) {
  WebViewSurface* web = webView();
  if (!web) {
    if (completion) completion(QString());
    return;
  }
  web->evaluateScript(webSelectionScript, [self = QPointer(this), completion](const QVariant& result) {
    const QString text = result.typeId() == QMetaType::QString ? result.toString().trimmed() : QString();
    // Always later, as a fresh turn of the event loop, however the view answered.
    if (!self || !completion) return;
    // The controller is the context object, so Qt drops the queued call if the controller is
    // destroyed before it runs.
    QMetaObject::invokeMethod(
        self, [completion, text] { completion(text); }, Qt::QueuedConnection);
  });
}

// Quotes.

QList<FoldedString::Range> DocumentViewportController::rangesOfQuote(const QString& quote, const QString& text) {
  const QString trimmed = quote.trimmed();
  if (trimmed.isEmpty()) return {};
  // The text is folded for the search, but callers apply the ranges to the unfolded text.
  return FoldedString::fold(text).find(trimmed);
}

QList<PdfSelection> DocumentViewportController::selectionsForQuote(const QString& quote, const PdfPageText& text,
                                                                   int pageIndex) {
  QList<PdfSelection> selections;
  if (quote.trimmed().isEmpty() || text.text.isEmpty()) return selections;
  for (const FoldedString::Range& range : rangesOfQuote(quote, text.text)) {
    // A match that has no counterpart among the page's characters is left out, so the list can be
    // shorter than the number of matches.
    if (const auto selected = PdfTextRanges::selection(text, pageIndex, range.start, range.end)) {
      selections.append(PdfSelection{{*selected}});
    }
  }
  return selections;
}

std::optional<QRectF> DocumentViewportController::firstQuoteRect(const QString& quote, const PdfPageText& text,
                                                                 QSizeF pageSize) {
  // Page 0 merely fills the field: the bounds below come from the text, the character range and
  // the page height.
  const QList<PdfSelection> selections = selectionsForQuote(quote, text, 0);
  if (selections.isEmpty()) return std::nullopt;
  const PdfSelectionRange& range = selections.first().ranges.first();
  const QRectF bounds = PdfTextRanges::bounds(text, range.start, range.end, pageSize.height());
  if (bounds.isEmpty()) return std::nullopt;
  return bounds;
}

std::optional<QRectF> DocumentViewportController::quoteRect(const QString& quote, int pageIndex) const {
  // A box exists only with a view, a document and a valid index, so the view needs no check of its
  // own below.
  if (!pageBox(pageIndex)) return std::nullopt;
  PdfViewSurface* view = pdfView();
  const PdfPageText* text = view->pageText(pageIndex);
  if (!text) return std::nullopt;
  return firstQuoteRect(quote, *text, view->pageSize(pageIndex));
}

// Page geometry.

std::optional<QRectF> DocumentViewportController::pageBox(int pageIndex) const {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document() || pageIndex < 0 || pageIndex >= view->pageCount()) return std::nullopt;
  return QRectF(QPointF(0, 0), view->pageSize(pageIndex)).normalized();
}

QRectF DocumentViewportController::viewToWindow(const PdfViewSurface& view, const QRectF& viewRect) {
  const QRectF rect = viewRect.normalized();
  // Two opposite corners are enough for the conversion; normalizing puts them in order again
  // should an axis turn round.
  return QRectF(view.convertToWindow(rect.topLeft()), view.convertToWindow(rect.bottomRight())).normalized();
}

std::optional<QRectF> DocumentViewportController::windowRect(const QRectF& pageRect, int pageIndex) const {
  if (!pageBox(pageIndex)) return std::nullopt;
  PdfViewSurface* view = pdfView();
  const QRectF viewRect = view->convertRectFromPage(pageRect.normalized(), pageIndex).normalized();
  return viewToWindow(*view, viewRect);
}

std::optional<QRectF> DocumentViewportController::fallbackMarkRect(int pageIndex) const {
  const auto box = pageBox(pageIndex);
  if (!box) return std::nullopt;
  // Page space grows upwards, so QRectF's bottom, the larger y, is the page's upper edge. On a
  // page 792 high the strip runs from 768 to 792.
  return QRectF(box->left(), box->bottom() - fallbackMarkHeight, box->width(), fallbackMarkHeight);
}

std::optional<QRectF> DocumentViewportController::pageWindowRect(int pageIndex) const {
  const auto box = pageBox(pageIndex);
  if (!box) return std::nullopt;
  return windowRect(*box, pageIndex);
}

std::optional<QPointF> DocumentViewportController::screenPoint(const QRectF& pageRect, int pageIndex) const {
  if (!pageBox(pageIndex)) return std::nullopt;
  PdfViewSurface* view = pdfView();
  const QRectF viewRect = view->convertRectFromPage(pageRect.normalized(), pageIndex).normalized();
  // On screen y grows downwards, so the page rectangle's upper corner is the view's top.
  return view->convertToScreen(viewRect.topRight());
}

std::optional<VisualRegionSelection> DocumentViewportController::regionSelection(const QRectF& windowRect) const {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return std::nullopt;
  // The view sits in its window by a translation, so the window's origin in view coordinates
  // undoes it.
  const QPointF viewOrigin = view->convertToWindow(QPointF(0, 0));
  const QRectF viewRect = windowRect.normalized().translated(-viewOrigin);
  // Measured in view units before any page is looked up, so a click or a tiny slip of the pointer
  // selects nothing at whatever zoom.
  if (!atLeast(viewRect, minimumDragSide)) return std::nullopt;
  // The centre decides the page: of a drag across two pages only the part on this one survives the
  // intersection below.
  const auto page = view->pageAt(viewRect.center(), true);
  const auto box = page ? pageBox(*page) : std::nullopt;
  if (!box) return std::nullopt;
  const QRectF pageRect = view->convertRectToPage(viewRect, *page).normalized().intersected(*box).normalized();
  // The second test is in page units, after clipping, since a large drag may barely touch the
  // page.
  if (!atLeast(pageRect, minimumRegionSide)) return std::nullopt;
  return VisualRegionSelection{*page, pageRect, viewRect};
}

std::optional<QImage> DocumentViewportController::renderRegionImage(const VisualRegionSelection& selection,
                                                                    double scale, double maxPixelSize) const {
  const auto box = pageBox(selection.pageIndex);
  if (!box) return std::nullopt;
  const QRectF region = selection.pageRect.normalized().intersected(*box).normalized();
  if (!atLeast(region, minimumRegionSide)) return std::nullopt;
  // A scale that is not a number or is infinite counts as 1.
  const double requested = std::isfinite(scale) ? std::clamp(scale, 1.0, 4.0) : 1.0;
  const double fitted =
      std::isfinite(maxPixelSize) ? maxPixelSize / std::max(region.width(), region.height()) : requested;
  // A region of 300 by 200 with scale 3 and a limit of 600 fits at 2 and gives 600 by 400 pixels.
  // The floor of 1 outranks the limit: with 150 the fit would be 0.5, yet 1 is used.
  const double s = std::max(std::min(fitted, requested), 1.0);
  const qint64 pixelWidth = std::max<qint64>(qint64(std::ceil(region.width() * s)), 2);
  const qint64 pixelHeight = std::max<qint64>(qint64(std::ceil(region.height() * s)), 2);
  // The product is taken in 64 bits and tested before the engine draws or an image is allocated.
  if (pixelWidth * pixelHeight > PdfPage::maxRenderPixels) return std::nullopt;

  const auto page = pdfView()->document()->page(selection.pageIndex);
  if (!page) return std::nullopt;
  // The engine draws whole pixels around the region; the image holds exactly the region's
  // pixels, so the drawing goes in at the region's origin to the nearest pixel.
  const QRectF topLeftRegion = PdfTextRanges::flipped(region, box->height());
  const auto drawn = page->render(s, topLeftRegion);
  if (!drawn) return std::nullopt;
  QImage image(int(pixelWidth), int(pixelHeight), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  // Pixels the drawing does not reach keep this white.
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    const QPointF engineOrigin(std::floor(topLeftRegion.left() * s), std::floor(topLeftRegion.top() * s));
    // With the region's left edge at 10.3 and a scale of 2, the engine starts at pixel 20 instead
    // of 20.6. The offset is -0.6, rounded to -1, so the drawing moves one pixel left.
    const QPointF offset = engineOrigin - topLeftRegion.topLeft() * s;
    painter.drawImage(QPoint(int(std::lround(offset.x())), int(std::lround(offset.y()))), *drawn);
  }
  // Set after painting, because a painter on an image with a ratio would scale its coordinates.
  // With it the image's logical size is about the region's size in page points.
  image.setDevicePixelRatio(s);
  return image;
}
