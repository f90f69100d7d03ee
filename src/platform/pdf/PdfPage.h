#pragma once

#include "base/Error.h"
#include "platform/pdf/PdfLink.h"
#include "platform/pdf/PdfPageText.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>

struct PdfPageHandle;
class PdfAnnotation;
class PdfRenderCookie;

// How a render may be shared out: up to `freeThreads` tasks given to `start`, each to run on a
// thread of its own, draw bands of its rows beside the calling thread (a task that runs after
// the render has ended finds nothing to do); `finish`, when set, is given each band's rows as an
// image of their own once drawn, on the thread that drew them.
struct PdfRenderSharing {
  int freeThreads = 0;
  std::function<void(std::function<void()>)> start;
  std::function<void(QImage& rows)> finish;
};

// One page of a PdfDocument; a cheap handle (copies share the loaded page) that keeps its
// document open. Usable from any thread; what reads or draws its content is budgeted (see
// PdfDocument).
//
// Page space: points, origin at the top-left corner of the visible page (its crop box, with
// the page's rotation applied), y growing downwards. Every box here is in page space.
class PdfPage {
 public:
  // The most pixels a render may have (a 16k × 16k image), to keep a bad scale from
  // exhausting memory.
  static constexpr qint64 maxRenderPixels = 16384LL * 16384LL;

  int index() const;
  // Size of the visible page in points.
  QSizeF size() const;

  // The page's text (see PdfPageText for its layout).
  Result<QString> text() const;
  // The same text with every character's box and the lines they form.
  Result<PdfPageText> textWithCharacters() const;
  // Where images are painted on the page, in drawing order, clipped to the page.
  Result<QList<QRectF>> imageBoxes() const;

  // The page with its annotations, `scale` pixels per point, on white.
  Result<QImage> render(qreal scale) const;
  // Only `region` (page space, clipped to the page) at `scale`; the image is the region's
  // size times the scale, rounded to whole pixels. A render whose cookie is cancelled stops
  // early and fails. With `sharing`, a large region's rows are drawn in bands by the calling
  // thread and by the threads it starts (the caller draws whatever they do not take).
  Result<QImage> render(qreal scale, const QRectF& region, const PdfRenderCookie* cookie = nullptr,
                        const PdfRenderSharing* sharing = nullptr) const;

  // Has the engine decode the page's images for drawing at `scale` or any smaller scale, and
  // keep them in the document's store: a later render of the page, from any thread, draws
  // them without decoding them again (until the store needs the room).
  Result<void> decodeImages(qreal scale) const;

  // The annotations in drawing order (form fields last). Links are not among them: see links().
  Result<QList<PdfAnnotation>> annotations() const;
  // The topmost annotation whose bounds hold the point, or none.
  Result<std::optional<PdfAnnotation>> annotationAt(QPointF point) const;
  // A new "FreeText" annotation with the box and text, in the engine's default look.
  Result<PdfAnnotation> addFreeTextAnnotation(const QRectF& bounds, const QString& text) const;
  // Takes an annotation of this page off it. The handle stays valid, detached from the page.
  Result<void> removeAnnotation(const PdfAnnotation& annotation) const;
  // Puts a removed annotation back at the end of the page's annotations, as a copy with all of
  // its entries; returns the copy.
  Result<PdfAnnotation> restoreAnnotation(const PdfAnnotation& removed) const;

  // The links, with internal destinations resolved; a link that cannot be read is left out.
  Result<QList<PdfLink>> links() const;

 private:
  friend class PdfDocument;
  friend class PdfAnnotation;
  explicit PdfPage(std::shared_ptr<PdfPageHandle> handle) : handle_(std::move(handle)) {}

  std::shared_ptr<PdfPageHandle> handle_;
};
