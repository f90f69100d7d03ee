#pragma once

#include "app/state/VisualRegionSelection.h"
#include "base/Clock.h"
#include "documents/DocumentDriver.h"
#include "documents/text/PDFPageImage.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfSelection.h"
#include "retrieval/FoldedString.h"
#include "viewer/AgentViewportSnapshot.h"
#include "viewer/KaraokeToken.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class PdfFindText;
class PdfViewSurface;
struct PdfPageText;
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

// The text of the selection's first page from where the selection starts to the page's end.
struct SelectionPageText {
  int pageNumber = 0;  // 1-based
  QString text;

  bool operator==(const SelectionPageText&) const = default;
};

// Where the selection starts: its first page and the share of that page's text before it.
struct SelectionStartPosition {
  int pageNumber = 0;  // 1-based
  double fraction = 0;

  bool operator==(const SelectionStartPosition&) const = default;
};

// A region of the page offered to the assistant as a likely place of a figure.
struct FigureCandidateRegion {
  QString label;
  QRectF rect;  // page space

  bool operator==(const FigureCandidateRegion&) const = default;
};

// A passage of a page's text and the box around it in page space.
struct PageTextPassage {
  QString text;
  QRectF rect;

  bool operator==(const PageTextPassage&) const = default;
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
//
// Scrolling distances are in view points; a positive distance moves toward the start of the
// document. The PDF view scrolls by whole pixels, so the controller keeps the fraction a glide,
// an auto-scroll or an animation asked for and goes on from there while the view has not been
// moved by anything else: slow auto-scroll still moves, and a glide covers its whole distance.
class DocumentViewportController : public QObject {
  Q_OBJECT
 public:
  // Called with the match count, the 1-based current match and the two stores when a find's
  // results arrive.
  using FindResultHandler = std::function<void(int matchCount, int currentMatch, UIStore& ui, StatusStore& status)>;

  // Told of every start and stop of auto-scroll: whether it runs, and the speed.
  using AutoScrollStateHandler = std::function<void(bool running, double pagesPerMinute)>;

