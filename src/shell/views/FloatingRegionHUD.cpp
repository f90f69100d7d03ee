/*
 * Draws a captured picture in a translucent widget and lets the pointer move, resize or close it.
 * The stored size, offset and image come from the UI store. Its change signal runs sync(), which
 * refreshes the drawn image and the layout, and paintEvent() draws the result. Moves and resizes
 * share one Gesture record that is filled on press, passes a distance threshold, and is written to
 * the store only on release. The widget is larger than the picture, so most geometry starts from
 * pictureRect() and outerMargins().
 */
#include "shell/views/FloatingRegionHUD.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/views/controls/SoftShadow.h"
#include "platform/Symbols.h"
#include "platform/pdf/PdfDarkRendering.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// A white symbol on a dark circle with a faint white ring: the HUD's two controls.
void paintControl(QPainter& painter, const QRectF& circle, const QString& symbol, int points, double fillOpacity,
                  double ringOpacity, double devicePixelRatio) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, float(fillOpacity)));
  // The half-pixel inset keeps the 1-wide ring, which is centred on its path, inside the given
  // circle instead of clipped at the widget's edge.
  painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(ringOpacity)), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
  // The point size is resolved through the font to pixels, so the symbol gets the size that text
  // of that font would have.
  const int side = int(std::lround(QFontInfo(FontToken::make(points, QFont::Bold)).pixelSize()));
  const QPixmap glyph = Symbols::glyph(symbol, side, Qt::white, devicePixelRatio);
  const QSizeF glyphSize = glyph.deviceIndependentSize();
  painter.drawPixmap(QPointF(circle.center().x() - glyphSize.width() / 2, circle.center().y() - glyphSize.height() / 2),
                     glyph);
}

double distance(QSizeF translation) { return std::hypot(translation.width(), translation.height()); }
}  // namespace

// The close button: runs the close action on a click.
class FloatingRegionCloseButton : public QAbstractButton {
 public:
  explicit FloatingRegionCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("closeFloatingRegion"));
    setFixedSize(FloatingRegionHUD::controlSide, FloatingRegionHUD::controlSide);
    setToolTip(QStringLiteral("Close floating region"));
    setAccessibleName(QStringLiteral("Close floating region"));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintControl(painter, QRectF(rect()), QStringLiteral("xmark"), 10, 0.78, 0.22, devicePixelRatioF());
  }
  // Only the circle is the button.
  bool hitButton(const QPoint& position) const override {
    // With a side of 22 the radius is 11: a click at (0, 0) lies about 15.6 from the centre (11,
    // 11) and misses.
    return QLineF(QPointF(position), QRectF(rect()).center()).length() <= width() / 2.0;
  }
};

// The resize handle: drags resize the HUD, keeping its proportions.
class FloatingRegionResizeHandle : public QWidget {
 public:
  FloatingRegionResizeHandle(FloatingRegionHUD* hud, QWidget* parent) : QWidget(parent), hud_(hud) {
    setObjectName(QStringLiteral("resizeFloatingRegion"));
    setFixedSize(FloatingRegionHUD::controlSide, FloatingRegionHUD::controlSide);
    setToolTip(QStringLiteral("Drag to resize"));
    setCursor(Qt::SizeFDiagCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintControl(painter, QRectF(rect()), QStringLiteral("arrow.down.right.and.arrow.up.left"), 9, 0.72, 0.2,
                 devicePixelRatioF());
  }
  void mousePressEvent(QMouseEvent* event) override {
    // An ignored press goes on to the HUD, which also turns away any button but the left.
    if (event->button() != Qt::LeftButton) return event->ignore();
    hud_->beginResize(event->globalPosition());
  }
  void mouseMoveEvent(QMouseEvent* event) override { hud_->moveResize(event->globalPosition()); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) hud_->endResize(event->globalPosition());
  }

 private:
  FloatingRegionHUD* hud_;
};

// The larger raw drag distance picks the axis, before the ratio is applied. For 200 by 100 dragged
// by (10, 30) the ratio is 2 and the vertical part wins: 2 * 30 = 60 gives 260 by 130.
QSizeF FloatingRegionHUD::displaySize(QSizeF size, QSizeF translation) {
  const double width = size.width();
  const double height = size.height();
  // The lower bound keeps the ratio above zero, as the height below is divided by it.
  const double ratio = std::max(height >= 1 ? width / height : width, minimumRatio);
  const double tx = translation.width();
  const double ty = translation.height();
  const double change = std::abs(tx) >= std::abs(ty) ? tx : ratio * ty;
  const double shownWidth = std::max(width + change, minimumWidth);
  // The minimum height takes precedence over the ratio: 400 by 20 narrowed to 60 would be 3 high
  // and becomes 60 by 40. paintEvent() then fits the picture inside that frame.
  const double shownHeight = std::max(shownWidth / ratio, minimumHeight);
  return QSizeF(shownWidth, shownHeight);
}

