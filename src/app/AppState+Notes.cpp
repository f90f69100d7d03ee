#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "shell/PDFNoteService.h"
#include "viewer/DocumentViewportController.h"

// Notes written into the open PDF as free-text annotations: a text box dragged out on the page,
// and the ":note" command's note. A note whose file write failed is no note: the note service
// has taken it off the page again, so the action reports the failure, opens no editor, keeps the
// selected region and claims no success.

namespace {
// The default note box, in points; smaller pages get a smaller box.
constexpr double defaultNoteWidth = 220;
constexpr double defaultNoteHeight = 60;

std::optional<PdfPage> pdfPage(const DocumentStore& documents, int pageIndex) {
  const DocumentDriverPtr& driver = documents.driver();
  const PdfDocument* document = driver ? driver->pdfDocument() : nullptr;
  if (!document || pageIndex < 0 || pageIndex >= document->pageCount()) return std::nullopt;
  Result<PdfPage> page = document->page(pageIndex);
  if (!page) return std::nullopt;
  return std::move(*page);
}
}  // namespace

void AppState::startTextBoxPlacement() {
  if (!DocumentViewportController::shared().pdfView()) {
    statusStore->setCurrent(QStringLiteral("Text boxes are available for PDFs first"));
    return;
  }
  beginRegionDrag(RegionToolIntent::textBox);
  // The region overlay shows the crosshair while the mode is on.
  ui->setVisualRegionSelectionMode(true);
  statusStore->setCurrent(QStringLiteral("Drag to place a text box"));
}

void AppState::placeTextBox(const VisualRegionSelection& selection) {
  const std::optional<PdfPage> page = pdfPage(*documents, selection.pageIndex);
  if (!page) {
    statusStore->setCurrent(QStringLiteral("Text boxes are available for PDFs"));
    return;
  }
  const Result<PdfAnnotation> note = PDFNoteService::addNoteAnnotation(QString(), *page, selection.pageRect);
  if (!note) {
    statusStore->reportFailure(note.error().message);
    return;
  }
  const std::optional<QPointF> point =
      DocumentViewportController::shared().screenPoint(selection.pageRect, selection.pageIndex);
  if (point && noteEditorPresenter_) noteEditorPresenter_(*note, *point);
  statusStore->setCurrent(QStringLiteral("Text box placed · p.%1").arg(selection.pageIndex + 1));
}

void AppState::addTextNote(const QString& text) {
  const QString trimmed = text.trimmed();
  const std::optional<VisualRegionSelection> region = ui->visualRegionSelection();
  if (trimmed.isEmpty()) {
    prefillCommandBar(QStringLiteral(":note "));
    statusStore->setCurrent(region ? QStringLiteral("Type your note for the selected region, then press ⏎")
                                   : QStringLiteral("Type your note, then press ⏎"));
    return;
  }
  const DocumentViewportController& viewport = DocumentViewportController::shared();
  const std::optional<PageRegion> place = region ? std::optional(PageRegion{region->pageIndex, region->pageRect})
                                                 : viewport.centeredPageRegion(defaultNoteWidth, defaultNoteHeight);
  if (!place) {
    statusStore->setCurrent(QStringLiteral("Open a PDF to add a text note"));
    return;
  }
  const std::optional<PdfPage> page = pdfPage(*documents, place->pageIndex);
  if (!page) {
    statusStore->setCurrent(QStringLiteral("Text notes are available for PDFs"));
    return;
  }
  const Result<PdfAnnotation> note = PDFNoteService::addNoteAnnotation(trimmed, *page, place->rect);
  if (!note) {
    statusStore->reportFailure(note.error().message);
    return;
  }
  if (ui->visualRegionSelection()) clearSelectedRegion();
  if (const std::optional<QPointF> point = viewport.screenPoint(place->rect, place->pageIndex);
      point && noteEditorPresenter_) {
    noteEditorPresenter_(*note, *point);
  }
  statusStore->setCurrent(QStringLiteral("Added note · p.%1").arg(place->pageIndex + 1));
}
