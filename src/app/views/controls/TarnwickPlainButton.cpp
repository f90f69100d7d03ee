/*
 * Paints in two passes: the hover wash and the label go into an off-screen layer, which is then
 * drawn on the widget with the pressed opacity and scale. Pointer and press events only set
 * targets on two transitions; their ticks call update(), and painting reads their current values.
 * A subclass changes the label through labelSize() and paintLabel(), which have to agree, since
 * the size hint comes from the first and the drawing from the second.
 */
#include "app/views/controls/TarnwickPlainButton.h"

#include "app/views/controls/ProgressTransition.h"
#include "platform/Symbols.h"
#include "platform/desktop/ReduceMotion.h"

#include <QEnterEvent>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Raises red, green and blue by `amount` (of full scale) where the layer is painted, as a
// brightness adjustment does; the alpha stays.
void brighten(QImage& layer, double amount) {
  for (int y = 0; y < layer.height(); ++y) {
    // The cast relies on the layer's 32-bit format, in which each pixel of a line is one QRgb.
    auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
    for (int x = 0; x < layer.width(); ++x) {
      const QRgb pixel = line[x];
      const int alpha = qAlpha(pixel);
      if (alpha == 0) continue;
      // A premultiplied channel may not exceed its alpha, so the addition is scaled by alpha and
      // the sum capped there. At 0.035 an opaque pixel gains 8.925, rounded to 9, and one with
      // alpha 128 gains 4.48, rounded to 4.
      const int add = int(std::lround(amount * alpha));  // premultiplied
      line[x] = qRgba(std::min(alpha, qRed(pixel) + add), std::min(alpha, qGreen(pixel) + add),
                      std::min(alpha, qBlue(pixel) + add), alpha);
    }
  }
}
}  // namespace

// The transitions are children of the button and are deleted with it. Their callbacks ignore the
// value, because painting reads it from them.
TarnwickPlainButton::TarnwickPlainButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent),
      hover_(new ProgressTransition(this, [this](double) { update(); })),
      press_(new ProgressTransition(this, [this](double) { update(); })) {
  setText(text);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Qt also emits released() when a held pointer is dragged off the button, and pressed() when it
  // returns, so the look follows the pointer.
  connect(this, &QAbstractButton::pressed, this, [this] { setPressedLook(true); });
  connect(this, &QAbstractButton::released, this, [this] { setPressedLook(false); });
}

TarnwickPlainButton::~TarnwickPlainButton() = default;

QColor TarnwickPlainButton::foreground() const {
  return foreground_ ? foreground_->current() : palette().color(QPalette::WindowText);
}

void TarnwickPlainButton::setForeground(const DynamicColor& color) {
  foreground_ = color;
  update();
}

void TarnwickPlainButton::setSymbol(const QString& symbolName) {
  symbol_ = symbolName;
  updateGeometry();
  update();
}

void TarnwickPlainButton::setPadding(const QMargins& padding) {
  padding_ = padding;
  updateGeometry();
  update();
}

// Goes from 1 at rest to 0.74 when fully pressed; halfway it is 1 - 0.26 * 0.5 = 0.87.
double TarnwickPlainButton::paintOpacity() const { return 1.0 - (1.0 - pressedOpacity) * press_->value(); }

double TarnwickPlainButton::paintScale() const {
  // With reduced motion a press still shows, since paintOpacity() has no such exception.
  if (ReduceMotion::enabled()) return 1.0;
  return 1.0 - (1.0 - pressedScale) * press_->value();
}

int TarnwickPlainButton::symbolPixelSize() const {
  // A symbol sits a little taller than the letters of its font. A font given in pixels (every
  // token is) has that size: asking the font system would load a face for a button that may show
  // no letters at all.
  const int pixels = font().pixelSize() > 0 ? font().pixelSize() : QFontInfo(font()).pixelSize();
  // An 11-pixel font gives 13.2, so a side of 13.
  return int(std::lround(pixels * 1.2));
}

