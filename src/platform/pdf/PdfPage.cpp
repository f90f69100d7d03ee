#include "platform/pdf/PdfPage.h"

#include "base/FreedMemory.h"
#include "platform/pdf/PdfDocumentCore.h"
#include "platform/pdf/PdfRenderCookie.h"
#include "platform/pdf/PdfWorkBudget.h"

#include <QChar>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace {
// The engine's "bgr with alpha" is the byte order of Qt's ARGB32 on little-endian machines.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr QImage::Format renderFormat = QImage::Format_ARGB32_Premultiplied;
fz_colorspace* renderColorspace(fz_context* ctx) { return fz_device_bgr(ctx); }
#else
constexpr QImage::Format renderFormat = QImage::Format_RGBA8888_Premultiplied;
fz_colorspace* renderColorspace(fz_context* ctx) { return fz_device_rgb(ctx); }
#endif

QRectF toRect(const fz_rect& r) { return QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0); }

// Page space starts at the visible page's top-left corner.
fz_matrix pageSpaceMatrix(const fz_rect& bounds) { return fz_translate(-bounds.x0, -bounds.y0); }

bool isBlank(const fz_stext_line* line) {
  for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
    if (!QChar::isSpace(char32_t(ch->c))) return false;
  }
  return true;
}

// Control characters become spaces and invalid code points U+FFFD, one for one, so that
// every character keeps exactly one place in the text.
char32_t cleanCodePoint(int c) {
  if (c >= 0 && c < 0x20) return U' ';
  if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return U'\uFFFD';
  return char32_t(c);
}

void appendCodePoint(QString& text, char32_t c) {
  if (c < 0x10000) {
    text.append(QChar(char16_t(c)));
  } else {
    text.append(QChar(QChar::highSurrogate(c)));
    text.append(QChar(QChar::lowSurrogate(c)));
  }
}

// The UTF-16 length collectText gives, so that the text is allocated once and at its size:
// page texts are kept for as long as the document is open.
qsizetype textLength(const fz_stext_page* page) {
  qsizetype length = 0;
  for (const fz_stext_block* block = page->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    qsizetype separator = length > 0 ? 2 : 0;
    for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      if (!line->first_char || isBlank(line)) continue;
      length += separator;
      separator = 1;
      for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next)
        length += cleanCodePoint(ch->c) > 0xFFFF ? 2 : 1;
    }
  }
  return length;
}

// Lines joined by "\n", blocks by "\n\n"; lines of nothing but white space are left out.
template <bool withCharacters>
void collectText(const fz_stext_page* page, PdfPageText& out) {
  out.text.reserve(textLength(page));
  int blockIndex = 0;
  for (const fz_stext_block* block = page->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    bool blockStarted = false;
    for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      if (!line->first_char || isBlank(line)) continue;
      if (!blockStarted) {
        if (!out.text.isEmpty()) out.text.append(QStringLiteral("\n\n"));
        blockStarted = true;
      } else {
        out.text.append(QChar(u'\n'));
      }
      const int lineIndex = int(out.lines.size());
      if constexpr (withCharacters) {
        out.lines.append(PdfTextLine{int(out.chars.size()), 0, blockIndex, toRect(line->bbox)});
      }
      for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
        const char32_t c = cleanCodePoint(ch->c);
        if constexpr (withCharacters) {
          out.chars.append(PdfTextChar{c, int(out.text.size()), lineIndex, toRect(fz_rect_from_quad(ch->quad))});
        }
        appendCodePoint(out.text, c);
      }
      if constexpr (withCharacters) out.lines.back().charCount = int(out.chars.size()) - out.lines.back().firstChar;
    }
    if (blockStarted) ++blockIndex;
  }
}

// Runs the page's own content (annotations and form fields are not part of its text)
// through a structured-text device into `text`, which the caller drops. The engine's reason for
// failing, or empty.
QString runStructuredText(fz_context* ctx, fz_page* page, fz_rect bounds, int flags, fz_cookie* cookie,
                          fz_stext_page*& text) {
  fz_device* device = nullptr;
  QString reason;
  fz_var(device);
  fz_try(ctx) {
    fz_stext_options options{};
    options.flags = flags;
    text = fz_new_stext_page(ctx, fz_make_rect(0, 0, bounds.x1 - bounds.x0, bounds.y1 - bounds.y0));
    device = fz_new_stext_device(ctx, text, &options);
    fz_run_page_contents(ctx, page, device, pageSpaceMatrix(bounds), cookie);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) { fz_drop_device(ctx, device); }
  fz_catch(ctx) { reason = QString::fromUtf8(fz_caught_message(ctx)); }
  return reason;
}

