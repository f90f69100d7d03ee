#include "shell/PopoverPlacement.h"

#include <algorithm>

namespace PopoverPlacement {
QPoint origin(const QRect& selection, const QRect& area, const QSize& size, int gap) {
  const QRectF chosen(selection);
  const double above = chosen.top() - gap - size.height();
  QPointF corner(chosen.center().x() - size.width() / 2.0, above);
  if (!QRectF(area).contains(chosen.center())) return corner.toPoint();
  // Sideways inside the area; a popover wider than the area keeps its left edge in view.
  corner.setX(std::max<double>(std::min<double>(corner.x(), area.right() + 1 - size.width()), area.left()));
  const double below = chosen.bottom() + gap;
  const double areaBottom = area.bottom() + 1;
  // Above, else below; with room for neither, as low as the area allows, over the selection's end
  // rather than over its first line.
  corner.setY(above >= area.top() ? above : std::min(below, areaBottom - size.height()));
  corner.setY(std::max<double>(corner.y(), area.top()));
  return corner.toPoint();
}
}  // namespace PopoverPlacement
