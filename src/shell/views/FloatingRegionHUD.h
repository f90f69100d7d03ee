#pragma once

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class UIStore;

// A captured page region kept over the document as a floating picture while the document
// scrolls. It rests at the top-trailing corner of the document area, moved from there by the
// offset in the UI store, at the size in the UI store. Dragging the picture moves it; the handle
// at its bottom-trailing corner resizes it keeping its proportions; both gestures start after
// 10 points and are committed to the UI store when they end. The close button and the handle
// show only while the pointer is over it, 8 points beyond its corners. In dark mode the picture
// gets the PDF view's dark treatment and the warm tint over it.
class FloatingRegionHUD : public QWidget {
  Q_OBJECT
 public:
  static constexpr double minimumWidth = 60;
  static constexpr double minimumHeight = 40;
  static constexpr double minimumRatio = 0.01;
  static constexpr double gestureThreshold = 10;
  static constexpr int controlSide = 22;
  static constexpr int controlOvershoot = 8;
  // From the document area's top-trailing corner to the picture's, so the controls beyond the
  // corner stay inside the area.
  static constexpr int restingInset = controlOvershoot;
  static constexpr double shadowOpacity = 0.28;
  static constexpr double shadowBlur = 10;
  static constexpr double shadowDrop = 5;
  static constexpr double closeShadowOpacity = 0.3;
  static constexpr double closeShadowBlur = 4;
  static constexpr double closeShadowDrop = 2;
  static constexpr double tintOpacity = 0.1;
  static QColor tintColor() { return QColor::fromRgbF(0.95f, 0.90f, 0.82f); }
  static QString helpText() { return QStringLiteral("Drag to move · Hover to resize or close"); }
  static QString closeMenuTitle() { return QStringLiteral("Close Floating Region"); }

  // The size shown for the stored size and a resize translation: the horizontal part of the
  // drag, or the vertical part times the width-to-height ratio when that is larger, is added to
  // the width (at least 60); the height follows the ratio (at least 40). A stored height below 1
  // makes the width itself serve as the ratio.
  static QSizeF displaySize(QSizeF size, QSizeF resizeTranslation);

  FloatingRegionHUD(UIStore& ui, std::function<void()> onClose, QWidget* parent = nullptr);

  // The picture's size as shown now, with a resize in progress.
  QSizeF shownSize() const;
  // The picture in the widget's coordinates; the rest of the widget holds the shadow and the
  // controls beyond the corners.
  QRect pictureRect() const;
  QMargins outerMargins() const;
  // Where the widget goes in the document area with the committed offset.
  QRect placedIn(const QRect& area) const;
  bool isHovering() const { return hovering_; }
  QWidget* closeButton() const { return closeButton_; }
  QWidget* resizeHandle() const { return resizeHandle_; }
  // The picture as drawn: the stored image, or its dark rendering in dark mode.
  const QImage& shownImage() const { return shownImage_; }
  // The context menu, with its one item that closes the floating region.
  QMenu* makeContextMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class FloatingRegionResizeHandle;

  // A drag that becomes a gesture once it has gone 10 points.
  struct Gesture {
    QPointF pressedAt;  // global
    QPoint startPosition;
    bool started = false;
    QSizeF translation{0, 0};
  };

  void sync();
  void setHovering(bool hovering);
  // Lays the widget out for the shown size, keeping the picture's top-trailing corner in place.
  void relayout();
  void placeControls();
  void updateGesture(Gesture& gesture, QPointF globalPosition);
  void beginResize(QPointF globalPosition);
  void moveResize(QPointF globalPosition);
  void endResize(QPointF globalPosition);

  UIStore& ui_;
  std::function<void()> onClose_;
  std::optional<QImage> image_;
  bool dark_ = false;
  QImage shownImage_;
  bool hovering_ = false;
  std::optional<Gesture> move_;
  std::optional<Gesture> resize_;
  QWidget* closeButton_ = nullptr;
  QWidget* resizeHandle_ = nullptr;
};