// The same run, straight from the page's object in `doc`. Loading the page would also load its
// annotations and links, and resolving every link's destination reads much of a long
// manual's objects (every extraction worker again), which its text does not need.
QString runStructuredTextOfPageObject(fz_context* ctx, pdf_document* doc, int index, int flags, fz_cookie* cookie,
                                      fz_stext_page*& text) {
  fz_device* device = nullptr;
  pdf_processor* processor = nullptr;
  QString reason;
  fz_var(device);
  fz_var(processor);
  fz_try(ctx) {
    pdf_obj* pageObject = pdf_lookup_page_obj(ctx, doc, index);
    fz_rect mediabox;
    fz_matrix pageCtm;
    pdf_page_obj_transform(ctx, pageObject, &mediabox, &pageCtm);
    // As the engine bounds a loaded page.
    const fz_rect bounds = fz_transform_rect(mediabox, pageCtm);
    fz_stext_options options{};
    options.flags = flags;
    text = fz_new_stext_page(ctx, fz_make_rect(0, 0, bounds.x1 - bounds.x0, bounds.y1 - bounds.y0));
    device = fz_new_stext_device(ctx, text, &options);
    processor = pdf_new_run_processor(ctx, device, fz_concat(pageCtm, pageSpaceMatrix(bounds)), "View", nullptr,
                                      nullptr, nullptr);
    pdf_process_contents(ctx, processor, doc, pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(Resources)),
                         pdf_dict_get(ctx, pageObject, PDF_NAME(Contents)), cookie);
    pdf_close_processor(ctx, processor);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, processor);
    fz_drop_device(ctx, device);
  }
  fz_catch(ctx) { reason = QString::fromUtf8(fz_caught_message(ctx)); }
  return reason;
}

// The error a run over page `index` ended with, as reading (or drawing) it says.
Error contentRunError(const PdfContentRun& run, int index, bool drawing, const QString& failing) {
  switch (run.ended) {
    case PdfContentRun::Ended::heavy: return PdfDocumentCore::heavyPageError(index, drawing);
    case PdfContentRun::Ended::slow: return PdfDocumentCore::slowPageError(index);
    case PdfContentRun::Ended::cancelled: return Error{QStringLiteral("Drawing page %1 was cancelled.").arg(index + 1)};
    case PdfContentRun::Ended::done:
    case PdfContentRun::Ended::failed: break;
  }
  if (run.error) return *run.error;
  return Error{failing.arg(index + 1).arg(run.reason)};
}

// The structured text of page `index`: through its loaded page when `handle` is given (the
// document's own), else, and always on the aside document, from its page object. The run's
// context comes back with it, which drops it.
Result<std::pair<fz_context*, fz_stext_page*>> pageStructuredText(PdfDocumentCore& core, int index,
                                                                  const PdfPageHandle* handle, int flags) {
  fz_context* used = nullptr;
  fz_stext_page* text = nullptr;
  const PdfContentRun run =
      runPageContent(core, index, nullptr, [&](fz_context* ctx, pdf_document* doc, bool aside, fz_cookie* cookie) {
        used = ctx;
        fz_drop_stext_page(ctx, std::exchange(text, nullptr));
        if (handle && !aside) return runStructuredText(ctx, handle->page, handle->bounds, flags, cookie, text);
        return runStructuredTextOfPageObject(ctx, doc, index, flags, cookie, text);
      });
  // What the engine read after its memory went wrong may be wrong too.
  const bool stopped = core.engineStopped();
  if (run.ended != PdfContentRun::Ended::done || stopped) {
    if (used) fz_drop_stext_page(used, text);
    if (stopped && !run.error) return std::unexpected(core.engineStoppedError(true));
    return std::unexpected(
        contentRunError(run, index, false, QStringLiteral("Could not read the text of page %1: %2")));
  }
  return std::pair{used, text};
}

