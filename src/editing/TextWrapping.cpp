/*
 * Chooses the wrap mode by scanning for an overlong run, stopping at the first one found.
 */
#include "editing/TextWrapping.h"

#include <algorithm>

namespace TextWrapping {

bool hasUnbreakableRun(const QString& text, qsizetype from, qsizetype to) {
  const qsizetype size = text.size();
  if (to < 0 || to > size) to = size;
  from = std::clamp<qsizetype>(from, 0, size);
  // The run the stretch begins in reaches back before it.
  while (from > 0 && !text[from - 1].isSpace()) --from;
  qsizetype run = 0;
  // The scan goes on past the stretch's end to measure a run that crosses it, and gives up at the
  // first white space from there on.
  for (qsizetype i = from; i < size; ++i) {
    if (text[i].isSpace()) {
      if (i >= to) return false;
      run = 0;
    } else if (++run > longestBreakableRun) {
      return true;
    }
  }
  return false;
}

QTextOption::WrapMode wrapModeFor(const QString& text) {
  return hasUnbreakableRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

}  // namespace TextWrapping
