/*
 * Sizes the word stage in steps that feed one another: measureWordColumns reduces the session's
 * words to a few figures, stageMetrics turns those and the card width into cells shared by all
 * units, unitRowLayout fits one unit's font to the cells, and stageContextFrames gives the
 * neighbours what the row leaves free. Nothing is stored between calls. The base size travels
 * inside each result, so a new base size means measuring the words again before the later steps.
 */
#include "speed_reader/SpeedReaderStageLayout.h"

#include "app/style/FontToken.h"
#include "base/Graphemes.h"

#include <QFontMetricsF>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Where the percentile lies in a sorted list of `count` (at least one): round(fraction × (n − 1)).
qsizetype stagePercentilePosition(qsizetype count, double fraction) {
  // For 40 values at 0.97 this is round(37.83) = 38, which leaves one element above it. Both
  // callers return early on an empty list, as a count of 0 would put the clamp's upper bound below
  // its lower.
  return std::clamp<qsizetype>(std::lround(std::clamp(fraction, 0.0, 1.0) * double(count - 1)), 0, count - 1);
}

// The same element of a list not yet sorted, without sorting all of it.
int stagePercentileOfUnsorted(QList<int>& values, double fraction) {
  if (values.isEmpty()) return 0;
  const qsizetype position = stagePercentilePosition(values.size(), fraction);
  // Reorders the caller's list in place, so afterwards its entries no longer match the words they
  // were counted from.
  std::nth_element(values.begin(), values.begin() + position, values.end());
  return values[position];
}

// An empty focus string is measured as "M", so an empty focus cell keeps a letter's room.
QString measuredFocus(const QString& focus) { return focus.isEmpty() ? QStringLiteral("M") : focus; }

}  // namespace

int percentileValue(const QList<int>& sorted, double fraction) {
  if (sorted.isEmpty()) return 0;
  return sorted[stagePercentilePosition(sorted.size(), fraction)];
}

int measuredWidth(const QString& text, double size, bool bold) {
  return int(std::ceil(QFontMetricsF(serifFont(size, bold)).horizontalAdvance(text)));
}

double stageBaseFontSize(int wpm) { return wpm < 550 ? 50 : 42; }

SpeedReaderWordColumns measureWordColumns(const QList<SpeedReadWord>& words, double baseSize) {
  SpeedReaderWordColumns columns;
  columns.baseSize = baseSize;
  QSet<QString> focusStrings;
  QList<int> prefixes;
  QList<int> suffixes;
  prefixes.reserve(words.size());
  suffixes.reserve(words.size());
  for (const SpeedReadWord& word : words) {
    if (word.pageBoundary) continue;
    focusStrings.insert(measuredFocus(word.focus));
    prefixes.append(graphemeCount(word.prefix));
    suffixes.append(graphemeCount(word.suffix));
  }
  columns.hasWords = !prefixes.isEmpty();
  // A focus string is one character: a session of any length has few distinct ones to measure.
  const QFontMetricsF bold(serifFont(baseSize, true));
  for (const QString& focus : std::as_const(focusStrings)) {
    columns.widestFocus = std::max(columns.widestFocus, int(std::ceil(bold.horizontalAdvance(focus))));
  }
  // A percentile instead of the maximum keeps a few very long words from widening the cells for
  // the whole session; unitRowLayout shrinks those words instead.
  columns.sideCharacters =
      std::max(stagePercentileOfUnsorted(prefixes, 0.97), stagePercentileOfUnsorted(suffixes, 0.97));
  return columns;
}

