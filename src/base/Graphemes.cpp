#include "base/Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

int graphemeCount(const QString& text) {
  // Printable ASCII is one character per code unit; most words of most texts are, and a boundary
  // finder costs far more than the look.
  if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; })) {
    return int(text.size());
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

QString graphemeSuffix(const QString& text, int count) {
  if (count <= 0) return {};
  // A cluster is at least one code unit, so a text this short needs no counting.
  if (text.size() <= count) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.toEnd();
  for (int i = 0; i < count; ++i) {
    if (finder.toPreviousBoundary() <= 0) return text;
  }
  return text.mid(finder.position());
}

QString graphemePrefix(const QString& text, int count) {
  if (count <= 0) return {};
  if (text.size() <= count) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (int i = 0; i < count; ++i) {
    if (finder.toNextBoundary() == -1) return text;
  }
  return text.left(finder.position());
}

QList<qsizetype> graphemeBoundaries(const QString& text) {
  QList<qsizetype> boundaries{0};
  if (text.isEmpty()) return boundaries;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() != -1) boundaries.append(finder.position());
  return boundaries;
}
