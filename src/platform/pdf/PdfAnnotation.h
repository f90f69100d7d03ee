#pragma once

#include "base/Error.h"
#include "platform/pdf/PdfPage.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

struct PdfAnnotationHandle;
struct PdfDocumentCore;
class PdfDocument;

// How a free-text annotation looks: its text (font, size, colour, alignment) and its box
// (fill colour, opacity of the whole annotation, border width).
struct PdfAnnotationStyle {
  enum class Alignment { left, centre, right };

  // A name the engine knows for text in annotations ("Helv", "TiRo", "Cour").
  QString fontName = QStringLiteral("Helv");
  double fontSize = 12;
  QColor fontColor = Qt::black;
  QColor fillColor = Qt::white;
  double opacity = 1;
  Alignment alignment = Alignment::left;
  double borderWidth = 1;
};

// One annotation of a page: a cheap handle (copies refer to the same annotation) that keeps its
// page, and so its document, open. Hold one only as long as the work on it lasts; what must
// not keep a document open holds a Weak reference instead. Usable from any thread.
//
// Every change regenerates the annotation's appearance and makes every handle of the page draw
// it afresh; nothing is written to the file until the document is saved.
class PdfAnnotation {
 public:
  // Refers to an annotation without keeping its document open.
  class Weak {
   public:
    // The annotation, while its document is open and the annotation is still on its page.
    std::optional<PdfAnnotation> lock() const;
    // True once the document has closed (nothing holds it open any more).
    bool documentClosed() const { return core_.expired(); }

   private:
    friend class PdfAnnotation;
    std::weak_ptr<PdfDocumentCore> core_;
    int pageIndex_ = 0;
    int objectNumber_ = 0;          // 0 for an annotation written inline in its page
    const void* inlineObject_ = nullptr;  // compared only, never read
  };

  // The PDF subtype name ("Text", "FreeText", "Widget", "Highlight", ...) exactly as the file
  // has it; none when the annotation has no subtype.
  std::optional<QString> type() const;
  // Where it is drawn, in the engine's page space (top-left origin).
  QRectF bounds() const;
  // Its text ("Contents"); empty when it has none.
  QString contents() const;
  int pageIndex() const;
  PdfPage page() const;
  PdfDocument document() const;

  // The look as the annotation's own entries give it (defaults where it has none).
  Result<PdfAnnotationStyle> style() const;

  Result<void> setContents(const QString& text) const;
  Result<void> setBounds(const QRectF& bounds) const;
  // Applies the style. Fails for annotation types that have no such look.
  Result<void> applyStyle(const PdfAnnotationStyle& style) const;

  Weak weak() const;

  // The same annotation of the same open document.
  bool operator==(const PdfAnnotation& other) const;

 private:
  friend class PdfPage;
  explicit PdfAnnotation(std::shared_ptr<PdfAnnotationHandle> handle) : handle_(std::move(handle)) {}

  std::shared_ptr<PdfAnnotationHandle> handle_;
};
