/*
 * Narrows the plain button to a fixed square with one symbol by replacing how the label is
 * measured and drawn. The base class still paints the hover wash first and calls paintLabel() on
 * the same layer, so the active background lies over the wash and is brightened with the symbol.
 */
#include "app/views/controls/TarnwickIconButton.h"

#include "app/style/FontToken.h"
#include "platform/Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

TarnwickIconButton::TarnwickIconButton(const QString& symbol, const QString& label, double size, QWidget* parent)
    : TarnwickPlainButton(QString(), parent), side_(std::max(1, int(std::lround(size)))) {
  // No text is drawn, so the font serves only to size the symbol through symbolPixelSize().
  setFont(FontToken::ui13Semibold());
  setForeground(Palette::mutedInk());
  setSymbol(symbol);
  // The side is at least 1: a size of 0.3 rounds to 0 and is raised.
  setFixedSize(side_, side_);
  setLabel(label);
  setHint(std::nullopt);
}

void TarnwickIconButton::setLabel(const QString& label) {
  label_ = label;
  setToolTip(label);
  // The button has no text a screen reader could fall back on, so the label has to be given as its
  // name.
  setAccessibleName(label);
}

void TarnwickIconButton::setHint(const std::optional<QString>& hint) {
  hint_ = hint;
  setAccessibleDescription(hint.value_or(QString()));
}

void TarnwickIconButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

QSize TarnwickIconButton::sizeHint() const { return QSize(side_, side_); }

QSize TarnwickIconButton::labelSize() const { return QSize(side_, side_); }

void TarnwickIconButton::paintLabel(QPainter& painter, const QRectF& rect) {
  painter.save();
  QPainterPath clip;
  clip.addRoundedRect(rect, cornerRadius, cornerRadius);
  painter.setClipPath(clip);
  if (active_) painter.fillPath(clip, Palette::surface().current());
  const QPixmap glyph =
      Symbols::glyph(symbol(), symbolPixelSize(), foreground(), painter.device()->devicePixelRatioF());
  const QSizeF drawn = glyph.deviceIndependentSize();
  painter.drawPixmap(QPointF(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2), glyph);
  painter.restore();
}
