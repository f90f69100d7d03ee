#include "shell/PDFNoteService.h"

#include "platform/pdf/PdfPageSpace.h"
#include "platform/pdf/PdfViewSurface.h"
#include "viewer/DocumentViewportController.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotes, "tarnwick.shell.notes")

const PdfAnnotationStyle& PDFNoteService::noteStyle() {
  static const PdfAnnotationStyle style = [] {
    PdfAnnotationStyle s;
    s.fontName = QStringLiteral("Helv");
    s.fontSize = 12;
    s.fontColor = QColor::fromRgbF(0.15f, 0.11f, 0.0f);
    s.fillColor = QColor::fromRgbF(1.0f, 0.86f, 0.4f);
    s.opacity = 0.92;
    s.alignment = PdfAnnotationStyle::Alignment::left;
    s.borderWidth = 1;
    return s;
  }();
  return style;
}

bool PDFNoteService::isNoteAnnotation(const PdfAnnotation& annotation) {
  const std::optional<QString> type = annotation.type();
  return type == QLatin1String("FreeText") || type == QLatin1String("Text");
}

Result<PdfAnnotation> PDFNoteService::addNoteAnnotation(const QString& text, const PdfPage& page,
                                                        const QRectF& bounds) {
  auto note = page.addFreeTextAnnotation(PdfPageSpace::flipped(bounds, page.size().height()), text);
  if (!note) {
    qCWarning(lcNotes) << "note not added:" << note.error().message;
    return fail(QStringLiteral("Could not add the note: %1").arg(note.error().message));
  }
  const PdfDocument document = note->document();
  if (auto styled = styleNoteAnnotation(*note); !styled) {
    qCWarning(lcNotes) << "note not styled:" << styled.error().message;
    (void)page.removeAnnotation(*note);
    return fail(QStringLiteral("Could not add the note: %1").arg(styled.error().message));
  }
  redraw(document, page.index());
  if (Result<void> written = writeNoteChange(document); !written) {
    // Left on the page, the note would reach the file with the next write that succeeds.
    (void)page.removeAnnotation(*note);
    redraw(document, page.index());
    return std::unexpected(written.error());
  }
  return *note;
}

Result<void> PDFNoteService::updateNoteAnnotation(const PdfAnnotation& note, const QString& text) {
  const QString previous = note.contents();
  if (auto changed = note.setContents(text); !changed) {
    qCWarning(lcNotes) << "note not changed:" << changed.error().message;
    return fail(QStringLiteral("Could not change the note: %1").arg(changed.error().message));
  }
  const PdfDocument document = note.document();
  redraw(document, note.pageIndex());
  Result<void> written = writeNoteChange(document);
  if (written) return {};
  (void)note.setContents(previous);
  redraw(document, note.pageIndex());
  return written;
}

Result<void> PDFNoteService::removeNoteAnnotation(PdfAnnotation& note) {
  const PdfPage page = note.page();
  const PdfDocument document = note.document();
  if (auto removed = page.removeAnnotation(note); !removed) {
    qCWarning(lcNotes) << "note not removed:" << removed.error().message;
    return fail(QStringLiteral("Could not remove the note: %1").arg(removed.error().message));
  }
  redraw(document, page.index());
  Result<void> written = writeNoteChange(document);
  if (written) return {};
  if (auto restored = page.restoreAnnotation(note)) {
    note = *restored;
  } else {
    qCWarning(lcNotes) << "note not put back:" << restored.error().message;
  }
  redraw(document, page.index());
  return written;
}

Result<void> PDFNoteService::writeNoteChange(const PdfDocument& document) {
  if (document.filePath().isEmpty()) return fail(QStringLiteral("The PDF has no file to keep the note in"));
  endEditing();
  const Result<void> written = document.saveInPlace();
  if (written) return {};
  qCWarning(lcNotes) << "not written:" << written.error().message;
  return fail(QStringLiteral("%1; the note was not kept").arg(written.error().message));
}

bool PDFNoteService::saveDocumentInPlace(const PdfDocument* document) {
  return document && bool(writeNoteChange(*document));
}

bool PDFNoteService::saveDocument(const PdfDocument* document, const QString& destination) {
  if (!document) return false;
  endEditing();
  const Result<void> written = document->saveTo(destination);
  if (!written) qCWarning(lcNotes) << "copy not written:" << written.error().message;
  return bool(written);
}

int PDFNoteService::formFieldCount(const PdfDocument* document) { return document ? document->formFieldCount() : 0; }

Result<void> PDFNoteService::styleNoteAnnotation(const PdfAnnotation& annotation) {
  return annotation.applyStyle(noteStyle());
}

void PDFNoteService::redraw(const PdfDocument& document, int page) {
  PdfViewSurface* view = DocumentViewportController::shared().pdfView();
  if (view && view->document() && *view->document() == document) view->reloadPages({page});
}

void PDFNoteService::endEditing() {
  if (PdfViewSurface* view = DocumentViewportController::shared().pdfView()) view->endEditing();
}
