/*
 * Paints a translucent rounded rectangle over the whole label and then lets the base class draw
 * its text on top, both in the accent colour.
 */
#include "app/views/controls/AccentTileLabel.h"

#include <QPainter>
#include <QPainterPath>

AccentTileLabel::AccentTileLabel(const QString& text, const QFont& font, double cornerRadius, const QMargins& margins,
                                 QWidget* parent)
    : ToneLabel(DynamicColor{Palette::accent(), Palette::accent()}, 1, parent), cornerRadius_(cornerRadius) {
  setText(text);
  setFont(font);
  setContentsMargins(margins);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AccentTileLabel::paintEvent(QPaintEvent* event) {
  {
    // This painter has its own block so that it ends before the base class paints: a widget takes
    // one active painter at a time.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(tile, withAlpha(Palette::accent(), tileOpacity));
  }
  ToneLabel::paintEvent(event);
}
