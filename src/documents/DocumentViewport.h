#pragma once

#include <functional>
#include <optional>

class QString;

class DocumentDriver;
class PdfDocument;

// Where the viewer stands in the document it shows.
struct ViewportPosition {
  int page = 1;  // 1-based
  double zoom = 1.0;
  double scrollRatio = 0.0;  // 0 = top, 1 = bottom

  bool operator==(const ViewportPosition&) const = default;
};

// The document viewer as the document controller sees it: where it stands, and how to put a
// saved position back. The viewer implements it; without one nothing is read or restored.
class DocumentViewport {
 public:
  virtual ~DocumentViewport() = default;

  // The shown position, only while the viewer shows this driver's document: a viewer still
  // showing the previous document must not hand its page to the new one.
  virtual std::optional<ViewportPosition> currentPosition(const DocumentDriver& driver) const = 0;

  // Whether the PDF view shows this document now.
  virtual bool showsPdfDocument(const PdfDocument* document) const = 0;
  virtual void goToPage(int pageIndex) = 0;  // 0-based
  virtual void setZoomScale(double zoom) = 0;
  virtual void setScrollRatio(double ratio) = 0;

  // Whether a web view is attached.
  virtual bool hasWebView() const = 0;
  // Scrolls the web page to the ratio. The completion gets the ratio applied, or none when the
  // page was not ready; it may be called later, on the main thread.
  virtual void restoreWebScrollRatio(double ratio, std::function<void(std::optional<double>)> completion) = 0;
  // Puts the web page's element with this id at the top. The completion gets whether the page
  // has it, or none when the page was not ready; it may be called later, on the main thread.
  virtual void revealWebAnchor(const QString& id, std::function<void(std::optional<bool>)> completion) = 0;
};
