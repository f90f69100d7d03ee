#pragma once

#include <QColor>
#include <QString>

// Colour from a hex text: non-alphanumeric characters are trimmed from both ends, the rest is
// read as hex from its start (digits stop at the first non-hex character), and only a text of
// exactly six characters gives its red, green and blue; any other length is grey 136. Never fails.
QColor colorFromHex(const QString& text);
// The colour with its alpha set to `alpha`, or scaled by `opacity`.
QColor withAlpha(QColor color, double alpha);
QColor withOpacity(QColor color, double opacity);

enum class Appearance { light, dark, other };

// A palette colour with a light and a dark variant, resolved where it is drawn.
struct DynamicColor {
  QColor light;
  QColor dark;

  // Dark selects the dark variant; light and anything else the light one.
  QColor resolve(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
  // Resolved for the application's current appearance.
  QColor current() const;
};

// Both variants scaled by `opacity`.
DynamicColor withOpacity(const DynamicColor& color, double opacity);

// The shared warm-neutral palette plus the fixed accent.
namespace Palette {
const DynamicColor& canvas();
const DynamicColor& windowBackground();
const DynamicColor& paper();
const DynamicColor& surface();
const DynamicColor& hairline();
const DynamicColor& ink();
const DynamicColor& mutedInk();
const DynamicColor& tabActiveInk();
const DynamicColor& tabHoverInk();
const DynamicColor& tabIdleInk();
const DynamicColor& tabHoverFill();
// The desktop's warning, error and success colours, for status dots, icons and grades.
const DynamicColor& systemYellow();
const DynamicColor& systemRed();
const DynamicColor& systemOrange();
const DynamicColor& systemGreen();
// The desktop's named hues the omnibar tints its modes with.
const DynamicColor& systemBlue();
const DynamicColor& systemPurple();
const DynamicColor& systemCyan();
const DynamicColor& systemMint();
// The accent is the same colour in both appearances.
QColor accent();

// The application-wide appearance; every launch starts dark.
Appearance appearance();
void setAppearance(Appearance appearance);
}  // namespace Palette
