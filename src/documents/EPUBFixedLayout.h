#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

class HtmlElement;

// The pages of a fixed-layout book (pre-paginated spine items): the size each is laid out at,
// and how a run of them (consecutive fixed items) shares the window: which pages stand side by
// side as a two-page spread, in a landscape window and in a portrait one. The page script picks
// the arrangement for the window's shape and scales each row to fit it.
struct EPUBFixedPage {
  QSizeF size;         // its viewport in CSS pixels; a dimension of 0 is the reading area's
  QString pageSpread;  // "left", "right", "center", or empty to follow on from the page before
  QString spread;      // "none", "landscape", "both" or "auto"
};

namespace EPUBFixedLayout {

// What a page is in a row of the window: a page shown by itself at the window's size (single),
// a page of a spread without a partner, fitted to half the window like its neighbours (alone),
// or the first or second page of a two-page spread, in reading order.
enum class Role { single, alone, first, second };

QString roleName(Role role);

// The size of a fixed page whose viewport nothing declares (neither the page, the package nor
// another page of the book): a usual portrait page.
inline constexpr double defaultWidth = 768;
inline constexpr double defaultHeight = 1024;

// Whether a page is as large as the reading area in either dimension (its viewport said
// "device-width" or "device-height"): such a page fills the window, never half of a spread.
inline bool fillsReadingArea(QSizeF size) { return size.width() <= 0 || size.height() <= 0; }

// The side of the spread each page takes. A page that names none follows on from the page before
// it; the first page of a run, and the page after a centred one, start a spread: on the left in a
// left-to-right book, on the right in a right-to-left one. A page that names its side restarts the
// pairing from there.
QStringList sides(const QList<EPUBFixedPage>& run, bool rightToLeft);

// Each page's role in a window of that shape. Two pages make a spread when the first stands on
// the side a spread starts from (left, or right in a right-to-left book), the second on the other,
// and both allow spreads in that orientation ("both" always, "landscape" and "auto" only in a
// landscape window, "none" never). A centred page, one that allows no spread and one that fills
// the reading area are single; any other page without its partner stands alone on its side, the
// other half of its spread left blank.
QList<Role> roles(const QList<EPUBFixedPage>& run, bool landscape, bool rightToLeft);
// Whether an item with this rendition:spread shows spreads in a window of that shape.
bool allowsSpread(const QString& spread, bool landscape);

// The viewport an XHTML content document declares in its head (<meta name="viewport">).
std::optional<QSizeF> declaredViewport(const HtmlElement& root);
// The viewport of an SVG content document: its viewBox, else its width and height in pixels.
std::optional<QSizeF> svgViewport(const HtmlElement& svg);

// One page of a run as the page shows it: a frame the page script sizes and scales, holding a
// box of the page's own size that stands for its window (the initial containing block), which
// holds the item's section. Carries the logical page it is, its size (0 for a dimension of the
// reading area, which the script fills in), its side and its two roles. A reflowable item taking
// a page's place in the run (`flowSlot`) is laid out in a box of that size and scrolls inside it.
QString frameMarkup(const QString& section, int logicalPage, QSizeF size, const QString& side, Role landscape,
                    Role portrait, bool flowSlot = false);

}  // namespace EPUBFixedLayout
