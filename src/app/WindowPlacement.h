#pragma once

#include <QRect>
#include <QSize>

#include <optional>

// The size rules of the main window, over the screen's available area (without panels and docks).
namespace WindowPlacement {

// Space kept free between the window and the edges of the available area.
inline constexpr int screenMargin = 6;

// Up to 920 by 620, leaving 120 by 180 of the area free, but never below 640 by 440.
QSize minimumSize(QSize available);

// The first placement of a window smaller than 900 by 640: as large as the area allows less 24,
// at least the minimum plus 40 by 50, at most 1160 by 780, centred on the area. None for a window
// that is large enough already.
std::optional<QRect> firstFrame(const QRect& available, QSize windowSize);

// The frame moved, and shrunk where it must be, to lie inside the area less screenMargin.
QRect clampToScreen(const QRect& frame, const QRect& available);

}  // namespace WindowPlacement
