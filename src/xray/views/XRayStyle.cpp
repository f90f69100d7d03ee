/*
 * Builds the panel's colours at a requested opacity, from the shared palette or plain black and
 * white, and its fonts from FontToken.
 */
#include "xray/views/XRayStyle.h"

#include "app/style/FontToken.h"

namespace XRayStyle {
// The accent has one value for both appearances, so both halves of the pair are equal.
DynamicColor accent(double opacity) {
  const QColor colour = withOpacity(Palette::accent(), opacity);
  return DynamicColor{colour, colour};
}

DynamicColor primary(double opacity) { return withOpacity(Palette::ink(), opacity); }

DynamicColor secondary(double opacity) { return withOpacity(Palette::mutedInk(), opacity); }

DynamicColor onPanel(double opacity) {
  return DynamicColor{withOpacity(Palette::ink().light, opacity), withAlpha(QColor(Qt::white), opacity)};
}

DynamicColor onAccent() { return DynamicColor{QColor(Qt::black), QColor(Qt::black)}; }

QFont font(double size, QFont::Weight weight) { return FontToken::make(size, weight); }

// Absolute spacing is in pixels and does not scale with the font.
QFont caption() {
  QFont font = FontToken::ui9Semibold();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  return font;
}
}  // namespace XRayStyle
