/*
 * Formats a scrolling pace for display.
 */
#include "speed_reader/AutoScrollStore.h"

#include <cmath>

QString AutoScrollStore::rateText(double pagesPerMinute) {
  const double rounded = std::round(pagesPerMinute * 10) / 10;
  // 2.04 rounds to 2.0 and gives "2"; 0.26 gives "0.3".
  if (std::abs(rounded - std::round(rounded)) < 0.001) return QString::number(qint64(std::round(rounded)));
  return QString::asprintf("%.1f", rounded);
}
