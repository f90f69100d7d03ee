/*
 * Turns hex text into colours and serves the interface's palette, each entry holding a light and a
 * dark variant. The palette functions parse their text through colorFromHex on first use and keep
 * the pair. A caller gets a plain QColor through DynamicColor::current, which picks the variant by
 * the one appearance value that setAppearance changes.
 */
#include "app/style/Palette.h"

#include "base/Graphemes.h"

namespace {
// Hex digits read from the start, as a scanner would: an optional "0x" prefix, then digits
// until the first non-hex character; the value starts at 0 and keeps what was read.
int hexDigit(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// Hex digits read from the start, as a scanner would: an optional "0x" prefix, then digits
// until the first non-hex character; the value starts at 0 and keeps what was read.
quint64 scanHex(const QString& text) {
  qsizetype i = 0;
  // The prefix is skipped only when a hex digit follows it, so a bare "0x" reads as 0 and stops at
  // the x.
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigit(text[2]) >= 0) i = 2;
  quint64 value = 0;
  for (; i < text.size(); ++i) {
    const int digit = hexDigit(text[i]);
    if (digit < 0) break;
    // Another shift by four bits would push the top digit out of the 64 bits.
    if (value > (~quint64(0) >> 4)) return ~quint64(0);  // overflow saturates
    value = (value << 4) | quint64(digit);
  }
  return value;
}

// Marks count too, so trimming does not cut a combining accent off the end of the text.
bool isAlphanumericCharacter(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

Appearance gAppearance = Appearance::dark;

}  // namespace

// Replaces the alpha the colour had, whereas withOpacity scales it: 0.6 at opacity 0.5 becomes
// 0.3.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(float(color.alphaF() * opacity));
  return color;
}

// Trims non-alphanumerics from both ends, then needs exactly six characters: "#f5a623" gives 245,
// 166, 35, while "#fff" gives the fallback grey. Six characters that are not all hex still pass,
// so "12zz34" scans as 0x12 and gives 0, 0, 18.
QColor colorFromHex(const QString& text) {
  int start = 0;
  int end = int(text.size());
  while (start < end && !isAlphanumericCharacter(text[start])) ++start;
  while (end > start && !isAlphanumericCharacter(text[end - 1])) --end;
  const QString trimmed = text.mid(start, end - start);
  if (graphemeCount(trimmed) != 6) return QColor(136, 136, 136);
  const quint64 value = scanHex(trimmed);
  return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

QColor DynamicColor::current() const { return resolve(Palette::appearance()); }

// Scales both variants, so the result still follows the appearance.
DynamicColor withOpacity(const DynamicColor& color, double opacity) {
  return DynamicColor{withOpacity(color.light, opacity), withOpacity(color.dark, opacity)};
}

namespace Palette {
// The static inside each function is built once, so the returned reference stays valid across
// appearance changes.
#define TARNWICK_COLOR(name, lightValue, darkValue) \
  const DynamicColor& name() { \
    static const DynamicColor color{lightValue, darkValue}; \
    return color; \
  }

TARNWICK_COLOR(canvas, colorFromHex("#f7f5ef"), colorFromHex("#0f0e0a"))
TARNWICK_COLOR(windowBackground, colorFromHex("#d9d3c8"), colorFromHex("#15130e"))
TARNWICK_COLOR(paper, colorFromHex("#f5f3ed"), colorFromHex("#15130e"))
TARNWICK_COLOR(surface, colorFromHex("#ece7db"), colorFromHex("#1a1812"))
TARNWICK_COLOR(hairline, colorFromHex("#d7cfbf"), colorFromHex("#2a2620"))
TARNWICK_COLOR(ink, colorFromHex("#2f2a21"), colorFromHex("#c8b89a"))
TARNWICK_COLOR(mutedInk, colorFromHex("#736b5d"), colorFromHex("#665e52"))
TARNWICK_COLOR(tabActiveInk, colorFromHex("#2f2a21"), colorFromHex("#f2ede5"))
TARNWICK_COLOR(tabHoverInk, withAlpha(colorFromHex("#2f2a21"), 0.72), withAlpha(colorFromHex("#e8e1d6"), 0.6))
TARNWICK_COLOR(tabIdleInk, withAlpha(colorFromHex("#2f2a21"), 0.38), withAlpha(colorFromHex("#c9c1b5"), 0.32))
TARNWICK_COLOR(tabHoverFill, withAlpha(QColor(Qt::black), 0.055), withAlpha(QColor(Qt::white), 0.015))
TARNWICK_COLOR(systemYellow, colorFromHex("#ffcc00"), colorFromHex("#ffd60a"))
TARNWICK_COLOR(systemRed, colorFromHex("#ff3b30"), colorFromHex("#ff453a"))
TARNWICK_COLOR(systemOrange, colorFromHex("#ff9500"), colorFromHex("#ff9f0a"))
TARNWICK_COLOR(systemGreen, colorFromHex("#34c759"), colorFromHex("#30d158"))
TARNWICK_COLOR(systemBlue, colorFromHex("#007aff"), colorFromHex("#0a84ff"))
TARNWICK_COLOR(systemPurple, colorFromHex("#af52de"), colorFromHex("#bf5af2"))
TARNWICK_COLOR(systemCyan, colorFromHex("#32ade6"), colorFromHex("#64d2ff"))
TARNWICK_COLOR(systemMint, colorFromHex("#00c7be"), colorFromHex("#63e6e2"))
#undef TARNWICK_COLOR

QColor accent() {
  // One value for both appearances, hence a plain QColor.
  static const QColor color = colorFromHex("#f5a623");
  return color;
}

Appearance appearance() { return gAppearance; }
// Only stores the value: a QColor resolved earlier keeps its old variant until current() is called
// again.
void setAppearance(Appearance value) { gAppearance = value; }
}  // namespace Palette
