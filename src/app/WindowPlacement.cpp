#include "app/WindowPlacement.h"

#include <algorithm>

QSize WindowPlacement::minimumSize(QSize available) {
  return {std::max(std::min(available.width() - 120, 920), 640),
          std::max(std::min(available.height() - 180, 620), 440)};
}

std::optional<QRect> WindowPlacement::firstFrame(const QRect& available, QSize windowSize) {
  if (windowSize.width() >= 900 && windowSize.height() >= 640) return std::nullopt;
  const QSize minimum = minimumSize(available.size());
  const QSize size(std::min(std::max(minimum.width() + 40, available.width() - 24), 1160),
                   std::min(std::max(minimum.height() + 50, available.height() - 24), 780));
  QRect frame(QPoint(0, 0), size);
  frame.moveCenter(available.center());
  return frame;
}

QRect WindowPlacement::clampToScreen(const QRect& frame, const QRect& available) {
  const QRect bounds = available.adjusted(screenMargin, screenMargin, -screenMargin, -screenMargin);
  QRect result = frame;
  if (result.width() > bounds.width()) result.setWidth(bounds.width());
  if (result.height() > bounds.height()) result.setHeight(bounds.height());
  if (result.left() < bounds.left()) result.moveLeft(bounds.left());
  if (result.right() > bounds.right()) result.moveRight(bounds.right());
  if (result.top() < bounds.top()) result.moveTop(bounds.top());
  if (result.bottom() > bounds.bottom()) result.moveBottom(bounds.bottom());
  return result;
}
