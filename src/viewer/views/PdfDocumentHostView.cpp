#include "viewer/views/PdfDocumentHostView.h"

#include "app/style/Palette.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPageSpace.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/PDFNoteService.h"
#include "shell/views/NoteEditorPopoverManager.h"
#include "viewer/DocumentViewportController.h"

#include <QPointer>
#include <QResizeEvent>
#include <QThread>

#include <algorithm>

QColor PdfDocumentHostView::lightBackground() { return colorFromHex(QStringLiteral("#ddd4c4")); }

QColor PdfDocumentHostView::darkBackground() { return QColor::fromRgbF(0.94f, 0.94f, 0.94f); }

PdfDocumentHostView::PdfDocumentHostView(DocumentHostEnvironment environment, QColor lightModeBackground,
                                         QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), lightModeBackground_(lightModeBackground) {
  view_ = new PdfView(this);
  view_->setGeometry(rect());
  view_->setAutoScales(true);
  view_->setDisplaysPageBreaks(true);
  view_->setBackgroundColor(lightModeBackground_);
  setFocusProxy(view_);
  // A click on a note edits it instead of starting a selection.
  view_->setNoteClickHandler([this](int page, QPointF pagePoint, QPoint screenPoint) {
    const std::optional<PdfAnnotation> note = noteAt(page, pagePoint);
    if (!note) return false;
    NoteEditorPopoverManager::shared().show(*note, screenPoint, this);
    return true;
  });
  // No document yet: the first applyInputs installs it and attaches when active.
}

std::optional<PdfAnnotation> PdfDocumentHostView::noteAt(int page, QPointF pagePoint) const {
  const PdfDocument* document = view_->document();
  if (!document) return std::nullopt;
  const auto loaded = document->page(page);
  if (!loaded) return std::nullopt;
  const auto hit = loaded->annotationAt(PdfPageSpace::flipped(pagePoint, loaded->size().height()));
  // Only the topmost annotation counts: a highlight over a note is no note.
  if (!hit || !*hit || !PDFNoteService::isNoteAnnotation(**hit)) return std::nullopt;
  return **hit;
}

void PdfDocumentHostView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(rect());
}

void PdfDocumentHostView::applyInputs(const DocumentDriverPtr& driver, bool isDarkMode, bool isActive) {
  Q_ASSERT(QThread::currentThread() == thread());
  const PdfDocument* document = driver ? driver->pdfDocument() : nullptr;
  const bool sameDocument = document ? lastDocument_ && *lastDocument_ == *document : !lastDocument_;
  // The document, its scale limits, the fit asked for and a saved place land before any tile is
  // asked for: the first page is drawn once, at the scale it is shown at.
  const PdfView::TileRequestHold hold(*view_);
  bool installed = false;
  bool fitsOnLoad = false;

  if (!(lastDarkMode_ && sameDocument && isDarkMode == *lastDarkMode_)) {
    if (!sameDocument) {
      installed = true;
      lastDocument_ = document ? std::optional<PdfDocument>(*document) : std::nullopt;
      // The shown view takes the viewport's inversion before its document: its first tiles are
      // then drawn the way they are shown, not drawn again.
      if (isActive && environment_.viewport) {
        view_->setColorInversion(environment_.viewport->darkModeRenderingEnabled());
      }
      view_->setDocument(lastDocument_);
      // Limits around the fit-width scale: half of it (not below 0.1) up to six times it (not
      // below 6). Set before fitting, so the fit is not clamped by the previous document's.
      const double fit = view_->scaleFactorForSizeToFit();
      view_->setMaxScaleFactor(std::max(6 * (fit <= 0.1 ? 0.1 : fit), 6.0));
      view_->setMinScaleFactor(std::min(fit, fit * 0.5) <= 0.1 ? 0.1 : fit * 0.5);
      view_->setAutoScales(true);
      // Only the shown tab takes the request: the start is shown on the attached view.
      DocumentStore* documents = environment_.documents;
      if (isActive && document && documents && documents->fitWidthOnNextDocumentLoad()) {
        fitsOnLoad = true;
        QPointer<DocumentStore> store(documents);
        QPointer<DocumentViewportController> viewport(environment_.viewport);
        QMetaObject::invokeMethod(
            this,
            [store, viewport] {
              if (viewport) viewport->showDocumentStart(true);
              if (store) store->setFitWidthOnNextDocumentLoad(false);
            },
            Qt::QueuedConnection);
      }
    }
    lastDarkMode_ = isDarkMode;
    view_->setBackgroundColor(isDarkMode ? darkBackground() : lightModeBackground_);
  }

  if (!isActive) {
    detach();
    return;
  }
  attach();
  // Fitted at once too, so the first tiles are drawn at the fitted scale; the queued fit above
  // still has the last word over a restore that lands in between.
  if (fitsOnLoad && environment_.viewport) environment_.viewport->showDocumentStart(true);
  // Find reads the page texts the store's indexing caches under this document's id.
  if (environment_.viewport && driver && document) {
    DocumentStore* documents = environment_.documents;
    const bool shown = documents && documents->driver() == driver;
    environment_.viewport->setPdfTextSource(shown ? documents->currentDocumentId() : QString(), driver);
  }
  if (installed) {
    environment_.applyPendingViewportRestore();
  } else {
    QMetaObject::invokeMethod(this, environment_.applyPendingViewportRestore, Qt::QueuedConnection);
  }
}

void PdfDocumentHostView::attach() {
  if (!environment_.viewport) return;
  environment_.viewport->setPdfView(view_);
  environment_.viewport->setWebView(nullptr);
}

void PdfDocumentHostView::detach() {
  // Never the view another host has attached since.
  if (environment_.viewport && environment_.viewport->pdfView() == view_) environment_.viewport->setPdfView(nullptr);
}
