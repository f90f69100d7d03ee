/*
 * Holds a symbol name and a colour, and fetches the picture from Symbols at each painting. The
 * show event asks for the same name, width and pixel ratio ahead of time, so the two calls must
 * keep matching.
 */
#include "app/views/controls/SymbolGlyph.h"

#include "platform/Symbols.h"

#include <QFontInfo>
#include <QPainter>

#include <cmath>

SymbolGlyph::SymbolGlyph(const QString& name, const QFont& font, const DynamicColor& color, QWidget* parent)
    : QWidget(parent), name_(name), color_(color) {
  setObjectName(QStringLiteral("symbol"));
  setProperty("symbolName", name);
  // A 13-pixel font gives 13 * 1.2 = 15.6, so a square of 16. The size is settled here; only the
  // name and the colour can change later.
  const int side = int(std::lround(QFontInfo(font).pixelSize() * 1.2));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolGlyph::setSymbol(const QString& name) {
  if (name == name_) return;
  name_ = name;
  setProperty("symbolName", name);
  update();
}

void SymbolGlyph::setColor(const DynamicColor& color) {
  // Both variants are compared, as two colours may look alike in one appearance and differ in the
  // other.
  if (color.light == color_.light && color.dark == color_.dark) return;
  color_ = color;
  update();
}

void SymbolGlyph::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown before its first painting: the symbol is drawn on a worker meanwhile.
  if (!name_.isEmpty()) Symbols::prepareGlyph(name_, width(), devicePixelRatioF());
}

void SymbolGlyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPixmap glyph = Symbols::glyph(name_, width(), color_.current(), devicePixelRatioF());
  const QSizeF drawn = glyph.deviceIndependentSize();
  painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), glyph);
}