template <bool withCharacters>
Result<PdfPageText> extractPageText(const std::shared_ptr<PdfPageHandle>& handle) {
  auto text = pageStructuredText(*handle->core, handle->index, handle.get(), FZ_STEXT_MEDIABOX_CLIP);
  if (!text) return std::unexpected(text.error());
  PdfPageText result;
  collectText<withCharacters>(text->second, result);
  fz_drop_stext_page(text->first, text->second);
  return result;
}
}  // namespace

Result<QString> readPageText(PdfDocumentCore& core, int index) {
  auto text = pageStructuredText(core, index, nullptr, FZ_STEXT_MEDIABOX_CLIP);
  if (!text) return std::unexpected(text.error());
  PdfPageText result;
  collectText<false>(text->second, result);
  fz_drop_stext_page(text->first, text->second);
  return std::move(result.text);
}

int PdfPage::index() const { return handle_->index; }

QSizeF PdfPage::size() const {
  const fz_rect& b = handle_->bounds;
  return QSizeF(b.x1 - b.x0, b.y1 - b.y0);
}

Result<QString> PdfPage::text() const {
  auto text = extractPageText<false>(handle_);
  if (!text) return std::unexpected(text.error());
  return std::move(text->text);
}

Result<PdfPageText> PdfPage::textWithCharacters() const { return extractPageText<true>(handle_); }

Result<QList<QRectF>> PdfPage::imageBoxes() const {
  auto text = pageStructuredText(*handle_->core, handle_->index, handle_.get(), FZ_STEXT_PRESERVE_IMAGES);
  if (!text) return std::unexpected(text.error());
  const QRectF pageArea(QPointF(0, 0), size());
  QList<QRectF> boxes;
  for (const fz_stext_block* block = text->second->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_IMAGE) continue;
    const QRectF box = toRect(block->bbox).intersected(pageArea);
    if (!box.isEmpty()) boxes.append(box);
  }
  fz_drop_stext_page(text->first, text->second);
  return boxes;
}

namespace {
// A page's recorded drawing, kept for the caller with this thread's context: its content (with
// its annotations and form fields, unless the content was recorded aside) and, for a page
// recorded aside, those annotations and form fields to draw over it. Drawing either needs no
// document and runs in parallel with other threads.
struct RecordedDrawing {
  fz_context* ctx = nullptr;
  fz_display_list* list = nullptr;
  fz_display_list* overlay = nullptr;
  // A slow page's: every band of a render would take as long as it took to record, and helpers
  // drawing them would keep the workers from every other page.
  bool slow = false;

