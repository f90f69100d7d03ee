/*
 * Keeps the margins in a dynamic property of the overlay itself, so they live exactly as long as
 * the widget does.
 */
#include "app/views/controls/ReservedRoom.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* reservedRoomProperty = "reservedDocumentRoom";
}

void ReservedRoom::set(QWidget& overlay, const QMargins& room) {
  // An unchanged room posts no event, so repeating a call causes no further layout.
  if (of(overlay) == room) return;
  overlay.setProperty(reservedRoomProperty, QVariant::fromValue(room));
  QCoreApplication::postEvent(&overlay, new QEvent(QEvent::LayoutRequest));
}

QMargins ReservedRoom::of(const QWidget& overlay) {
  const QVariant room = overlay.property(reservedRoomProperty);
  return room.isValid() ? room.value<QMargins>() : QMargins();
}
