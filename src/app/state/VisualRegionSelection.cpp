#include "app/state/VisualRegionSelection.h"

#include <cmath>
#include <limits>

namespace {
// Truncates toward zero, as an integer conversion does; values beyond the integer range clamp.
qint64 truncated(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (value <= -9.2e18) return std::numeric_limits<qint64>::min();
  return qint64(value);
}
}  // namespace

QString VisualRegionSelection::statusText() const {
  // Minimum x and y, and a width and height that are never negative, whichever way it was dragged.
  const QRectF rect = pageRect.normalized();
  return QStringLiteral("Selected region p.%1 · x %2, y %3, %4×%5")
      .arg(qint64(pageIndex) + 1)
      .arg(truncated(rect.x()))
      .arg(truncated(rect.y()))
      .arg(truncated(rect.width()))
      .arg(truncated(rect.height()));
}
