/*
 * Reads and edits one page's annotations and reads its links through MuPDF. Operations that enter
 * the engine open a PdfSession, which holds the document lock, and use pdfGuard to turn engine
 * errors into a Result error or an empty value. Successful edits call pageChanged under that same
 * lock, so a drawing recorded earlier is known to be out of date. The lock is not recursive and
 * the last owner of an annotation handle takes it on destruction, so a handle must not be let go
 * while its thread holds a session. Rectangles are shifted between the engine's coordinates and a
 * space that starts at the page's own corner.
 */
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfDocumentCore.h"
#include "platform/pdf/PdfPage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Moves an engine rectangle so that the page's top-left corner becomes the origin. With page
// bounds starting at (10, 20), the engine's (110, 220)-(160, 240) becomes x 100, y 200, width 50,
// height 20.
QRectF rectInPageSpace(const fz_rect& r, const fz_rect& pageBounds) {
  return QRectF(r.x0 - pageBounds.x0, r.y0 - pageBounds.y0, r.x1 - r.x0, r.y1 - r.y0);
}

// The inverse of rectInPageSpace. Normalizing first lets a caller pass a rectangle with negative
// width or height, such as one dragged up and to the left, and still gives the engine x0 <= x1 and
// y0 <= y1.
fz_rect fromPageSpace(const QRectF& r, const fz_rect& pageBounds) {
  const QRectF n = r.normalized();
  return fz_make_rect(float(n.left() + pageBounds.x0), float(n.top() + pageBounds.y0), float(n.right() + pageBounds.x0),
                      float(n.bottom() + pageBounds.y0));
}

// Takes the 0-based index and shows it 1-based, so index 0 reads as page 1.
QString pageFailure(int index, const QString& what, const QString& reason) {
  return QStringLiteral("Could not %1 on page %2: %3").arg(what).arg(index + 1).arg(reason);
}

// Keeps a colour or opacity component within 0 to 1: 1.2 is written as 1, -0.1 as 0.
float component(double value) { return float(std::clamp(value, 0.0, 1.0)); }

// The component count picks the colour model: 1 is grey, 3 is RGB, 4 is CMYK, converted to RGB
// here. Other counts, including 0 for no colour at all, give transparent.
QColor engineColor(int n, const float color[4]) {
  switch (n) {
    case 1: return QColor::fromRgbF(color[0], color[0], color[0]);
    case 3: return QColor::fromRgbF(color[0], color[1], color[2]);
    case 4: return QColor::fromCmykF(color[0], color[1], color[2], color[3]).toRgb();
    default: return QColor(Qt::transparent);
  }
}
}  // namespace

// The page.

Result<QList<PdfAnnotation>> PdfPage::annotations() const {
  // Declared outside the guard so that references taken before an engine error are still known
  // afterwards and can be given back.
  std::vector<pdf_annot*> kept;
  {
    PdfSession session(*handle_->core);
    if (!session.ok()) return std::unexpected(session.error());
    fz_context* ctx = session.ctx();
    pdf_page* page = handle_->pdfPage();
    const auto listed = pdfGuard(ctx, [&] {
      // The engine draws annotations first and form fields over them.
      for (pdf_annot* a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) {
        // The list lends its pointers, so a reference of our own is needed for the annotation to
        // outlive the session.
        kept.push_back(pdf_keep_annot(ctx, a));
      }
      for (pdf_annot* w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) {
        kept.push_back(pdf_keep_annot(ctx, w));
      }
    });
    if (!listed) {
      // Dropped directly because the lock is already held; going through a PdfAnnotationHandle
      // would lock the same mutex again and deadlock.
      for (pdf_annot* a : kept) pdf_drop_annot(ctx, a);
      return fail(pageFailure(handle_->index, QStringLiteral("read the annotations"), listed.error().message));
    }
  }
  // Handles are made outside the lock: one that goes drops its annotation under it.
  QList<PdfAnnotation> annotations;
  annotations.reserve(qsizetype(kept.size()));
  // Each handle takes over one of the references kept above and drops it when it goes.
  for (pdf_annot* a : kept) annotations.append(PdfAnnotation(std::make_shared<PdfAnnotationHandle>(handle_, a)));
  return annotations;
}