FloatingRegionHUD::FloatingRegionHUD(UIStore& ui, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), ui_(ui), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("floatingRegionHUD"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setToolTip(helpText());
  auto* close = new FloatingRegionCloseButton(this);
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
  closeButton_ = close;
  resizeHandle_ = new FloatingRegionResizeHandle(this, this);
  closeButton_->hide();
  resizeHandle_->hide();
  connect(&ui_, &UIStore::changed, this, &FloatingRegionHUD::sync);
  // Runs last, since the layout it triggers moves both controls and needs them created.
  sync();
}

QMargins FloatingRegionHUD::outerMargins() const {
  const QMargins shadow = SoftShadow::margins(shadowBlur, QPointF(0, shadowDrop));
  // The close button sits beyond the top-trailing corner with its own shadow around it.
  const QMargins close = SoftShadow::margins(closeShadowBlur, QPointF(0, closeShadowDrop));
  // Each side takes the larger of the picture's shadow and what the controls need. The handle has
  // no shadow, so the bottom needs only the overshoot.
  return QMargins(shadow.left(), std::max(shadow.top(), controlOvershoot + close.top()),
                  std::max(shadow.right(), controlOvershoot + close.right()),
                  std::max(shadow.bottom(), controlOvershoot));
}

QSizeF FloatingRegionHUD::shownSize() const {
  // Until the drag passes the threshold the translation counts as zero, so a plain press on the
  // handle changes nothing.
  return displaySize(ui_.floatingRegionSize(), resize_ && resize_->started ? resize_->translation : QSizeF(0, 0));
}

QRect FloatingRegionHUD::pictureRect() const {
  const QSizeF shown = shownSize();
  const QMargins margins = outerMargins();
  return QRect(margins.left(), margins.top(), int(std::lround(shown.width())), int(std::lround(shown.height())));
}

QRect FloatingRegionHUD::placedIn(const QRect& area) const {
  const QRect picture = pictureRect();
  const QMargins margins = outerMargins();
  const QSizeF offset = ui_.floatingRegionOffset();
  // `right` is the edge just past the picture, hence the + 1: QRect::right() is the last column
  // inside.
  int right = area.right() + 1 - restingInset + int(std::lround(offset.width()));
  int top = area.top() + restingInset + int(std::lround(offset.height()));
  // Moved or grown past an edge, the picture comes back inside the area, its controls too (the
  // bar beside the area would cover what lies past it); the leading and top edges win.
  right = std::min(right, area.right() + 1 - restingInset);
  // The later bound wins when both cannot hold. In an area from 0 to 800 with a 200-wide picture
  // and an offset of -900, `right` goes from -108 to 8 + 200 = 208, so the picture starts at 8.
  right = std::max(right, area.left() + restingInset + picture.width());
  top = std::min(top, area.bottom() + 1 - restingInset - picture.height());
  top = std::max(top, area.top() + restingInset);
  return QRect(right - picture.width() - margins.left(), top - margins.top(),
               picture.width() + margins.left() + margins.right(), picture.height() + margins.top() + margins.bottom());
}

void FloatingRegionHUD::sync() {
  const std::optional<QImage>& image = ui_.floatingRegionImage();
  const bool dark = ui_.isDarkMode();
  // The cache key tells whether the pixels are the same without comparing them. image_ is read
  // only when both optionals hold a value, because the first test has already settled the other
  // cases.
  const bool imageChanged =
      image.has_value() != image_.has_value() || (image && image->cacheKey() != image_->cacheKey());
  // The dark rendering is made again only when the image or the mode changed, not on every change
  // of the store.
  if (imageChanged || dark != dark_ || shownImage_.isNull() != !image) {
    image_ = image;
    dark_ = dark;
    shownImage_ = !image_ ? QImage() : dark_ ? PdfDarkRendering::apply(*image_) : *image_;
    update();
  }
  // During a started resize moveResize() does the layout, so a store change in the middle of the
  // drag leaves it alone.
  if (!resize_ || !resize_->started) relayout();
}

void FloatingRegionHUD::relayout() {
  const QRect picture = pictureRect();
  const QMargins margins = outerMargins();
  const QSize size(picture.width() + margins.left() + margins.right(),
                   picture.height() + margins.top() + margins.bottom());
  if (size != this->size()) {
    // Growing or shrinking keeps the picture's top-trailing corner where it is.
    const int right = geometry().right();
    // From x 100 and width 300, growing to 340 gives x = 399 + 1 - 340 = 60. The right margin does
    // not depend on the size, so fixing the widget's right edge also fixes the picture's.
    setGeometry(width() > 0 ? right + 1 - size.width() : x(), y(), size.width(), size.height());
  }
  placeControls();
  update();
}

void FloatingRegionHUD::placeControls() {
  const QRect picture = pictureRect();
  // Each control reaches 8 past the picture and overlaps it by 14, its side being 22.
  closeButton_->move(picture.right() + 1 + controlOvershoot - controlSide, picture.top() - controlOvershoot);
  resizeHandle_->move(picture.right() + 1 + controlOvershoot - controlSide,
                      picture.bottom() + 1 + controlOvershoot - controlSide);
  closeButton_->raise();
  resizeHandle_->raise();
}

void FloatingRegionHUD::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  update();
  closeButton_->setVisible(hovering);
  resizeHandle_->setVisible(hovering);
}

