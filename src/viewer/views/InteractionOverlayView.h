#pragma once

#include "app/state/VisualRegionSelection.h"
#include "shell/views/RegionSelectionReporter.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class DocumentViewportController;
class UIStore;

// Lies over the document area. Outside region selection mode it is transparent to the mouse, so
// clicks, drags and the wheel reach the document; in the mode it takes every mouse event, shows
// the crosshair and draws the rubber band of a drag. A drag of at least 8 by 8 points is turned
// into a page region by the viewport controller and reported; the overlay never stores it: the
// selected region comes back through the UI store and is outlined on its page while the
// document scrolls and zooms. Main thread only.
class InteractionOverlayView : public QWidget, public RegionSelectionReporter {
  Q_OBJECT
 public:
  static constexpr double minimumDragSide = 8;
  // An outline further than this outside the overlay is not drawn.
  static constexpr double outlineReach = 80;
  static constexpr double lineWidth = 2;
  // The rubber band, then the outline of the selected region.
  static constexpr double bandFillAlpha = 0.16;
  static constexpr double bandStrokeAlpha = 0.95;
  static constexpr double outlineFillAlpha = 0.14;
  static constexpr double outlineStrokeAlpha = 0.96;
  // The desktop's orange.
  static QColor orange() { return QColor(255, 149, 0); }
  // Dash lengths in points: on, off.
  static QList<qreal> bandDashes() { return {6, 4}; }
  static QList<qreal> outlineDashes() { return {7, 4}; }

  explicit InteractionOverlayView(UIStore& ui, QWidget* parent = nullptr);
  InteractionOverlayView(UIStore& ui, DocumentViewportController& controller, QWidget* parent = nullptr);
  ~InteractionOverlayView() override;

  void setOnSelection(Handler handler) override { onSelection_ = std::move(handler); }

  bool selectionMode() const { return selectionMode_; }
  // The rubber band of the drag in progress, in the overlay's coordinates.
  std::optional<QRectF> dragBand() const;
  // The selected region's outline as drawn now, in the overlay's coordinates.
  const std::optional<QRectF>& selectedRegionPath() const { return selectedRegionPath_; }
  bool crosshairCursorPushed() const { return crosshairCursorPushed_; }
  // How often the outline was worked out again after viewport changes.
  int regionRefreshCount() const { return regionRefreshCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Applies the UI store: the mode and the selected region.
  void sync();
  void refreshDragPath();
  void refreshSelectedRegionPath();
  // The crosshair is on the cursor stack exactly while the mode is on and the overlay shows.
  void updateCrosshairCursor();
  void queueRegionRefresh();
  void observePdfView();

  UIStore& ui_;
  DocumentViewportController& controller_;
  bool selectionMode_ = false;
  std::optional<VisualRegionSelection> selectedRegion_;
  Handler onSelection_;
  std::optional<QPointF> dragStart_;
  std::optional<QPointF> dragCurrent_;
  std::optional<QRectF> selectedRegionPath_;
  bool crosshairCursorPushed_ = false;
  bool regionRefreshQueued_ = false;
  int regionRefreshCount_ = 0;
  QPointer<QObject> observedPdfView_;
  QList<QMetaObject::Connection> pdfViewConnections_;
};