  void drop() const {
    fz_drop_display_list(ctx, list);
    fz_drop_display_list(ctx, overlay);
  }
};

enum PagePart { pageContent = 1, pageAnnotations = 2 };

// Parts of `page` recorded into a new `list` (which the caller drops, also after a failure).
// The engine's reason for failing, or empty.
QString recordPage(fz_context* ctx, fz_page* page, fz_rect bounds, int parts, fz_cookie* cookie,
                   fz_display_list*& list) {
  fz_device* device = nullptr;
  QString reason;
  fz_var(device);
  fz_try(ctx) {
    list = fz_new_display_list(ctx, bounds);
    device = fz_new_list_device(ctx, list);
    if (parts & pageContent) fz_run_page_contents(ctx, page, device, fz_identity, cookie);
    if (parts & pageAnnotations) {
      fz_run_page_annots(ctx, page, device, fz_identity, cookie);
      fz_run_page_widgets(ctx, page, device, fz_identity, cookie);
    }
    fz_close_device(ctx, device);
  }
  fz_always(ctx) { fz_drop_device(ctx, device); }
  fz_catch(ctx) { reason = QString::fromUtf8(fz_caught_message(ctx)); }
  return reason;
}

// The content of page `index` of the aside document, recorded into a new `list`.
QString recordAsideContent(fz_context* ctx, pdf_document* doc, int index, fz_rect bounds, fz_cookie* cookie,
                           fz_display_list*& list) {
  fz_page* page = nullptr;
  QString reason;
  fz_var(page);
  fz_try(ctx) { page = fz_load_page(ctx, &doc->super, index); }
  fz_catch(ctx) { reason = QString::fromUtf8(fz_caught_message(ctx)); }
  if (reason.isEmpty()) reason = recordPage(ctx, page, bounds, pageContent, cookie, list);
  fz_drop_page(ctx, page);
  return reason;
}

// The page's drawing, recorded once (again after its annotations changed) within the budgets of
// runPageContent, by one thread while the others that want it wait; a page recorded aside has
// them come back busy instead, free to draw something else. Without `mayGoAside`, a page that
// needs more than a turn is not recorded at all.
Result<RecordedDrawing> recordedDrawing(PdfPageHandle& handle, const PdfRenderCookie* cookie, bool mayGoAside) {
  PdfDocumentCore& core = *handle.core;
  if (core.isHeavy(handle.index)) return std::unexpected(PdfDocumentCore::heavyPageError(handle.index, true));
  fz_context* ctx = nullptr;
  quint64 revision = 0;
  {
    PdfSession session(core);
    if (!session.ok()) return std::unexpected(session.error());
    ctx = session.ctx();
    revision = core.pageRevision(handle.index);
  }
  using Recording = PdfPageHandle::Recording;
  std::unique_lock lock(handle.drawingMutex);
  for (;;) {
    if (handle.displayList && handle.displayListRevision == revision) {
      return RecordedDrawing{ctx, fz_keep_display_list(ctx, handle.displayList),
                             handle.overlayList ? fz_keep_display_list(ctx, handle.overlayList) : nullptr,
                             handle.recordedAside};
    }
    if (handle.recording == Recording::none) break;
    if (handle.recording == Recording::aside) return std::unexpected(PdfDocumentCore::pageBusyError(handle.index));
    // Under the document lock, for a turn at most.
    handle.drawingChanged.wait(lock);
  }
  handle.recording = Recording::here;
  lock.unlock();

  RecordedDrawing recorded{ctx, nullptr, nullptr, false};
  bool aside = false;
  PdfContentRun run = runPageContent(
      core, handle.index, cookie,
      [&](fz_context* runCtx, pdf_document* doc, bool onAside, fz_cookie* engine) {
        // What a turn that ran out left is recorded again aside.
        fz_drop_display_list(runCtx, std::exchange(recorded.list, nullptr));
        if (!onAside) {
          return recordPage(runCtx, handle.page, handle.bounds, pageContent | pageAnnotations, engine, recorded.list);
        }
        aside = true;
        return recordAsideContent(runCtx, doc, handle.index, handle.bounds, engine, recorded.list);
      },
      mayGoAside,
      [&handle] {
        // The others that want it go and draw something else meanwhile, also while this thread
        // waits for the aside document.
        {
          const std::lock_guard marking(handle.drawingMutex);
          handle.recording = Recording::aside;
        }
        handle.drawingChanged.notify_all();
      });
  if (run.ended == PdfContentRun::Ended::done && aside) {
    // The annotations and form fields are this document's own, edits included.
    PdfSession session(core);
    if (!session.ok()) {
      run = {PdfContentRun::Ended::failed, {}, session.error()};
    } else {
      PdfWorkBudget budget(PdfWorkBudget::Share::turn);
      QString reason = runWithinBudget(budget, cookie, [&](fz_cookie* engine) {
        return recordPage(ctx, handle.page, handle.bounds, pageAnnotations, engine, recorded.overlay);
      });
      if (budget.exceeded()) {
        core.markHeavy(handle.index);
        run = {PdfContentRun::Ended::heavy, {}, {}};
      } else if (cookie && cookie->isCancelled()) {
        run = {PdfContentRun::Ended::cancelled, {}, {}};
      } else if (!reason.isEmpty()) {
        run = {PdfContentRun::Ended::failed, std::move(reason), {}};
      }
    }
  }

  const bool made = run.ended == PdfContentRun::Ended::done;
  lock.lock();
  handle.recording = Recording::none;
  if (made) {
    fz_drop_display_list(ctx, handle.displayList);
    fz_drop_display_list(ctx, handle.overlayList);
    handle.displayList = recorded.list;
    handle.overlayList = recorded.overlay;
    handle.displayListRevision = revision;
    handle.recordedAside = aside;
  }
  lock.unlock();
  handle.drawingChanged.notify_all();
  if (!made) {
    recorded.drop();
    return std::unexpected(contentRunError(run, handle.index, true, QStringLiteral("Could not draw page %1: %2")));
  }
  fz_keep_display_list(ctx, recorded.list);
  if (recorded.overlay) fz_keep_display_list(ctx, recorded.overlay);
  recorded.slow = aside;
  return recorded;
}

// A device that draws nothing: it only has the engine decode every image it is given, at the
// size the transform asks for, into the engine's store.
struct ImageDecodingDevice {
  fz_device super;

