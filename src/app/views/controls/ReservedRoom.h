#pragma once

#include <QMargins>

class QWidget;

// The room an overlay of the document area takes for itself: margins of the area that the
// document gives up while the overlay shows, so what the overlay puts there covers no text.
// The overlay states it; the area it lies in reads it whenever the overlay asks to be placed
// again (a layout request, which `set` posts when the room changes). Main thread.
namespace ReservedRoom {
void set(QWidget& overlay, const QMargins& room);
// None for a widget that states nothing.
QMargins of(const QWidget& overlay);
}  // namespace ReservedRoom
