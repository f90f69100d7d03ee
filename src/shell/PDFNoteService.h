#pragma once

#include "base/Error.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"

#include <QRectF>
#include <QString>

// The one place that changes the notes on PDF pages and writes PDF documents back to disk.
// A note is an annotation of type "FreeText" or "Text"; the notes made here are boxed free-text
// annotations in the note look. Every change is written to the document's file at once, and a
// change whose write fails is undone on the page, so the page never shows what the file does
// not hold. Reports nothing to the user: callers do. No state; main thread only.
//
// After a change the viewport controller's PDF view draws the page afresh when it shows that
// document; before a write, an edit in progress in that view ends.
class PDFNoteService {
 public:
  // The look of a note: Helvetica 12 pt (the medium weight has no standard PDF font) in dark
  // brown, left aligned, on a yellow box at 0.92 opacity with a 1-point border.
  static const PdfAnnotationStyle& noteStyle();

  static bool isNoteAnnotation(const PdfAnnotation& annotation);

  // A new note with exactly this text in `bounds` (page space as the view has it: points from the
  // bottom-left corner), styled and written to the file. When that fails the page is left without
  // it, and the error says why in a sentence that ends with the note not being kept.
  static Result<PdfAnnotation> addNoteAnnotation(const QString& text, const PdfPage& page, const QRectF& bounds);
  // Sets the note's text (exactly as given) and writes the file. On failure the note keeps its
  // previous text.
  static Result<void> updateNoteAnnotation(const PdfAnnotation& note, const QString& text);
  // Takes the note off its page and writes the file. On failure the note is back on its page, and
  // `note` refers to it there.
  static Result<void> removeNoteAnnotation(PdfAnnotation& note);

  // Writes the document over its own file (see PdfDocument::saveInPlace). False without a
  // document or file, or when the write failed; the file is then as it was.
  static bool saveDocumentInPlace(const PdfDocument* document);
  // Writes the document to another file, replacing it when it exists (through a link, its
  // target). False without a document or when the write failed.
  static bool saveDocument(const PdfDocument* document, const QString& destination);
  // The document's form fields ("Widget" annotations); 0 without a document.
  static int formFieldCount(const PdfDocument* document);

  static Result<void> styleNoteAnnotation(const PdfAnnotation& annotation);

 private:
  // The in-place write, its failure said as what became of the note.
  static Result<void> writeNoteChange(const PdfDocument& document);
  static void redraw(const PdfDocument& document, int page);
  static void endEditing();
};