  // Beyond this, an image decoded ahead would crowd the store (and the memory) for one page; the
  // drawing decodes it at its own size instead.
  static constexpr double mostDecodedBytes = PdfContext::viewingStoreBytes / 4.0;

  static void decode(fz_context* ctx, fz_image* image, fz_matrix ctm) {
    // The size the engine decodes it at: halved while it stays larger than drawn.
    const double drawnWidth = std::min<double>(std::hypot(ctm.a, ctm.b), image->w);
    const double drawnHeight = std::min<double>(std::hypot(ctm.c, ctm.d), image->h);
    int halvings = 0;
    while (halvings < 6 && (image->w >> (halvings + 1)) >= drawnWidth + 2 &&
           (image->h >> (halvings + 1)) >= drawnHeight + 2) {
      ++halvings;
    }
    const double bytes = double(image->w >> halvings) * double(image->h >> halvings) * (image->n + 1);
    if (bytes > mostDecodedBytes) return;
    fz_drop_pixmap(ctx, fz_get_pixmap_from_image(ctx, image, nullptr, &ctm, nullptr, nullptr));
  }
  static void fillImage(fz_context* ctx, fz_device*, fz_image* image, fz_matrix ctm, float, fz_color_params) {
    decode(ctx, image, ctm);
  }
  static void fillImageMask(fz_context* ctx, fz_device*, fz_image* image, fz_matrix ctm, fz_colorspace*, const float*,
                            float, fz_color_params) {
    decode(ctx, image, ctm);
  }
  static void clipImageMask(fz_context* ctx, fz_device*, fz_image* image, fz_matrix ctm, fz_rect) {
    decode(ctx, image, ctm);
  }
};
}  // namespace

Result<void> PdfPage::decodeImages(qreal scale) const {
  if (!std::isfinite(scale) || scale <= 0) return fail(QStringLiteral("A page cannot be drawn at that scale."));
  // Ahead of the drawing, so for a turn at most: a slow page is decoded when it is drawn.
  const auto recorded = recordedDrawing(*handle_, nullptr, false);
  if (!recorded) return std::unexpected(recorded.error());
  fz_context* ctx = recorded->ctx;
  const fz_matrix ctm = fz_concat(pageSpaceMatrix(handle_->bounds), fz_scale(float(scale), float(scale)));
  PdfWorkBudget budget(PdfWorkBudget::Share::whole);
  const QString reason = runWithinBudget(budget, nullptr, [&](fz_cookie* engine) {
    fz_device* device = nullptr;
    QString failure;
    fz_var(device);
    fz_try(ctx) {
      auto* images = fz_new_derived_device(ctx, ImageDecodingDevice);
      images->super.fill_image = ImageDecodingDevice::fillImage;
      images->super.fill_image_mask = ImageDecodingDevice::fillImageMask;
      images->super.clip_image_mask = ImageDecodingDevice::clipImageMask;
      device = &images->super;
      fz_run_display_list(ctx, recorded->list, device, ctm, fz_infinite_rect, engine);
      if (recorded->overlay) fz_run_display_list(ctx, recorded->overlay, device, ctm, fz_infinite_rect, engine);
      fz_close_device(ctx, device);
    }
    fz_always(ctx) { fz_drop_device(ctx, device); }
    fz_catch(ctx) { failure = QString::fromUtf8(fz_caught_message(ctx)); }
    return failure;
  });
  recorded->drop();
  if (budget.exceeded())
    return fail(QStringLiteral("The images of page %1 are too large to read ahead.").arg(index() + 1));
  if (!reason.isEmpty()) {
    return fail(QStringLiteral("Could not read the images of page %1: %2").arg(handle_->index + 1).arg(reason));
  }
  return {};
}

Result<QImage> PdfPage::render(qreal scale) const { return render(scale, QRectF(QPointF(0, 0), size())); }

