#pragma once

#include "base/ForegroundWork.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPageLayout.h"
#include "platform/pdf/PdfTileRenderer.h"
#include "platform/pdf/PdfViewSurface.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The PDF view: the pages of a document in one continuous vertical column with page breaks,
// drawn in tiles on worker threads, so scrolling and zooming never wait for the engine. While a
// new zoom is drawn, the nearest zoom already drawn is shown scaled. Text is selected by
// dragging (a double click takes a word) and copied with Ctrl+C; highlights are drawn over the
// pages; a click can be claimed by a note handler before selection starts. A click on a link
// follows it: into the document, or out of it for web and mail addresses only
// (externalLinkRequested). Ctrl+wheel and the touchpad's pinch zoom around the pointer.
//
// The view holds no application state: the viewport controller and the document host drive it
// through PdfViewSurface.
class PdfView : public QAbstractScrollArea, public PdfViewSurface {
  Q_OBJECT
 public:
  // Asked on a left click on a page, before selection: whether a note is there and the click
  // was taken (opening its editor). Gets the page, the point in page space and the screen point.
  using NoteClickHandler = std::function<bool(int page, QPointF pagePoint, QPoint screenPoint)>;

  explicit PdfView(QWidget* parent = nullptr);
  ~PdfView() override;

  // While one lives, the view asks for no tiles; as the last one ends it asks once, for what it
  // shows then. A host that installs a document, then its scale limits, its fit and a saved place
  // holds one around all of it, so the first tiles are drawn at the scale and place the reader
  // sees, not at each step on the way there.
  class TileRequestHold {
   public:
    explicit TileRequestHold(PdfView& view);
    ~TileRequestHold();
    TileRequestHold(const TileRequestHold&) = delete;
    TileRequestHold& operator=(const TileRequestHold&) = delete;

   private:
    QPointer<PdfView> view_;
  };

  // Shows a document from its first page (none empties the view). Installing the document
  // already shown does nothing.
  void setDocument(std::optional<PdfDocument> document);

  QColor backgroundColor() const { return background_; }
  void setBackgroundColor(const QColor& color);
  bool displaysPageBreaks() const { return pageBreaks_; }
  void setDisplaysPageBreaks(bool on);

  void setNoteClickHandler(NoteClickHandler handler) { noteClickHandler_ = std::move(handler); }

  // Whether every tile of the visible pages at the current zoom and look has been drawn.
  bool isRenderingComplete() const;
  // While a painting of the whole view takes the tiles that finished since the event loop last
  // turned: what they complete, that painting shows.
  bool paintingCollectedTiles() const { return paintingCollected_; }
  const PdfTileRenderer& renderer() const { return renderer_; }
  // What a page the engine could not draw shows in its place ("Page 1 could not be drawn: …",
  // "Page 1 is too heavy to draw."), or none while nothing failed for it.
  std::optional<QString> undrawnPageSentence(int index) const;
  // Runs on the worker before each tile is drawn (PdfTileRenderer::WorkerHook): for tests that
  // watch what is drawn.
  void setTileWorkerHook(PdfTileRenderer::WorkerHook hook) { renderer_.setWorkerHook(std::move(hook)); }

  // PdfViewSurface
  QObject* surfaceObject() override { return this; }
  QMetaObject::Connection onScrolled(QObject* context, std::function<void()> fn) override;
  QMetaObject::Connection onGeometryChanged(QObject* context, std::function<void()> fn) override;
  const PdfDocument* document() const override { return document_ ? &*document_ : nullptr; }
  int pageCount() const override { return layout_.pageCount(); }
  QSizeF pageSize(int index) const override { return layout_.pageSize(index); }
  const PdfPageText* pageText(int index) override;
  QRectF viewBounds() const override;
  std::optional<int> pageAt(QPointF viewPoint, bool nearest) const override;
  std::optional<int> currentPageIndex() const override;
  QList<int> visiblePages() const override;
  QPointF convertToPage(QPointF viewPoint, int page) const override;
  QPointF convertFromPage(QPointF pagePoint, int page) const override;
  QRectF convertRectToPage(const QRectF& viewRect, int page) const override;
  QRectF convertRectFromPage(const QRectF& pageRect, int page) const override;
  QPointF convertToWindow(QPointF viewPoint) const override;
  QPointF convertToScreen(QPointF viewPoint) const override;
  double scaleFactor() const override { return scale_; }
  void setScaleFactor(double scale) override;
  double minScaleFactor() const override { return minScale_; }
  void setMinScaleFactor(double scale) override;
  double maxScaleFactor() const override { return maxScale_; }
  void setMaxScaleFactor(double scale) override;
  bool autoScales() const override { return autoScales_; }
  void setAutoScales(bool on) override;
  double scaleFactorForSizeToFit() const override;
  QPointF scrollPosition() const override;
  void setScrollPosition(QPointF position) override;
  QSizeF documentSize() const override { return layout_.documentSize(); }
  void goToPage(int index) override;
  void goToNextPage() override;
  void goToPreviousPage() override;
  void goToPagePoint(int index, QPointF pagePoint) override;
  bool colorInversion() const override { return inversion_; }
  void setColorInversion(bool on) override;
  PdfSelection selection() const override { return selection_; }
  void setSelection(const PdfSelection& selection) override;
  QString selectedText() override;
  QList<PdfHighlight> highlights() const override { return highlights_; }
  void setHighlights(const QList<PdfHighlight>& highlights) override;
  void reloadPages(const QList<int>& pages = {}) override;
  void endEditing() override;