void FloatingRegionHUD::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void FloatingRegionHUD::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // A gesture in progress keeps the controls, though the pointer may run ahead of the picture.
  if (!resize_ && !move_) setHovering(false);
}

// The threshold is tested only until the gesture starts, so dragging back near the press point
// does not cancel it. A delta of (6, 8) has length 10 and starts it. Global positions are used
// because the widget moves under the pointer, which would shift local ones.
void FloatingRegionHUD::updateGesture(Gesture& gesture, QPointF globalPosition) {
  const QPointF delta = globalPosition - gesture.pressedAt;
  const QSizeF translation(delta.x(), delta.y());
  if (!gesture.started && distance(translation) < gestureThreshold) return;
  gesture.started = true;
  gesture.translation = translation;
}

void FloatingRegionHUD::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pictureRect().contains(event->position().toPoint())) {
    event->ignore();
    return;
  }
  move_ = Gesture{event->globalPosition(), pos(), false, QSizeF(0, 0)};
}

void FloatingRegionHUD::mouseMoveEvent(QMouseEvent* event) {
  if (!move_) return event->ignore();
  updateGesture(*move_, event->globalPosition());
  if (!move_->started) return;
  // Adding the whole translation to the start position, not step by step, keeps rounding from
  // building up.
  move(move_->startPosition +
       QPoint(int(std::lround(move_->translation.width())), int(std::lround(move_->translation.height()))));
}

void FloatingRegionHUD::mouseReleaseEvent(QMouseEvent* event) {
  if (!move_ || event->button() != Qt::LeftButton) return event->ignore();
  updateGesture(*move_, event->globalPosition());
  const Gesture gesture = *move_;
  // Cleared before the store is changed, with the copy carrying the values on. A press that never
  // became a drag ends here without touching the stored offset.
  move_.reset();
  if (!gesture.started) return;
  const QSizeF offset = ui_.floatingRegionOffset();
  // The translation is added unclamped; placedIn() brings the picture back inside the area when it
  // computes the place.
  ui_.setFloatingRegionOffset(
      QSizeF(offset.width() + gesture.translation.width(), offset.height() + gesture.translation.height()));
  // leaveEvent() keeps the controls during a drag, so a pointer that has left by now is caught up
  // with here.
  if (!rect().contains(mapFromGlobal(QCursor::pos()))) setHovering(false);
}

void FloatingRegionHUD::beginResize(QPointF globalPosition) {
  resize_ = Gesture{globalPosition, pos(), false, QSizeF(0, 0)};
}

void FloatingRegionHUD::moveResize(QPointF globalPosition) {
  if (!resize_) return;
  updateGesture(*resize_, globalPosition);
  if (resize_->started) relayout();
}

void FloatingRegionHUD::endResize(QPointF globalPosition) {
  if (!resize_) return;
  updateGesture(*resize_, globalPosition);
  const Gesture gesture = *resize_;
  // Must come before the new size is stored: shownSize() adds a live translation to the stored
  // size, and the drag would count twice. It also lets sync() lay out again.
  resize_.reset();
  if (!gesture.started) return;
  // The same formula as shownSize() used during the drag, so the picture does not jump on release.
  ui_.setFloatingRegionSize(displaySize(ui_.floatingRegionSize(), gesture.translation));
  relayout();
}

QMenu* FloatingRegionHUD::makeContextMenu() {
  auto* menu = new QMenu(this);
  // Every request builds a new menu, which frees itself on closing; popup() returns at once, so
  // the caller cannot delete it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(closeMenuTitle(), this, [this] {
    if (onClose_) onClose_();
  });
  return menu;
}

void FloatingRegionHUD::contextMenuEvent(QContextMenuEvent* event) { makeContextMenu()->popup(event->globalPos()); }

void FloatingRegionHUD::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF frame = pictureRect();
  QColor shadow(Qt::black);
  shadow.setAlphaF(float(shadowOpacity));
  SoftShadow::paint(painter, frame, 0, shadow, shadowBlur, QPointF(0, shadowDrop));
  if (shownImage_.isNull()) return;
  // The picture keeps its proportions inside the frame.
  const QSizeF imageSize = shownImage_.deviceIndependentSize();
  // A 400 by 20 image in a 60 by 40 frame is drawn 60 by 3, centred.
  const QSizeF fitted = imageSize.scaled(frame.size(), Qt::KeepAspectRatio);
  const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2, fitted.width(),
                      fitted.height());
  painter.drawImage(target, shownImage_);
  if (dark_) {
    // The saved state keeps the multiply mode and the low opacity from reaching the close button's
    // shadow below.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setOpacity(tintOpacity);
    painter.fillRect(target, tintColor());
    painter.restore();
  }
  // The close button's own small shadow, drawn here beneath it: the button keeps its size.
  if (closeButton_->isVisible()) {
    QColor closeShadow(Qt::black);
    closeShadow.setAlphaF(float(closeShadowOpacity));
    SoftShadow::paint(painter, QRectF(closeButton_->geometry()), controlSide / 2.0, closeShadow, closeShadowBlur,
                      QPointF(0, closeShadowDrop));
  }
}