// Finds the topmost annotation under a point in page space. No match is a success holding an empty
// optional; an error means the annotations could not be listed.
Result<std::optional<PdfAnnotation>> PdfPage::annotationAt(QPointF point) const {
  auto all = annotations();
  if (!all) return std::unexpected(all.error());
  // annotations() lists in drawing order, so walking backwards meets what is drawn on top first,
  // form fields before other annotations. No session may be open here, as bounds() opens one for
  // each item.
  for (auto it = all->crbegin(); it != all->crend(); ++it) {
    if (it->bounds().contains(point)) return std::optional<PdfAnnotation>(*it);
  }
  return std::optional<PdfAnnotation>();
}

Result<PdfAnnotation> PdfPage::addFreeTextAnnotation(const QRectF& bounds, const QString& text) const {
  // Converted before the guard, because an engine error jumps past destructors and the bytes must
  // stay alive until the engine has read them.
  const QByteArray utf8 = text.toUtf8();
  pdf_annot* created = nullptr;
  {
    PdfSession session(*handle_->core);
    if (!session.ok()) return std::unexpected(session.error());
    fz_context* ctx = session.ctx();
    pdf_page* page = handle_->pdfPage();
    const fz_rect rect = fromPageSpace(bounds, handle_->bounds);
    const auto added = pdfGuard(ctx, [&] {
      created = pdf_create_annot(ctx, page, PDF_ANNOT_FREE_TEXT);
      pdf_set_annot_rect(ctx, created, rect);
      pdf_set_annot_contents(ctx, created, utf8.constData());
      pdf_update_annot(ctx, created);
    });
    if (!added) {
      // The failure may come after the annotation was created. It is then taken off the page
      // again, under a guard of its own since deleting can fail too, and our reference is dropped
      // while the lock is still held.
      if (created) {
        (void)pdfGuard(ctx, [&] { pdf_delete_annot(ctx, page, created); });
        pdf_drop_annot(ctx, created);
      }
      return fail(pageFailure(handle_->index, QStringLiteral("add a note"), added.error().message));
    }
    handle_->core->pageChanged(handle_->index);
  }
  // The handle takes over the reference that creating the annotation gave, so it is not kept a
  // second time.
  return PdfAnnotation(std::make_shared<PdfAnnotationHandle>(handle_, created));
}

Result<void> PdfPage::removeAnnotation(const PdfAnnotation& annotation) const {
  const PdfAnnotationHandle& a = *annotation.handle_;
  // Compares document and index rather than page handles: two handles of the same page are equally
  // good, while an annotation of another open document is refused even for the same file.
  if (a.page->core != handle_->core || a.page->index != handle_->index) {
    return fail(QStringLiteral("The annotation is not on page %1.").arg(handle_->index + 1));
  }
  PdfSession session(*handle_->core);
  if (!session.ok()) return std::unexpected(session.error());
  fz_context* ctx = session.ctx();
  // Takes the annotation off the page, but the caller's handle still holds its reference. That is
  // what lets restoreAnnotation read the removed annotation's dictionary later.
  const auto removed = pdfGuard(ctx, [&] { pdf_delete_annot(ctx, handle_->pdfPage(), a.annot); });
  if (!removed) return fail(pageFailure(handle_->index, QStringLiteral("remove a note"), removed.error().message));
  handle_->core->pageChanged(handle_->index);
  return {};
}

// Puts a removed annotation back by building a new one of the same type and copying its dictionary
// entries. The result is a different engine annotation, so it does not compare equal to `removed`,
// and callers should go on with the returned one.
Result<PdfAnnotation> PdfPage::restoreAnnotation(const PdfAnnotation& removed) const {
  const PdfAnnotationHandle& old = *removed.handle_;
  if (old.page->core != handle_->core || old.page->index != handle_->index) {
    return fail(QStringLiteral("The annotation was not on page %1.").arg(handle_->index + 1));
  }
  pdf_annot* copy = nullptr;
  {
    PdfSession session(*handle_->core);
    if (!session.ok()) return std::unexpected(session.error());
    fz_context* ctx = session.ctx();
    pdf_page* page = handle_->pdfPage();
    const auto restored = pdfGuard(ctx, [&] {
      pdf_obj* from = pdf_annot_obj(ctx, old.annot);
      // Set as soon as the annotation exists, so that the failure path below can tell whether
      // there is anything to undo.
      copy = pdf_create_annot_raw(ctx, page, pdf_annot_type(ctx, old.annot));
      pdf_obj* to = pdf_annot_obj(ctx, copy);
      const int n = pdf_dict_len(ctx, from);
      for (int i = 0; i < n; ++i) {
        pdf_obj* key = pdf_dict_get_key(ctx, from, i);
        // The page link is the new annotation's own; the pop-up left the page with the note.
        if (pdf_name_eq(ctx, key, PDF_NAME(P)) || pdf_name_eq(ctx, key, PDF_NAME(Popup))) continue;
        pdf_dict_put(ctx, to, key, pdf_dict_get_val(ctx, from, i));
      }
      // The entries went straight into the dictionary, past the engine's setters, so the
      // annotation is marked as changed by hand before it is updated.
      pdf_dirty_annot(ctx, copy);
      pdf_update_annot(ctx, copy);
    });
    if (!restored) {
      if (copy) {
        (void)pdfGuard(ctx, [&] { pdf_delete_annot(ctx, page, copy); });
        pdf_drop_annot(ctx, copy);
      }
      return fail(pageFailure(handle_->index, QStringLiteral("put a note back"), restored.error().message));
    }
    handle_->core->pageChanged(handle_->index);
  }
  return PdfAnnotation(std::make_shared<PdfAnnotationHandle>(handle_, copy));
}