  // Minimum spacing of viewportChanged().
  static constexpr std::chrono::milliseconds viewportNotificationInterval{120};
  static constexpr Clock::Duration autoScrollTickInterval = std::chrono::nanoseconds(1'000'000'000 / 30);
  static constexpr Clock::Duration keyboardScrollTickInterval = std::chrono::nanoseconds(1'000'000'000 / 60);
  // Length of an animated scroll (a page down with Space).
  static constexpr std::chrono::milliseconds scrollAnimationDuration{120};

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
  // How the attached web document's pages are found (set by the web host with the count): a book
  // laid out in pages reports its page itself and moves through its own functions. Fixed pages
  // are labelled "p." rather than "c.".
  WebDocumentContent::Paging webPaging() const { return webPaging_; }
  bool webFixedPages() const { return webFixedPages_; }
  void setWebPaging(WebDocumentContent::Paging paging, bool fixedPages);
  // The content the attached web view shows (its WebDocumentContent id), set by the web host
  // with the page count; forgotten when the web view changes.
  std::optional<QUuid> webDocumentId() const { return webView() ? webDocumentId_ : std::nullopt; }
  void setWebDocumentId(std::optional<QUuid> id) { webDocumentId_ = id; }
  // The blocks of the attached web document when its page is shown a window at a time, set by
  // the web host with the id and forgotten with the web view: its find counts every page's
  // matches here, and read-along keeps the pages it reads in the page.
  std::shared_ptr<const WebPageBlocks> webPageBlocks() const { return webView() ? webPageBlocks_ : nullptr; }
  void setWebPageBlocks(std::shared_ptr<const WebPageBlocks> blocks) { webPageBlocks_ = std::move(blocks); }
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
  // The web page's report of where its window is (both ratios are clamped to 0...1), and the
  // logical page it says is on screen, which counts for a page in marked paging (kept within
  // the page count) and is ignored otherwise.
  void updateWebViewport(double centerRatio, double scrollRatio, std::optional<int> page = std::nullopt);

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

  // Selection. Without a PDF view the web page's mirrored selection stands in where noted;
  // everything else needs the PDF view with a document and answers none (or "") without it.
  // Page numbers handed back are 1-based.

  // The PDF selection's text, trimmed; the web page's mirrored selection without a PDF view.
  QString selectedText() const;
  // The text before the web page's selection, when `matching` (trimmed) is that selection and
  // the page sent a prefix: where a narrated selection starts in the page.
  std::optional<QString> webSelectionPrefix(const QString& matching) const;
  std::optional<int> selectionPageNumber() const;
  // From the start of the selection to the end of its first page, trimmed; none when empty.
  std::optional<SelectionPageText> textFromSelectionStart() const;
  // The selection's start offset over the length of its first page's text (UTF-16 units; a
  // length below 2 counts as 1).
  std::optional<SelectionStartPosition> selectionStartPosition() const;
  // The bounds of the selection on its first page, in screen coordinates.
  std::optional<QRectF> selectionScreenRect() const;
  // Asks the web page for its selection; the completion gets it trimmed ("" without a web view
  // or when the page answers something else than a text), later, on the main thread.
  void fetchWebSelectionText(std::function<void(const QString&)> completion);

  // Quotes. Matching is blind to letter case and accents (FoldedString); the quote is trimmed
  // first, and one of only white space matches nothing.

  // Every occurrence of the quote in the text, in order, without overlaps.
  static QList<FoldedString::Range> rangesOfQuote(const QString& quote, const QString& text);
  // The occurrences on one page, as selections of `pageIndex`; ranges that hold no character
  // are left out.
  static QList<PdfSelection> selectionsForQuote(const QString& quote, const PdfPageText& text, int pageIndex);
  // The bounds of the first occurrence in page space of a page `pageSize`, none when not found.
  static std::optional<QRectF> firstQuoteRect(const QString& quote, const PdfPageText& text, QSizeF pageSize);
  // The same on a page of the attached document.
  std::optional<QRectF> quoteRect(const QString& quote, int pageIndex) const;

  // Page geometry. Page space is points from the page's bottom-left corner; view space the PDF
  // view's, window space its top-level window's and screen space global coordinates (origin top
  // left, y down). Every rectangle comes back normalised.

  std::optional<QRectF> windowRect(const QRectF& pageRect, int pageIndex) const;
  // A strip 24 points high along the top of the page, as wide as the page (page space): where a
  // mark goes when its quote cannot be found.
  std::optional<QRectF> fallbackMarkRect(int pageIndex) const;
  std::optional<QRectF> pageWindowRect(int pageIndex) const;
  // The rectangle's top-right corner on screen: where a popover beside it is anchored.
  std::optional<QPointF> screenPoint(const QRectF& pageRect, int pageIndex) const;
  // A rectangle dragged in window coordinates as a region of the page under its centre (the
  // nearest page), clipped to that page: none below 4 × 4 points on screen or 2 × 2 on the page.
  std::optional<VisualRegionSelection> regionSelection(const QRectF& windowRect) const;
  // The region drawn on white at `scale` (within 1...4), lowered so that its longer side fits
  // `maxPixelSize` but never below 1. The image's device pixel ratio is that scale, so its size
  // in points is the region's.
  std::optional<QImage> renderRegionImage(const VisualRegionSelection& selection, double scale,
                                          double maxPixelSize) const;

  // What the assistant is told of the visible PDF.

  // None without a PDF document, without view area, or when no page shows more than 2 × 2
  // points. At most `maxTextAnchors` passages over all pages.
  std::optional<AgentViewportSnapshot> agentViewportSnapshot(int maxTextAnchors) const;
  // The snapshot's layout section; "" without one (a web document).
  QString agentViewportLayoutText() const;
  // Up to three images placed on each of the first two visible pages, numbered over both and
  // labelled with their 0-based page ("top right (pdf_page=2)").
  QList<PDFPageImage> visiblePageImages() const;

  // Where a passage that starts at `start` ends (UTF-16 offsets): after the first sentence end or
  // line break at least 48 units in, else at the text's end when that is within `maxLength`,
  // else just after the last white space beyond 48 units, else at `maxLength`.
  static int anchorChunkEnd(QStringView text, int start, int maxLength);
  // Up to `limit` passages of a page's text that show in `visibleRect` (page space), in text
  // order: at least 18 units of text and 12 characters once white space is collapsed, their
  // boxes clipped to the visible part.
  static QList<PageTextPassage> textPassages(const PdfPageText& text, QSizeF pageSize, int limit,
                                             const QRectF& visibleRect);
  // The boxes of the page's text, in passages of up to 220 units, clipped to `visibleRect`.
  static QList<QRectF> textBlockRects(const PdfPageText& text, QSizeF pageSize, const QRectF& visibleRect);
  // Vertical intervals (low, high) ordered, the thin ones (1 point or less) dropped, and those
  // at most 8 points apart joined.
  static QList<std::pair<double, double>> mergedVerticalIntervals(QList<std::pair<double, double>> intervals);
  // Gaps between text blocks large enough for a figure, across the visible width, with their
  // halves when wide enough; at most 6.
  static QList<FigureCandidateRegion> figureCandidateRegions(const QList<QRectF>& textRects, const QRectF& visibleRect);

  // Paging. Pages of a web document are its logical pages.
  void nextPage();
  void previousPage();
  // Clamped into the document; the current page stays put. A web document without logical
  // pages is left alone.
  void goToPage(int pageIndex);  // 0-based

  // Zoom: the PDF scale factor (view points per page point) or the web page zoom; none
  // without a view.
  std::optional<double> zoomScale() const;
  // The current page's width to the view's width less 16 points a side; raises the maximum
  // scale when the page needs more. The fit holds while the view's width changes (a sidebar
  // opens, the window narrows) until the reader zooms any other way.
  void zoomToFitWidth();
  // The same without the side margins.
  void zoomToFullWidth();
  // Whether the attached PDF view keeps its page fitted to its width.
  bool fitsWidth() const;
  // The whole current page inside the view less 16 points a side, within the limits.
  void zoomToFitPage();
  // A reading column of max(42 %, width − 640 points) of the view less its margins.
  void zoomToReadingColumn();
  void zoomIn();   // × 1.2 (web 1.15, at most 4)
  void zoomOut();  // ÷ 1.2 (web 1.15, at least 0.5)
  // Back to fitting the width as the view resizes (web zoom 1).
  void resetZoom();
  // Within the view's limits (web 0.5...4).
  void setZoomScale(double scale);

  // Jumps to a vertical fraction, 0 the top and 1 the end; moves of less than 0.0015 of the
  // range are ignored.
  void setScrollRatio(double ratio);
  // Scrolls the web page to the ratio; the completion gets the ratio the page really reached,
  // or none when the script failed or answered something else than a number.
  void restoreWebScrollRatio(double ratio, std::function<void(std::optional<double>)> completion);
  // By a fraction of the visible height (at least 40 points), animated.
  void scrollByViewport(bool upward, double fraction);
  // By a distance; positive toward the start. An animated scroll eases out over `duration`.
  void scrollBy(double distance, bool animated, bool notify, Clock::Duration duration = scrollAnimationDuration);
  void scrollToTop();
  // The first page of the PDF from its top, fitted to width when asked (again on the next turn
  // of the event loop, after the view has settled); false without a PDF document.
  bool showDocumentStart(bool fitWidth);
  // Code shown in the web view: centres line n (1-based).
  void scrollToCodeLine(int line);
  // Web documents: puts the element with this id at the top of the window. The completion gets
  // whether the page has it, or none without a web view or while the page is not ready.
  void revealWebAnchor(const QString& id, std::function<void(std::optional<bool>)> completion = {});

  // Auto-scroll: moves the PDF down at a number of page heights per minute (at least 0.1),
  // measured on the page current at each tick, until the end or a stop. False, changing
  // nothing, when the timer cannot move the view: no PDF view (a web document included), or
  // one that is shorter than its window or already at its end.
  bool startAutoScroll(double pagesPerMinute);
  bool canAutoScroll() const;
  // True when it was running. Reports the stop to the handler either way.
  bool stopAutoScroll();
  bool isAutoScrolling() const { return bool(autoScrollTimer_); }
  double autoScrollPagesPerMinute() const { return autoScrollPagesPerMinute_; }
  void setAutoScrollStateHandler(AutoScrollStateHandler handler) { autoScrollStateHandler_ = std::move(handler); }

  // Keyboard glide: adds a distance to the pending total, which a 60-per-second tick spends
  // 32 % at a time (at most 34 points a tick) until less than 0.2 points remain. Returns the
  // new total.
  double queueKeyboardScroll(double distance);
  void stopKeyboardScroll();
  bool isKeyboardScrolling() const { return bool(keyboardScrollTimer_); }
  double keyboardScrollPendingDelta() const { return keyboardScrollPendingDelta_; }

  // Find. A PDF is searched off the main thread, term after term, over the document's cached
  // page texts, blind to case and accents; matches arrive in page order and are reported at most
  // every findUIUpdateInterval (the first at once) and finally when the last term is done. A web
  // document finds through its page's own find functions. Results of an older find are dropped.

  // At most this many matches are drawn, plus the current one beyond them.
  static constexpr int findHighlightLimit = 300;
  static constexpr std::chrono::milliseconds findUIUpdateInterval{120};

  // The page texts find searches, for the PDF the driver shows: where the page-text cache files
  // them and the driver that reads them. A document without one is read under an id of its own.
  void setPdfTextSource(const QString& documentId, DocumentDriverPtr driver);

  // Ends the current find: stops a running search, removes its highlights and forgets its
  // matches and query.
  virtual void clearFind();
  // True only when the trimmed query is the last find's query and that find has matches.
  virtual bool hasFindResults(const QString& query) const;
  // Shows the first match when none has been shown since the last clearFind(), else the next one.
  virtual FindMatchPosition revealFindMatch();
  // Steps to the next or previous match, wrapping around, and shows it.
  virtual FindMatchPosition findNextMatch();
  virtual FindMatchPosition findPreviousMatch();
  // Runs or continues a find; results arrive through onResult (possibly later, on the main
  // thread). An empty query, or no document, clears the find, sets the counter to "0/0" and
  // reports "No match" itself, without calling onResult.
  virtual void findNext(const QString& query, bool reveal, UIStore& ui, StatusStore& status,
                        FindResultHandler onResult);
  // A live find that leaves the view where it is, a web page's too (which otherwise shows its
  // first match itself): the query found again in a document that came in front, whose reader
  // is at a place of their own.
  virtual void findKeepingPlace(const QString& query, UIStore& ui, StatusStore& status, FindResultHandler onResult);
  // The attached web view's page has loaded: a find that waited for it runs now.
  void webDocumentReady();

  // Highlights every match of each (trimmed, non-blank) term in the whole PDF, at once; shows the
  // first when asked. Gives each term with its number of matches (0 each without a PDF).
  QList<std::pair<QString, int>> highlightTerms(const QStringList& terms, bool reveal);
  // The same on one page, showing its first match or else the page; the number of matches.
  int highlightTerms(const QStringList& terms, int pageIndex);
  // Finds the query in the whole PDF at once and shows its first match on the preferred page
  // (0-based), else its first; (0, 0) when nothing matches.
  FindMatchPosition revealSearchResult(const QString& query, int preferredPageIndex);
  // Web documents: marks the first of the terms the page finds (with the page's own find marks)
  // and shows its match nearest to the 0-based logical page (the first one for a page below 0) in
  // the middle of the window. The completion gets that term's number of matches, 0 when none
  // matched or without a web view.
  void highlightWebPassage(const QStringList& terms, int pageIndex, std::function<void(int matches)> completion);
  // Finds the query in the web page and shows the match whose surroundings best fit the context;
  // false without a web view or query. The page's answer sets the count and index later.
  bool revealWebSearchResult(const QString& query, const QString& context);

  // Whether a PDF search is still under way (its final report has not come yet).
  bool isFinding() const { return findCancelled_ != nullptr; }
  // The state of the last find.
  const QList<PdfTextSpan>& findMatches() const { return findMatches_; }
  int findIndex() const { return findIndex_; }
  const QString& lastFindQuery() const { return lastFindQuery_; }
  int webFindCount() const { return webFindCount_; }
  // The matches drawn in the attached PDF view as find highlights.
  const QList<PdfHighlight>& findHighlights() const { return findHighlights_; }
  // The match as a selection of characters of the attached view's page; empty when its page
  // has no text there.
  PdfSelection selection(const PdfTextSpan& match) const;

  // Read-along: the word being spoken, highlighted and kept in view. PDF words are weighed by
  // their length; a web page marks its words itself.

  // Drawn over the spoken word: orange, grown a little around it.
  static QColor karaokeColor();
  static constexpr QSizeF karaokeOutset{1.5, 1.0};
  static constexpr std::chrono::milliseconds karaokeFollowInterval{300};
  static constexpr std::chrono::milliseconds karaokeFollowDuration{280};

  // Web documents: tells the page where the narrated selection starts.
  void beginKaraoke(const QString& anchorText);
  // Highlights the word at a narration position and gives it: for a PDF the word, none without
  // tokens; for a web page the word the page reported for an earlier call. Pages are 1-based;
  // the chunk range counts in the page's text, or from the selection's start for a selection.
  std::optional<QString> showKaraoke(int pageStart, int pageEnd, const std::optional<QString>& selectionText,
                                     std::optional<FoldedString::Range> chunkRange,
                                     const std::optional<QString>& chunkText, double fraction, double chunkFraction);
  // Scrolls the word back into the middle of the view when it has left the middle 40 %, at most
  // once per karaokeFollowInterval; true when it acted.
  bool followKaraoke();
  // Brings the word into view whatever; false when there is none.
  bool revealKaraoke();
  // Removes the highlight; the tokens stay for the same narration.
  void clearKaraoke();

  const QList<KaraokeToken>& karaokeTokens() const { return karaokeTokens_; }
  std::optional<int> karaokeTokenIndex() const { return karaokeTokenIndex_; }
  const std::optional<PdfHighlight>& karaokeHighlight() const { return karaokeHighlight_; }
  const QString& lastWebKaraokeWord() const { return lastWebKaraokeWord_; }

  // The word pattern of read-along: letters and digits, joined by apostrophes or hyphens.
  static const QRegularExpression& karaokeWordPattern();
  // Where a selection is on a page's text: literally (blind to case and accents), across other
  // white space, or by its first word alone; none when none of these finds it.
  static std::optional<FoldedString::Range> karaokeSelectionScope(const QString& trimmedSelection,
                                                                  const QString& pageText);

 signals:
  // The visible part of the document changed (page, scroll, zoom); throttled. Carries the
  // attached PDF view, or null for a web document.
  void viewportChanged(QObject* pdfView);
  // The attached PDF view scrolled, resized or changed scale; every time, unthrottled.
  void viewportGeometryChanged(QObject* pdfView);
  // Another PDF view (or none) was attached.
  void pdfViewChanged();

 protected:
  DocumentViewportController();

  // Pages searched by one step of a PDF find on its worker; a step's matches are handled on the
  // main thread before the next step starts.
  int findPagesPerStep_ = 32;
  // Called on the main thread after the matches of each step were handled (a test seam).
  virtual void findStepDelivered() {}

 private:
  // An eased scroll of the PDF view, stepped by a timer.
  struct ScrollAnimation {
    QPointer<QObject> view;
    double from = 0;
    double to = 0;
    double lastSet = 0;  // where the last step put the view
    Clock::TimePoint start;
    Clock::Duration duration{};
    bool easeInOut = false;
    std::unique_ptr<Clock::RepeatingTimer> timer;
  };

  // The selection's first range and its page's text, when the selection starts on a page of the
  // document that has text.
  struct FirstSelectedPage {
    int pageNumber = 0;
    PdfSelectionRange range;
    const PdfPageText* text = nullptr;
  };
  std::optional<FirstSelectedPage> firstSelectedPage() const;
  // A view rectangle in window coordinates, normalised.
  static QRectF viewToWindow(const PdfViewSurface& view, const QRectF& viewRect);
  // The page's whole box in page space; none outside the attached document.
  std::optional<QRectF> pageBox(int pageIndex) const;

  void detachClipViewObserver();
  void emitViewportChanged();
  // What changing the attached view ends: timers, a running animation, the kept fraction.
  void stopViewMotion();
  std::optional<int> zoomPageIndex() const;
  // The page-step script for the attached web document's paging.
  QString webPageStep(double factor, double direction) const;
  // Fits the width and keeps it fitted as the view's width changes.
  void fitWidth(double sideInset);
  // An explicit zoom: the view no longer follows its width.
  void dropWidthFit();
  // The attached view's width changed since it was fitted: fitted again; its scale changed
  // some other way (a pinch, Ctrl+wheel): the fit is dropped.
  void refitWidthIfNeeded();
  void centerDocumentHorizontally();
  double maxScroll() const;
  // The PDF's vertical scroll position with the fraction the view could not take.
  double pdfScrollY() const;
  void setPdfScrollY(double y);
  void cancelScrollAnimation();
  void animationTick();
  // Moves the PDF to `target` over `duration`, easing out, or in and out.
  void animateScrollTo(double target, Clock::Duration duration, bool easeInOut);

  // Find.
  void reportFind(int matchCount, int currentMatch);
  void cancelRunningFind();
  void startFind(const QString& query, bool reveal, bool keepPlace, UIStore& ui, StatusStore& status,
                 FindResultHandler onResult);
  QCoro::Task<> searchPdf(quint64 generation, PdfDocument document, bool reveal);
  std::shared_ptr<const PdfFindText> findTextFor(const PdfDocument& document) const;
  // The whole document's matches of each term, at once, on this thread.
  QList<QList<PdfTextSpan>> searchWholeDocument(const QStringList& terms);
  void handleFindMatch(const PdfTextSpan& match, bool reveal);
  void updateFindHighlights();
  void applyHighlights();
  // Moves the current match by `step`, wrapping around, and shows it.
  FindMatchPosition stepFindMatch(int step);
  void revealWebFindMatch(int index);
  // A find in a page shown a window at a time: the first of the terms that matches anywhere,
  // counted page by page off the main thread, then marked by the page, which shows the match
  // whose element best fits the context, else the first on the page nearest `nearPage` (when
  // not below 0), else the first; none when `show` is false. `done` gets the number of matches
  // and the term that found them, unless another find came first.
  QCoro::Task<> findInWebBlocks(quint64 generation, std::shared_ptr<const WebPageBlocks> blocks, QStringList terms,
                                QString context, int nearPage, bool show,
                                std::function<void(int count, const QString& term)> done);
  void revealPDFFindMatch(int index);
  // Shows a match as the view's selection, the page scrolled so that it sits a third down.
  void showMatch(const PdfTextSpan& match);
  void placeSelectionInView(const PdfSelection& selection);

  // Read-along.
  void rebuildKaraokeTokensIfNeeded(const PdfDocument& document, int pageStart, int pageEnd,
                                    const std::optional<QString>& selectionText);
  void removeKaraokeHighlight();
  // The spoken word's box in page space, grown as drawn; none without one.
  std::optional<QRectF> karaokeBounds() const;
  void autoScrollTick();
  void keyboardScrollTick();

  QPointer<QObject> pdfObject_;
  PdfViewSurface* pdfSurface_ = nullptr;  // valid while pdfObject_ is set
  QPointer<QObject> webObject_;
  WebViewSurface* webSurface_ = nullptr;  // valid while webObject_ is set
  bool darkModeRenderingEnabled_ = false;
  // The PDF views fitted to their width: the margin asked for, and the width and scale of the
  // fit, so a change of either tells a resize from the reader's own zoom. Each tab has its view.
  struct WidthFit {
    double sideInset = 0;
    double width = 0;
    double scale = 0;
  };
  QHash<const QObject*, WidthFit> widthFits_;
  QSet<const QObject*> widthFitWatched_;  // whose end drops their fit
  bool fittingWidth_ = false;
  int webPageCount_ = 0;
  WebDocumentContent::Paging webPaging_ = WebDocumentContent::Paging::sliced;
  bool webFixedPages_ = false;
  std::optional<int> webReportedPage_;
  std::optional<QUuid> webDocumentId_;
  std::shared_ptr<const WebPageBlocks> webPageBlocks_;
  double webCenterRatio_ = 0;
  double webScrollRatio_ = 0;
  QString webSelectedText_;
  QString webSelectionPrefix_;

  QPointer<QObject> observedView_;
  QList<QMetaObject::Connection> observerConnections_;

  std::unique_ptr<Clock::RepeatingTimer> autoScrollTimer_;
  double autoScrollPagesPerMinute_ = 1.0;
  std::optional<Clock::TimePoint> autoScrollLastTickAt_;
  AutoScrollStateHandler autoScrollStateHandler_;
  std::unique_ptr<Clock::RepeatingTimer> keyboardScrollTimer_;
  double keyboardScrollPendingDelta_ = 0;
  std::optional<Clock::TimePoint> keyboardScrollLastTickAt_;

  std::unique_ptr<ScrollAnimation> scrollAnimation_;
  // The exact position last asked of the PDF view, while the view still shows it rounded.
  std::optional<double> preciseScrollY_;

  // Find.
  QList<PdfTextSpan> findMatches_;
  std::set<PdfTextSpan> findMatchSet_;  // the matches listed, each once
  int findIndex_ = 0;
  QString lastFindQuery_;
  QString activeFindQuery_;
  int webFindCount_ = 0;
  bool findHasRevealed_ = false;
  std::optional<Clock::TimePoint> findLastUIUpdateAt_;
  QStringList pendingFindTerms_;
  int pendingFindTermIndex_ = 0;
  // The running PDF search: its number (results of any other are stale), where it reports and
  // the flag that stops its worker.
  quint64 findGeneration_ = 0;
  FindResultHandler findReport_;
  QPointer<UIStore> findUI_;
  QPointer<StatusStore> findStatus_;
  std::shared_ptr<std::atomic<bool>> findCancelled_;
  // A find in a web page still loading, run once that view says its page is ready; any other
  // find, or clearing, drops it.
  struct WaitingWebFind {
    QPointer<QObject> view;
    QString query;
    bool reveal = false;
    bool keepPlace = false;
    FindResultHandler report;
    QPointer<UIStore> ui;
    QPointer<StatusStore> status;
  };
  std::optional<WaitingWebFind> waitingWebFind_;
  QString findSourceId_;
  DocumentDriverPtr findSourceDriver_;
  // The page texts of the document searched last, kept for the next query.
  std::shared_ptr<const PdfFindText> findText_;
  QList<PdfHighlight> findHighlights_;

  // Read-along.
  std::optional<int> karaokePage_;
  std::optional<PdfHighlight> karaokeHighlight_;
  std::optional<int> karaokeTokenIndex_;
  QString lastWebKaraokeWord_;
  std::optional<Clock::TimePoint> karaokeFollowLastCorrection_;
  QList<KaraokeToken> karaokeTokens_;
  std::optional<PdfDocument> karaokeCacheDocument_;
  std::optional<std::pair<int, int>> karaokeCacheRange_;
  std::optional<QString> karaokeCacheSelectionKey_;

  std::optional<Clock::TimePoint> lastViewportNotificationAt_;
  // The scheduled trailing post, by number; it posts only while it is still the one held.
  std::optional<quint64> pendingViewportNotification_;
  quint64 lastViewportNotificationTask_ = 0;
};