namespace {
// Draws rows of a render into their part of its image and finishes them: `samples` is the first
// of `rows` rows of `stride` bytes, `ctm` already places that first row at the top; `overlay`,
// when there is one, goes over `list`. The error, if any.
QString drawRows(fz_context* ctx, fz_display_list* list, fz_display_list* overlay, uchar* samples, int width, int rows,
                 int stride, fz_matrix ctm, fz_cookie* engineCookie, const std::function<void(QImage&)>& finish) {
  // Fresh memory, mapped at once rather than a fault at a time as the paper is laid.
  mapForWriting(samples, std::size_t(rows) * std::size_t(stride));
  fz_pixmap* pixmap = nullptr;
  fz_device* device = nullptr;
  QString reason;
  fz_var(pixmap);
  fz_var(device);
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_data(ctx, renderColorspace(ctx), width, rows, nullptr, 1, stride, samples);
    fz_clear_pixmap_with_value(ctx, pixmap, 255);
    device = fz_new_draw_device(ctx, fz_identity, pixmap);
    const fz_rect area = fz_make_rect(0, 0, float(width), float(rows));
    fz_run_display_list(ctx, list, device, ctm, area, engineCookie);
    if (overlay) fz_run_display_list(ctx, overlay, device, ctm, area, engineCookie);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
  }
  fz_catch(ctx) { reason = QString::fromUtf8(fz_caught_message(ctx)); }
  if (reason.isEmpty() && finish) {
    // The rows as an image of their own over the same memory, finished in place where the
    // finishing can; what it gives back otherwise is written over them.
    QImage part(samples, width, rows, stride, renderFormat);
    finish(part);
    if (part.constBits() != samples) {
      const QImage finished = part.convertToFormat(renderFormat);
      const auto length = std::size_t(std::min<qsizetype>(stride, finished.bytesPerLine()));
      for (int y = 0; y < std::min(rows, finished.height()); ++y) {
        std::memcpy(samples + qsizetype(y) * stride, finished.constScanLine(y), length);
      }
    }
  }
  return reason;
}

// A large render's rows, in bands that the thread asking for it and the helpers' threads take
// one at a time until none is left: a helper that starts late finds nothing to do, so the
// render never waits for a thread that is not free.
struct BandedDrawing {
  // Below this a render is drawn by one thread: sharing it out costs more than it saves.
  static constexpr qint64 fewestPixels = 512 * 512;
  static constexpr int fewestRows = 64;
  // Two bands for each thread: a page's drawing is seldom even (a picture, a dense paragraph),
  // and a thread slowed by a busy core leaves its second to the others. Not more: every band
  // that crosses a picture scales it again.
  static constexpr int bandsPerThread = 2;
  static constexpr int mostBands = 16;

  std::shared_ptr<PdfPageHandle> handle;
  // Kept by the asking thread until every band is drawn.
  fz_display_list* list = nullptr;
  fz_display_list* overlay = nullptr;
  uchar* samples = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int bands = 0;
  fz_matrix ctm{};
  const PdfRenderCookie* cookie = nullptr;
  // Every thread's drawing counts against the render's one budget.
  std::shared_ptr<PdfWorkBudget> budget;
  std::function<void(QImage&)> finish;

  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable allDrawn;
  int drawn = 0;    // guarded by mutex
  QString failure;  // the first band's error; guarded by mutex

  // Draws bands on the calling thread until none is left. Each band reads a cookie of its own,
  // which the render's cookie and the budget cancel. The render's cookie is touched only while a
  // band is taken and not yet counted: a helper that comes late finds the render gone.
  void drawSome(fz_context* ctx) {
    for (int band = next.fetch_add(1); band < bands; band = next.fetch_add(1)) {
      const int top = int(qint64(height) * band / bands);
      const int bottom = int(qint64(height) * (band + 1) / bands);
      QString reason;
      if ((!cookie || !cookie->isCancelled()) && !budget->exceeded()) {
        reason = runWithinBudget(*budget, cookie, [&](fz_cookie* engine) {
          return drawRows(ctx, list, overlay, samples + qsizetype(top) * stride, width, bottom - top, stride,
                          fz_concat(ctm, fz_translate(0, float(-top))), engine, finish);
        });
      }
      const std::lock_guard lock(mutex);
      if (!reason.isEmpty() && failure.isEmpty()) failure = reason;
      if (++drawn == bands) allDrawn.notify_all();
    }
  }

  void help() {
    if (next.load() >= bands) return;
    fz_context* ctx = nullptr;
    {
      // This thread's own context; the drawing itself needs no lock.
      PdfSession session(*handle->core);
      if (!session.ok()) return;
      ctx = session.ctx();
    }
    drawSome(ctx);
  }