// Builds the page's clickable links, leaving out those without a target or area and internal ones
// whose destination page cannot be found. External links are kept with their URI and no
// destination page.
Result<QList<PdfLink>> PdfPage::links() const {
  PdfSession session(*handle_->core);
  if (!session.ok()) return std::unexpected(session.error());
  fz_context* ctx = session.ctx();
  fz_document* document = session.document();
  fz_link* first = nullptr;
  const auto loaded = pdfGuard(ctx, [&] { first = fz_load_links(ctx, handle_->page); });
  // Nothing needs freeing here: `first` is still null when loading failed.
  if (!loaded) return fail(pageFailure(handle_->index, QStringLiteral("read the links"), loaded.error().message));

  QList<PdfLink> links;
  for (fz_link* link = first; link; link = link->next) {
    if (!link->uri || fz_is_empty_rect(link->rect)) continue;
    PdfLink read;
    read.bounds = rectInPageSpace(link->rect, handle_->bounds);
    read.uri = QString::fromUtf8(link->uri);
    if (!fz_is_external_link(ctx, link->uri)) {
      int target = -1;
      // NaN stands for a coordinate the link does not name, which 0 could not do, being a real
      // position.
      float x = NAN;
      float y = NAN;
      fz_rect targetBounds{};
      const char* uri = link->uri;
      const auto resolved = pdfGuard(ctx, [&] {
        const fz_location location = fz_resolve_link(ctx, document, uri, &x, &y);
        target = location.page < 0 ? -1 : fz_page_number_from_location(ctx, document, location);
        // Checked before the page object is looked up, so the lookup only sees indexes within the
        // document.
        if (target >= 0 && target < handle_->core->pageCount) {
          // The destination page's bounds, without loading the page.
          fz_rect mediabox{};
          fz_matrix ctm{};
          pdf_page_obj_transform(ctx, pdf_lookup_page_obj(ctx, session.doc(), target), &mediabox, &ctm);
          // The transformed box gives the corner that destination coordinates are measured from
          // below, as handle_->bounds does for this page.
          targetBounds = fz_transform_rect(mediabox, ctm);
        }
      });
      // A destination that cannot be read leads nowhere: the link is left out.
      if (!resolved || target < 0 || target >= handle_->core->pageCount) continue;
      read.destinationPage = target;
      // One named coordinate is enough for a point; the missing one becomes 0. With x unnamed, y
      // 320 and the target page starting at y 20, the point is (0, 300).
      if (!std::isnan(x) || !std::isnan(y)) {
        read.destinationPoint =
            QPointF(std::isnan(x) ? 0.0 : x - targetBounds.x0, std::isnan(y) ? 0.0 : y - targetBounds.y0);
      }
    }
    links.append(read);
  }
  // Frees the whole chain at once, which is why the loop can skip a link without releasing it. The
  // strings were copied into `links` before this.
  fz_drop_link(ctx, first);
  return links;
}

// The annotation.

std::optional<QString> PdfAnnotation::type() const {
  PdfSession session(*handle_->page->core);
  if (!session.ok()) return std::nullopt;
  fz_context* ctx = session.ctx();
  const char* name = nullptr;
  (void)pdfGuard(ctx, [&] {
    pdf_obj* subtype = pdf_dict_get(ctx, pdf_annot_obj(ctx, handle_->annot), PDF_NAME(Subtype));
    if (pdf_is_name(ctx, subtype)) name = pdf_to_name(ctx, subtype);
  });
  // A stopped engine, an engine error, a subtype that is not a name and an empty name all come
  // back as no type.
  if (!name || !*name) return std::nullopt;
  return QString::fromUtf8(name);
}