SpeedReaderStageMetrics stageMetrics(const SpeedReaderWordColumns& columns, double cardWidth) {
  SpeedReaderStageMetrics m;
  const double F = columns.baseSize;
  const double W = cardWidth;
  m.baseSize = F;
  // At base size 50 a widest focus of 44 gives ceil(5 + 44) = 49, within 24 ... 58; with no words
  // it is 45.
  m.focusColumn = columns.hasWords
                      ? std::min(std::max(std::ceil(std::max(F * 0.1, 3.0) + columns.widestFocus), 24.0), 58.0)
                      : std::max(F * 0.9, 34.0);
  m.available = std::max(W - 120, 260.0);
  m.inset = std::max(F * 0.02, 1.0);
  const double A = m.available;
  const double C = m.focusColumn;
  if (columns.hasWords) {
    // Half of what the focus column and insets leave. A card of 800 with F = 50 and C = 49 gives A
    // = 680 and fitted = 314.5; six side characters ask for 9 + 28 × 6 = 177, so the side is 177.
    // At least four characters are assumed, so short words still get 121.
    const double fitted = std::min(std::max((A - C - 2 * m.inset) * 0.5, 130.0), std::max((W - 140) * 0.5, 150.0));
    const double byCharacters = F * 0.18 + F * 0.56 * std::max(columns.sideCharacters, 4);
    m.side = std::min(fitted, byCharacters);
  } else {
    m.side = std::min(std::max((A - C) * 0.5, 150.0), 240.0);
  }
  m.contextWidth = std::min(std::max(W * 0.24, 150.0), m.side * 0.95);
  // Less than half the context width is added, so a frame begins inside the side cell: in the same
  // example it is 168.15 wide and centred 242.86 out, starting at 158.78 while the cell ends at
  // 202.5. stageContextFrames cuts it back where the drawn text needs the room.
  m.contextOffset = m.side + C * 0.5 + m.inset + (A < 560 ? 0.16 : 0.24) * m.contextWidth;
  m.contextFontSize = std::min(std::max(W * 0.035, 24.0), 34.0);
  m.contextHeight = std::min(std::max(W * 0.044, 34.0), 48.0);
  return m;
}

SpeedReaderRowLayout unitRowLayout(const SpeedReadWord& unit, const SpeedReaderStageMetrics& metrics) {
  const double F = metrics.baseSize;
  const double prefix = measuredWidth(unit.prefix, F, false);
  const double suffix = measuredWidth(unit.suffix, F, false);
  const QString focus = measuredFocus(unit.focus);
  const double total = 2 * metrics.inset + prefix + suffix + measuredWidth(focus, F, true);
  double scale = metrics.available / total;
  // The test avoids dividing by zero for a unit that is only a focus letter. With a side of 177, a
  // prefix of 236 gives 0.75 and a 37.5 point font; a prefix of 354 would give 0.5 but stops at
  // 0.66, or 33 points.
  if (prefix > 0 || suffix > 0) scale = std::min(metrics.side / std::max(prefix, suffix), scale);
  const double size = scale < 1 ? F * std::max(scale, 0.66) : F;

  SpeedReaderRowLayout row;
  row.fontSize = std::max(size, 24.0);
  // Measured again at the final size, since the width at the base size no longer holds once the
  // unit has shrunk.
  const double focusWidth = measuredWidth(focus, row.fontSize, true);
  row.focusCell =
      std::min(std::max(std::ceil(std::max(row.fontSize * 0.05, 2.0) + focusWidth), 14.0), metrics.focusColumn);
  row.rowHeight = row.fontSize * 1.52;
  return row;
}

SpeedReaderContextFrames stageContextFrames(const SpeedReadWord& unit, const SpeedReaderRowLayout& row,
                                            const SpeedReaderStageMetrics& metrics, const QRectF& stage) {
  constexpr double gap = 18;
  constexpr double edge = 12;
  constexpr double minimum = 36;
  const QPointF centre = stage.center();
  // Text held at the smallest scale can be wider than its cell, so its extent counts only up to
  // the side.
  const double prefix = std::min<double>(measuredWidth(unit.prefix, row.fontSize, false), metrics.side);
  const double suffix = std::min<double>(measuredWidth(unit.suffix, row.fontSize, false), metrics.side);
  const double rowLeft = centre.x() - row.focusCell / 2 - metrics.inset - prefix;
  const double rowRight = centre.x() + row.focusCell / 2 + metrics.inset + suffix;
  const double margin = std::max(metrics.inset, edge);
  // The sign of the offset picks the side. Each setter moves one edge, so the box narrows instead
  // of shifting: a box from 558.78 to 726.93 beside a suffix ending at 560 starts at 578 and keeps
  // about 149 points. Edges that cross give a negative width, which the minimum also rejects.
  const auto frame = [&](double offset) -> std::optional<QRectF> {
    QRectF box(centre.x() + offset - metrics.contextWidth / 2, centre.y() - metrics.contextHeight / 2,
               metrics.contextWidth, metrics.contextHeight);
    if (offset < 0) {
      box.setLeft(std::max(box.left(), stage.left() + margin));
      box.setRight(std::min(box.right(), rowLeft - gap));
    } else {
      box.setLeft(std::max(box.left(), rowRight + gap));
      box.setRight(std::min(box.right(), stage.right() - margin));
    }
    if (box.width() < minimum) return std::nullopt;
    return box;
  };
  return {frame(-metrics.contextOffset), frame(metrics.contextOffset)};
}
