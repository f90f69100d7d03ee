/*
 * Paints a fixed-size, rounded accent square and lays a child glyph over it, positioned once in
 * the constructor because the side does not change afterwards.
 */
#include "settings_ui/views/SettingsSymbolTile.h"

#include "app/style/Palette.h"
#include "app/views/controls/SymbolGlyph.h"
#include "settings_ui/views/SettingsPaint.h"

#include <QPainter>

SettingsSymbolTile::SettingsSymbolTile(const QString& symbol, int side, double cornerRadius, double fillOpacity,
                                       const QFont& font, QWidget* parent)
    : QWidget(parent), symbol_(symbol), cornerRadius_(cornerRadius), fillOpacity_(fillOpacity) {
  setObjectName(QStringLiteral("symbolTile"));
  setProperty("symbolName", symbol);
  setFixedSize(side, side);
  // Clicks and hovers pass through to the widget beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* glyph = new SymbolGlyph(symbol, font, DynamicColor{Palette::accent(), Palette::accent()}, this);
  // Whole-pixel centring: a glyph 17 wide on a side of 34 starts at (34 - 17) / 2 = 8.
  glyph->move((side - glyph->width()) / 2, (side - glyph->height()) / 2);
}

void SettingsSymbolTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SettingsPaint::roundedTile(painter, QRectF(rect()), cornerRadius_, SettingsPaint::accent(fillOpacity_),
                             Qt::transparent);
}
