#pragma once

#include "documents/DocumentViewport.h"

#include <QString>

class DocumentViewportController;

// The document viewer as the document controller sees it, over the viewport controller and
// whichever PDF or web view its host attached.
class ViewerDocumentViewport : public DocumentViewport {
 public:
  explicit ViewerDocumentViewport(DocumentViewportController& controller);

  // PDF: only while the PDF view shows this driver's document. Web: while a web view is
  // attached and the driver is web-shown (web pages carry no identity to compare).
  std::optional<ViewportPosition> currentPosition(const DocumentDriver& driver) const override;
  bool showsPdfDocument(const PdfDocument* document) const override;
  void goToPage(int pageIndex) override;
  void setZoomScale(double zoom) override;
  void setScrollRatio(double ratio) override;
  bool hasWebView() const override;
  // Scrolls the page once it reports ready (the reader page's __tarnwickReady); before that the
  // completion gets none, so the caller asks again later.
  void restoreWebScrollRatio(double ratio, std::function<void(std::optional<double>)> completion) override;
  void revealWebAnchor(const QString& id, std::function<void(std::optional<bool>)> completion) override;

  // The script that scrolls a reader page to the ratio; it answers the ratio, or null when the
  // page is not ready yet. In a book laid out in pages (marked) the page places the ratio itself.
  static QString scrollRestoreScript(double ratio, bool marked = false);

 private:
  DocumentViewportController& controller_;
};