  // The link under a view point, if any.
  std::optional<PdfLink> linkAt(QPointF viewPoint);

  // The touchpad's pinch (and Ctrl+wheel): zooms by 1 + magnification around a view point.
  void magnify(double magnification, QPointF viewPoint);

 signals:
  // The visible part moved (every scroll, also a wheel turn at either end).
  void scrolled();
  // The view's size or scale changed (by more than half a pixel or 0.001).
  void geometryChanged();
  void scaleChanged();
  void currentPageChanged();
  void documentChanged();
  // The pages moved within the column without a scale change: the sizes of a long document
  // arrived from the background.
  void layoutChanged();
  void selectionChanged();
  // Every tile of the visible pages is drawn.
  void renderingFinished();
  // The reader clicked a link to an http, https or mailto address (nothing else leaves).
  void externalLinkRequested(const QUrl& url);
  // The reader clicked a link to a place in the document; the view moves there right after.
  void internalLinkFollowing();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Lays the pages out again at scale_, keeping `anchor` (a view point) over the same page
  // point when given.
  void relayout(std::optional<QPointF> anchor = std::nullopt);
  void applyScale(double scale, std::optional<QPointF> anchor);
  void afterScroll();
  void reportViewportChangeIfNeeded();
  void requestTiles();
  void noteRenderingProgress();
  // The first screen of a new document is on screen, or will not be painted.
  void firstScreenShown();
  QList<PdfTileKey> visibleTiles(const QRectF& documentRect) const;
  int currentZoomKey() const;
  std::optional<PdfCaret> caretAt(QPointF viewPoint);
  const QList<PdfLink>& pageLinks(int page);
  void followLink(const PdfLink& link);
  QColor shown(const QColor& color) const;
  // Where a tile lies in the viewport.
  QRectF tileInView(const PdfTileKey& key) const;
  void paintOverlay(QPainter& painter, int page, const QRectF& pageRect, const PdfSelection& selection,
                    const QColor& color, QSizeF outset);
  QCoro::Task<> loadPageSizes(PdfDocument document, quint64 generation);
  QCoro::Task<> loadPageText(PdfPage page, quint64 generation);
  void keepPageText(int index, std::shared_ptr<PdfPageText> text);

  std::optional<PdfDocument> document_;
  quint64 documentGeneration_ = 0;
  QList<QSizeF> sizes_;
  PdfPageLayout layout_;
  PdfTileRenderer renderer_;

  double scale_ = 1;
  double minScale_ = 0.1;
  double maxScale_ = 6;
  bool autoScales_ = false;
  bool pageBreaks_ = true;
  bool inversion_ = false;
  QColor background_ = QColor(0xdd, 0xd4, 0xc4);

  QRectF lastReportedBounds_;
  double lastReportedScale_ = 0;
  std::optional<int> lastCurrentPage_;
  bool renderingComplete_ = false;
  // While a painting of the whole view collects the tiles that finished since the last turn of
  // the event loop: it shows them, so nothing asks for another painting.
  bool paintingCollected_ = false;
  // From a new document until its first screen is drawn: background work makes way meanwhile.
  std::optional<ForegroundWork::Scope> firstDrawing_;
  bool sizesPending_ = false;
  int tileRequestHolds_ = 0;
  bool tilesAskedWhileHeld_ = false;

  QHash<int, std::shared_ptr<PdfPageText>> texts_;
  QList<int> textOrder_;
  // Pages whose text is read on a worker: too slow to read on this thread.
  QSet<int> textsComing_;
  PdfSelection selection_;
  QList<PdfHighlight> highlights_;
  std::optional<PdfCaret> selectionAnchor_;
  NoteClickHandler noteClickHandler_;
  QHash<int, QList<PdfLink>> links_;
  // The link a press landed on; followed when the button comes up over it.
  std::optional<PdfLink> pressedLink_;
};