QSize TarnwickPlainButton::labelSize() const {
  const QFontMetrics metrics = fontMetrics();
  int width = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
  int height = text().isEmpty() ? 0 : metrics.height();
  if (!symbol_.isEmpty()) {
    const int side = symbolPixelSize();
    // The gap counts only between a symbol and a text: a side of 16 and a text of 40 make 16 + 5 +
    // 40 = 61.
    width += side + (text().isEmpty() ? 0 : labelSpacing);
    height = std::max(height, side);
  }
  return QSize(width, height);
}

QSize TarnwickPlainButton::sizeHint() const { return labelSize().grownBy(padding_); }

QSize TarnwickPlainButton::minimumSizeHint() const { return sizeHint(); }

void TarnwickPlainButton::paintLabel(QPainter& painter, const QRectF& rect) {
  const QSize size = labelSize();
  // Symbol and text are centred as one block: a label 61 wide in a rectangle of 100 starts 19.5
  // from its left edge.
  qreal x = rect.left() + (rect.width() - size.width()) / 2;
  const QColor color = foreground();
  if (!symbol_.isEmpty()) {
    const int side = symbolPixelSize();
    const QPixmap glyph = Symbols::glyph(symbol_, side, color, painter.device()->devicePixelRatioF());
    const QSizeF drawn = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF(x + (side - drawn.width()) / 2, rect.center().y() - drawn.height() / 2), glyph);
    x += side + (text().isEmpty() ? 0 : labelSpacing);
  }
  if (!text().isEmpty()) {
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
  }
}

void TarnwickPlainButton::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The wash and the label are drawn into one layer, so the brightness, opacity and scale act
  // on both together.
  QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  // The layer is sized in device pixels but painted in logical ones: at a ratio of 2, a button of
  // 100 by 30 gets 200 by 60 pixels and stays sharp.
  layer.setDevicePixelRatio(ratio);
  // A new QImage has undefined contents, so it must be cleared before anything is blended into it.
  layer.fill(Qt::transparent);
  {
    // The enclosing block ends this painter before brighten() changes the pixels directly.
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double hover = hover_->value();
    if (hover > 0) {
      QColor wash = Palette::accent();
      wash.setAlphaF(float(washOpacity * hover));
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
      painter.fillPath(shape, wash);
    }
    paintLabel(painter, QRectF(rect()).marginsRemoved(padding_.toMarginsF()));
  }
  if (hover_->value() > 0) brighten(layer, hoverBrightness * hover_->value());

  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(paintOpacity());
  const double scale = paintScale();
  if (scale != 1.0) {
    const QPointF centre = QRectF(rect()).center();
    // Scaling works from the origin, so the centre is moved there and back; without this the
    // button would shrink towards its top left corner.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
  }
  painter.drawImage(QPointF(0, 0), layer);
}

void TarnwickPlainButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  setCursor(Qt::PointingHandCursor);
  hover_->moveTo(1, hoverDuration, ReduceMotion::enabled());
  QAbstractButton::enterEvent(event);
}

void TarnwickPlainButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  // The arrow, whatever this button showed before the pointer came.
  setCursor(Qt::ArrowCursor);
  hover_->moveTo(0, hoverDuration, ReduceMotion::enabled());
  QAbstractButton::leaveEvent(event);
}

void TarnwickPlainButton::setPressedLook(bool pressed) {
  // A release before the 80 milliseconds are over turns back from the value reached so far,
  // without a jump.
  press_->moveTo(pressed ? 1 : 0, pressDuration, ReduceMotion::enabled());
}

void TarnwickPlainButton::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  // Shown before its first painting: its symbol is drawn on a worker meanwhile.
  if (const auto [name, side] = shownSymbol(); !name.isEmpty()) Symbols::prepareGlyph(name, side, devicePixelRatioF());
}

void TarnwickPlainButton::changeEvent(QEvent* event) {
  // The font decides both the text's measurements and the symbol's side, so the layout has to ask
  // for the size again.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QAbstractButton::changeEvent(event);
}
