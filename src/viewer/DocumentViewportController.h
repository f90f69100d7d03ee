#pragma once

#include "app/Clock.h"

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class PdfViewSurface;
class StatusStore;
class UIStore;
class WebViewSurface;

// Where a find stands: the number of matches and the 1-based current one; (0, 0) is no match.
struct FindMatchPosition {
  int matchCount = 0;
  int currentMatch = 0;

  bool operator==(const FindMatchPosition&) const = default;
};

// The two texts of the status area: the page ("p.3/12", "c.3/12", "p.--") and the zoom
// ("125%", "--%").
struct ViewportStatusLabels {
  QString pageText;
  QString zoomText;

  bool operator==(const ViewportStatusLabels&) const = default;
};

// A rectangle on one page: the 0-based page and the rectangle in page space (points from the
// page's bottom-left corner).
struct PageRegion {
  int pageIndex = 0;
  QRectF rect;

  bool operator==(const PageRegion&) const = default;
};

// The one viewport controller of the window, through which the rest of the application pages,
// zooms, scrolls, finds and inspects the document on screen. Main thread only.
//
// The host of the active tab attaches its PDF view or web view; the controller holds either
// weakly, so a view that goes away simply leaves nothing attached. Every operation checks for
// the view it needs and quietly answers "nothing" without it.
//
// The find operations are virtual so that tests can stand in for an attached document; with
// none attached a find reports "No match".
class DocumentViewportController : public QObject {
  Q_OBJECT
 public:
  // Called with the match count, the 1-based current match and the two stores when a find's
  // results arrive.
  using FindResultHandler = std::function<void(int matchCount, int currentMatch, UIStore& ui, StatusStore& status)>;

  // Minimum spacing of viewportChanged().
  static constexpr std::chrono::milliseconds viewportNotificationInterval{120};

  // Created on first use and kept for the life of the process.
  static DocumentViewportController& shared();

  ~DocumentViewportController() override;
  DocumentViewportController(const DocumentViewportController&) = delete;
  DocumentViewportController& operator=(const DocumentViewportController&) = delete;

  // Attaching. Assigning the view already attached does nothing; any other change re-observes
  // the view and applies the dark rendering to it (PDF), or resets the web page's mirrors
  // (web). Hosts attach one and set the other to none.
  PdfViewSurface* pdfView() const;
  void setPdfView(PdfViewSurface* view);
  WebViewSurface* webView() const;
  void setWebView(WebViewSurface* view);

  bool darkModeRenderingEnabled() const { return darkModeRenderingEnabled_; }
  void setDarkModeRenderingEnabled(bool enabled);
  // Logical pages of the web document: its scroll height divided evenly. Set by the web host.
  int webPageCount() const { return webPageCount_; }
  void setWebPageCount(int count) { webPageCount_ = count; }
  double webCenterRatio() const { return webCenterRatio_; }
  double webScrollRatio() const { return webScrollRatio_; }
  const QString& webSelectedText() const { return webSelectedText_; }
  const QString& webSelectionPrefix() const { return webSelectionPrefix_; }
  // The web page's selection as its view last reported it: the text trimmed, and up to 500
  // characters of the text before it.
  void setWebSelection(const QString& text, const QString& prefix) {
    webSelectedText_ = text;
    webSelectionPrefix_ = prefix;
  }

  // The 1-based page on screen: for a web document the logical page holding the middle of the
  // window; none without a view or document.
  std::optional<int> currentPageNumber() const;
  // The vertical position, 0 at the top and 1 at the end.
  double currentScrollRatio() const;
  ViewportStatusLabels viewportStatusLabels() const;
  // The text of the PDF's current page; none without one.
  std::optional<QString> currentPageText() const;
  // The web page's report of where its window is (both ratios are clamped to 0...1).
  void updateWebViewport(double centerRatio, double scrollRatio);

  // (Re)connects to the attached PDF view's scrolling and geometry; idempotent.
  void observeClipViewBounds();
  // viewportChanged(), at most once per interval: a burst gives one at once and one more,
  // an interval after it, with the final state.
  void postViewportChanged();
  // Sets the attached PDF view's colour inversion from darkModeRenderingEnabled.
  void applyDarkModeRendering();

  // A region of the given size (points) on the page under the middle of the view, centred
  // there and kept on the page.
  std::optional<PageRegion> centeredPageRegion(double width, double height) const;
  // An image of one page: the page width times the scale (taken within 1...4), at most
  // maxWidth pixels wide.
  std::optional<QImage> pageThumbnail(int pageIndex, double scale, double maxWidth) const;

  // Ends the current find: removes its highlights and forgets its matches and query.
  virtual void clearFind();
  // True only when the trimmed query is the last find's query and that find has matches.
  virtual bool hasFindMatches(const QString& query) const;
  // Shows the first match when none has been shown since the last find, else the next one.
  virtual FindMatchPosition advanceFindMatch();
  // Steps to the next or previous match, wrapping around, and shows it.
  virtual FindMatchPosition nextFindMatch();
  virtual FindMatchPosition previousFindMatch();
  // Runs or continues a find; results arrive through onResult (possibly later, on the main
  // thread). Without a document it clears the find, sets the counter to "0/0" and reports
  // "No match" itself, without calling onResult.
  virtual void findNext(const QString& query, bool reveal, UIStore& ui, StatusStore& status,
                        FindResultHandler onResult);

 signals:
  // The visible part of the document changed (page, scroll, zoom); throttled. Carries the
  // attached PDF view, or null for a web document.
  void viewportChanged(QObject* pdfView);
  // The attached PDF view scrolled, resized or changed scale; every time, unthrottled.
  void viewportGeometryChanged(QObject* pdfView);

 protected:
  DocumentViewportController();

 private:
  void detachClipViewObserver();
  void emitViewportChanged();

  QPointer<QObject> pdfObject_;
  PdfViewSurface* pdfSurface_ = nullptr;  // valid while pdfObject_ is set
  QPointer<QObject> webObject_;
  WebViewSurface* webSurface_ = nullptr;  // valid while webObject_ is set
  bool darkModeRenderingEnabled_ = false;
  int webPageCount_ = 0;
  double webCenterRatio_ = 0;
  double webScrollRatio_ = 0;
  QString webSelectedText_;
  QString webSelectionPrefix_;

  QPointer<QObject> observedView_;
  QList<QMetaObject::Connection> observerConnections_;

  std::optional<Clock::TimePoint> lastViewportNotificationAt_;
  // The scheduled trailing post, by number; it posts only while it is still the one held.
  std::optional<quint64> pendingViewportNotification_;
  quint64 lastViewportNotificationTask_ = 0;
};
