#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The short scripts through which the viewport controller pages, zooms, scrolls, finds and
// reads along in a web document.
namespace WebScripts {
// The one number form of every script: the shortest decimal that reads back as the same
// double; whole values keep ".0" ("1.0", "-32.0"), values below 0.0001 take the exponent form
// ("5e-05"), as do those of 1e16 and more ("1e+21"); others are plain ("0.25", "0.0001"). A
// value that is not finite is written "0.0".
QString number(double value);
// The text as a JSON string literal (quotes included); "\"\"" when it cannot be encoded.
QString javaScriptStringLiteral(const QString& text);
// A script's answer when it is a finite number (not a text or a Boolean that would convert).
std::optional<double> resultNumber(const QVariant& result);

// Scrolls by factor × the window height; direction 1.0 down, -1.0 up; smooth.
QString pageStep(double factor, double direction);
// Scrolls to a fraction of the scrollable height.
QString scrollToRatio(double ratio, bool smooth);
// The same, answering the fraction the page really reached (0 when it does not scroll).
QString restoreScrollRatio(double ratio);
// Scrolls by a distance in points; positive is down the page.
QString scrollByDistance(double top, bool smooth);
QString scrollToTop();
// Centres the element with id "L<line>" and puts it in the address; answers whether it exists.
QString scrollToCodeLine(int line);
// Puts the element with this id (else the first one of that name) at the top of the window,
// showing the item that holds it first where a book shows one at a time. Answers whether the
// page has it, or null while the page is not ready.
QString revealAnchor(const QString& id);

// The same moves in a book laid out in pages (marked paging), through the page's own functions:
// a page step turns to the next or previous row of fixed pages (or item shown alone) where the
// window is at the end of one, and scrolls on otherwise; going to a page puts it on screen; a
// ratio is where the reader is in the whole book, also when one item is shown at a time. A page
// without those functions is moved as above.
QString markedPageStep(double factor, double direction);
QString markedGoToPage(int pageIndex);
QString markedScrollToRatio(double ratio);
QString markedRestoreScrollRatio(double ratio);
}  // namespace WebScripts
