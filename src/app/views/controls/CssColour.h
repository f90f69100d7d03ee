#pragma once

#include <QColor>
#include <QString>

// A colour for a style sheet, as rgba() with its alpha as a fraction.
inline QString cssRgba(const QColor& color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alphaF());
}