// Gives a null rectangle when the bounds are empty or cannot be read, and such a rectangle
// contains no point, so annotationAt passes over it.
QRectF PdfAnnotation::bounds() const {
  PdfSession session(*handle_->page->core);
  if (!session.ok()) return {};
  fz_context* ctx = session.ctx();
  fz_rect rect = fz_empty_rect;
  (void)pdfGuard(ctx, [&] { rect = pdf_bound_annot(ctx, handle_->annot); });
  if (fz_is_empty_rect(rect)) return {};
  return rectInPageSpace(rect, handle_->page->bounds);
}

QString PdfAnnotation::contents() const {
  PdfSession session(*handle_->page->core);
  if (!session.ok()) return {};
  fz_context* ctx = session.ctx();
  const char* text = nullptr;
  (void)pdfGuard(ctx,
                 [&] { text = pdf_dict_get_text_string(ctx, pdf_annot_obj(ctx, handle_->annot), PDF_NAME(Contents)); });
  // The text belongs to the engine, so it is copied while the session still holds the lock.
  // Missing contents and a failed read both give an empty string.
  return QString::fromUtf8(text ? text : "");
}

// Takes no lock, so the editing methods below can call it while they hold a session.
int PdfAnnotation::pageIndex() const { return handle_->page->index; }

PdfPage PdfAnnotation::page() const { return PdfPage(handle_->page); }

// Shares the core that the page handle already holds, so it compares equal to the document the
// annotation came from and opens nothing.
PdfDocument PdfAnnotation::document() const { return PdfDocument(handle_->page->core); }

// Reads the whole look under one guard into plain variables, and makes the Qt values only after
// it, so an engine error never leaves a half-filled style.
Result<PdfAnnotationStyle> PdfAnnotation::style() const {
  PdfSession session(*handle_->page->core);
  if (!session.ok()) return std::unexpected(session.error());
  fz_context* ctx = session.ctx();
  pdf_annot* annot = handle_->annot;
  const char* font = nullptr;
  float size = 0;
  int fontComponents = 0;
  float fontColor[4] = {};
  int fillComponents = 0;
  float fillColor[4] = {};
  float opacity = 1;
  int quadding = 0;
  float border = 0;
  const auto read = pdfGuard(ctx, [&] {
    pdf_annot_default_appearance(ctx, annot, &font, &size, &fontComponents, fontColor);
    pdf_annot_color(ctx, annot, &fillComponents, fillColor);
    opacity = pdf_annot_opacity(ctx, annot);
    quadding = pdf_annot_quadding(ctx, annot);
    border = pdf_annot_border(ctx, annot);
  });
  if (!read) return fail(QStringLiteral("Could not read the look of a note: %1").arg(read.error().message));
  PdfAnnotationStyle style;
  style.fontName = QString::fromUtf8(font ? font : "");
  style.fontSize = size;
  style.fontColor = engineColor(fontComponents, fontColor);
  style.fillColor = engineColor(fillComponents, fillColor);
  style.opacity = opacity;
  // Quadding is the PDF code for alignment: 1 is centred, 2 is right, and 0 or an unknown value
  // counts as left.
  style.alignment = quadding == 1   ? PdfAnnotationStyle::Alignment::centre
                    : quadding == 2 ? PdfAnnotationStyle::Alignment::right
                                    : PdfAnnotationStyle::Alignment::left;
  style.borderWidth = border;
  return style;
}

Result<void> PdfAnnotation::setContents(const QString& text) const {
  const QByteArray utf8 = text.toUtf8();
  PdfSession session(*handle_->page->core);
  if (!session.ok()) return std::unexpected(session.error());
  fz_context* ctx = session.ctx();
  const auto set = pdfGuard(ctx, [&] {
    pdf_set_annot_contents(ctx, handle_->annot, utf8.constData());
    pdf_update_annot(ctx, handle_->annot);
  });
  if (!set) return fail(pageFailure(pageIndex(), QStringLiteral("change a note"), set.error().message));
  handle_->page->core->pageChanged(pageIndex());
  return {};
}

Result<void> PdfAnnotation::setBounds(const QRectF& bounds) const {
  PdfSession session(*handle_->page->core);
  if (!session.ok()) return std::unexpected(session.error());
  fz_context* ctx = session.ctx();
  // Shifted by the annotation's own page, whose bounds need not start at zero.
  const fz_rect rect = fromPageSpace(bounds, handle_->page->bounds);
  const auto set = pdfGuard(ctx, [&] {
    pdf_set_annot_rect(ctx, handle_->annot, rect);
    pdf_update_annot(ctx, handle_->annot);
  });
  if (!set) return fail(pageFailure(pageIndex(), QStringLiteral("move a note"), set.error().message));
  handle_->page->core->pageChanged(pageIndex());
  return {};
}

