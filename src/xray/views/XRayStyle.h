#pragma once

#include "app/style/Palette.h"

#include <QFont>

// The colours and type of the X-Ray panel. Every colour is resolved where it is drawn, so a switch
// of appearance reaches what is on screen.
namespace XRayStyle {
DynamicColor accent(double opacity = 1);
// The primary and secondary text colours (and the divider and card colours: Palette::hairline,
// Palette::surface).
DynamicColor primary(double opacity = 1);
DynamicColor secondary(double opacity = 1);
// Names, titles, chevrons, passages and chips: white at the opacity on the dark panel, as
// designed; on the light panel, whose background is nearly white, the primary text colour at the
// same opacity, so they stay readable.
DynamicColor onPanel(double opacity);
// Text on the accent, the same in both appearances.
DynamicColor onAccent();

// The system font at a point size and weight.
QFont font(double size, QFont::Weight weight = QFont::Normal);
// The upper-case captions: 9 pt semibold with 0.8 of letter tracking.
QFont caption();
}  // namespace XRayStyle
