#pragma once

#include <QImage>
#include <QWidget>

// Whether `widget` shows a drawn frame: a view whose first frame has not reached it yet (a web
// page just loaded) is one flat colour. For pictures taken of a view once its content is in.
inline bool showsADrawnFrame(QWidget* widget) {
  const QImage picture = widget->grab().toImage();
  if (picture.isNull()) return false;
  const QRgb first = picture.pixel(0, 0);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) != first) return true;
    }
  }
  return false;
}
