#pragma once

#include <QString>

// The short scripts through which the viewport controller pages, zooms and scrolls a web
// document. Numbers are written in the shortest form that reads back as the same double,
// always with a decimal point (1.0, 0.25, -32.0).
namespace WebScripts {
QString number(double value);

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
}  // namespace WebScripts