Result<void> PdfAnnotation::applyStyle(const PdfAnnotationStyle& style) const {
  const QByteArray font = style.fontName.toUtf8();
  const QColor text = style.fontColor.toRgb();
  const QColor fill = style.fillColor.toRgb();
  // Both colours are converted to RGB first, so the engine is always given three components,
  // whatever model the QColor used.
  const float fontColor[3] = {component(text.redF()), component(text.greenF()), component(text.blueF())};
  const float fillColor[3] = {component(fill.redF()), component(fill.greenF()), component(fill.blueF())};
  const float opacity = component(style.opacity);
  // The reverse of the mapping in style().
  const int quadding = style.alignment == PdfAnnotationStyle::Alignment::centre  ? 1
                       : style.alignment == PdfAnnotationStyle::Alignment::right ? 2
                                                                                 : 0;
  const float size = float(style.fontSize);
  // A negative width is written as 0.
  const float border = float(std::max(0.0, style.borderWidth));
  PdfSession session(*handle_->page->core);
  if (!session.ok()) return std::unexpected(session.error());
  fz_context* ctx = session.ctx();
  pdf_annot* annot = handle_->annot;
  const auto set = pdfGuard(ctx, [&] {
    pdf_set_annot_default_appearance(ctx, annot, font.constData(), size, 3, fontColor);
    pdf_set_annot_color(ctx, annot, 3, fillColor);
    pdf_set_annot_opacity(ctx, annot, opacity);
    pdf_set_annot_quadding(ctx, annot, quadding);
    pdf_set_annot_border(ctx, annot, border);
    // The setters only change properties; this one update then rebuilds the appearance for all of
    // them together.
    pdf_update_annot(ctx, annot);
  });
  if (!set) return fail(pageFailure(pageIndex(), QStringLiteral("style a note"), set.error().message));
  handle_->page->core->pageChanged(pageIndex());
  return {};
}

// Makes a reference that keeps neither the document nor the page open. It remembers the page index
// and the annotation's identity in the file, by which lock() finds it again through fresh handles.
PdfAnnotation::Weak PdfAnnotation::weak() const {
  Weak weak;
  weak.core_ = handle_->page->core;
  weak.pageIndex_ = pageIndex();
  PdfSession session(*handle_->page->core);
  if (!session.ok()) return weak;
  fz_context* ctx = session.ctx();
  pdf_obj* obj = pdf_annot_obj(ctx, handle_->annot);
  // An annotation written inline in the page's list has no object number and gives 0; for it the
  // address of its object serves instead.
  weak.objectNumber_ = pdf_to_num(ctx, obj);
  weak.inlineObject_ = obj;
  return weak;
}

// Finds the annotation again by listing its page anew. Gives nothing when the document is closed,
// the page or its annotations cannot be read, or the annotation is no longer listed.
std::optional<PdfAnnotation> PdfAnnotation::Weak::lock() const {
  std::shared_ptr<PdfDocumentCore> core = core_.lock();
  if (!core) return std::nullopt;
  const PdfDocument document(std::move(core));
  const auto page = document.page(pageIndex_);
  if (!page) return std::nullopt;
  auto annotations = page->annotations();
  if (!annotations) return std::nullopt;
  for (const PdfAnnotation& annotation : *annotations) {
    // Opened inside the loop, after page() and annotations() have released the lock, and closed
    // before the list of handles is destroyed, since those may take the lock themselves.
    PdfSession session(*annotation.handle_->page->core);
    if (!session.ok()) return std::nullopt;
    pdf_obj* obj = pdf_annot_obj(session.ctx(), annotation.handle_->annot);
    const int number = pdf_to_num(session.ctx(), obj);
    // With object number 42, whichever listed annotation has number 42 matches. With 0, only the
    // same object in memory does; the stored address is compared and never read through.
    if (objectNumber_ > 0 ? number == objectNumber_ : obj == inlineObject_) return annotation;
  }
  return std::nullopt;
}

// Compares the engine's annotation rather than the handle, as each call of annotations() makes new
// handles for the same annotation.
bool PdfAnnotation::operator==(const PdfAnnotation& other) const {
  return handle_->page->core == other.handle_->page->core && handle_->annot == other.handle_->annot;
}