  void waitForAll() {
    std::unique_lock lock(mutex);
    allDrawn.wait(lock, [this] { return drawn == bands; });
  }
};
}  // namespace

Result<QImage> PdfPage::render(qreal scale, const QRectF& region, const PdfRenderCookie* cookie,
                               const PdfRenderSharing* sharing) const {
  if (!std::isfinite(scale) || scale <= 0) return fail(QStringLiteral("A page cannot be drawn at that scale."));
  const QRectF area = region.normalized().intersected(QRectF(QPointF(0, 0), size()));
  if (area.isEmpty()) return fail(QStringLiteral("The region to draw lies outside the page."));
  const fz_irect pixels = fz_round_rect(fz_make_rect(float(area.left() * scale), float(area.top() * scale),
                                                     float(area.right() * scale), float(area.bottom() * scale)));
  const int width = pixels.x1 - pixels.x0;
  const int height = pixels.y1 - pixels.y0;
  if (width <= 0 || height <= 0) return fail(QStringLiteral("The region to draw is smaller than a pixel."));
  if (qint64(width) * height > maxRenderPixels) {
    return fail(QStringLiteral("The page is too large to draw at that scale."));
  }

  const auto cancelled = [&] { return fail(QStringLiteral("Drawing page %1 was cancelled.").arg(handle_->index + 1)); };
  if (cookie && cookie->isCancelled()) return cancelled();

  const auto recorded = recordedDrawing(*handle_, cookie, true);
  if (!recorded) return std::unexpected(recorded.error());
  fz_context* ctx = recorded->ctx;

  QImage image(width, height, renderFormat);
  if (image.isNull()) {
    recorded->drop();
    return fail(QStringLiteral("Not enough memory to draw page %1.").arg(handle_->index + 1));
  }
  const fz_matrix ctm = fz_concat(fz_concat(pageSpaceMatrix(handle_->bounds), fz_scale(float(scale), float(scale))),
                                  fz_translate(float(-pixels.x0), float(-pixels.y0)));
  const std::function<void(QImage&)> finish = sharing ? sharing->finish : nullptr;
  // The window's thread draws for a turn at most; a page that needs more is drawn elsewhere.
  const auto budget =
      std::make_shared<PdfWorkBudget>(onWindowThread() ? PdfWorkBudget::Share::turn : PdfWorkBudget::Share::whole);

  int helping = 0;
  if (sharing && sharing->start && !recorded->slow && qint64(width) * height >= BandedDrawing::fewestPixels) {
    helping = std::min(sharing->freeThreads, height / BandedDrawing::fewestRows - 1);
  }
  QString reason;
  if (helping <= 0) {
    reason = runWithinBudget(*budget, cookie, [&](fz_cookie* engine) {
      return drawRows(ctx, recorded->list, recorded->overlay, image.bits(), width, height, int(image.bytesPerLine()),
                      ctm, engine, finish);
    });
  } else {
    auto banded = std::make_shared<BandedDrawing>();
    banded->handle = handle_;
    banded->list = recorded->list;
    banded->overlay = recorded->overlay;
    banded->samples = image.bits();
    banded->width = width;
    banded->height = height;
    banded->stride = int(image.bytesPerLine());
    banded->bands = std::min(
        {BandedDrawing::bandsPerThread * (helping + 1), height / BandedDrawing::fewestRows, BandedDrawing::mostBands});
    banded->ctm = ctm;
    banded->cookie = cookie;
    banded->budget = budget;
    banded->finish = finish;
    for (int i = 0; i < helping; ++i) sharing->start([banded] { banded->help(); });
    banded->drawSome(ctx);
    banded->waitForAll();
    reason = banded->failure;
  }
  recorded->drop();
  if (budget->exceeded()) {
    if (exceededOnlyATurn(*budget)) return std::unexpected(PdfDocumentCore::slowPageError(handle_->index));
    handle_->core->markHeavy(handle_->index);
    return std::unexpected(PdfDocumentCore::heavyPageError(handle_->index, true));
  }
  // An aborted run returns normally with half a drawing.
  if (cookie && cookie->isCancelled()) return cancelled();
  if (!reason.isEmpty()) return fail(QStringLiteral("Could not draw page %1: %2").arg(handle_->index + 1).arg(reason));
  return image;
}
