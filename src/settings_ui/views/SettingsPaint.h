#pragma once

#include "app/style/Palette.h"

#include <QColor>

class QPainter;
class QRectF;

// Drawing helpers the settings window's painted controls share. Colours are resolved for the
// appearance in effect when they are called, so a control painted after a theme switch takes the
// new values.
namespace SettingsPaint {
// A palette colour now, at an opacity.
QColor tone(const DynamicColor& color, double opacity = 1);
// The accent at an opacity (the same in both appearances).
QColor accent(double opacity = 1);
// The colour `progress` of the way from `from` to `to`, channel by channel, alpha included.
QColor mixed(const QColor& from, const QColor& to, double progress);
// A rounded rectangle of `radius` filled with `fill`, then stroked one pixel wide with `stroke`
// inside its edge (either may be fully transparent).
void roundedTile(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke);
}  // namespace SettingsPaint
