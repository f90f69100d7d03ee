/*
 * Counts and cuts text by grapheme cluster, with a shortcut for text whose code units all lie
 * below U+0300, where each unit is taken as one character.
 */
#include "platform/language/Characters.h"

#include <QTextBoundaryFinder>

namespace Characters {
namespace {

bool isPlain(QStringView text) {
  for (QChar c : text) {
    if (c.unicode() >= 0x300) return false;  // combining marks, surrogates and beyond
  }
  return true;
}

}  // namespace

qsizetype count(QStringView text) {
  if (isPlain(text)) return text.size();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
  qsizetype n = 0;
  while (finder.toNextBoundary() != -1) ++n;
  return n;
}

QString leading(const QString& text, qsizetype limit) {
  if (limit <= 0) return {};
  if (isPlain(text)) return text.left(limit);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype n = 0;
  qsizetype position = 0;
  while (n < limit) {
    const qsizetype next = finder.toNextBoundary();
    // The end of the text came before the limit; position already holds the last boundary, so the
    // whole text is returned.
    if (next == -1) break;
    position = next;
    ++n;
  }
  return text.left(position);
}

}  // namespace Characters
