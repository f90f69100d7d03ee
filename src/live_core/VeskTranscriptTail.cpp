#include "live_core/VeskTranscriptTail.h"

#include "base/Graphemes.h"

#include <QStringList>

#include <algorithm>

namespace {

// The text's user-perceived characters, each in its composed form, so that a precomposed and a
// decomposed accent compare equal.
QStringList tailCharacters(const QString& text) {
  const QList<qsizetype> bounds = graphemeBoundaries(text);
  QStringList characters;
  characters.reserve(bounds.size() - 1);
  for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
    characters << text.mid(bounds[i], bounds[i + 1] - bounds[i]).normalized(QString::NormalizationForm_C);
  }
  return characters;
}

// The loose match passes over punctuation and white space; a character is judged by its first code
// point, whose category it has.
bool isLooselySkipped(const QString& character) {
  const char32_t first = character.isEmpty() ? 0 : character.toUcs4().constFirst();
  return QChar::isPunct(first) || QChar::isSpace(first);
}

QString tailRestAfter(const QString& text, const QList<qsizetype>& bounds, qsizetype characters) {
  return text.mid(bounds[characters]).trimmed();
}

}  // namespace

namespace VeskTranscriptTail {

QString unfired(const QString& partial, const QString& finalized) {
  const QString p = partial.trimmed();
  const QList<qsizetype> bounds = graphemeBoundaries(p);
  const QStringList characters = tailCharacters(p);

  const QStringList done = tailCharacters(finalized);
  if (done.size() <= characters.size() && std::equal(done.cbegin(), done.cend(), characters.cbegin())) {
    return tailRestAfter(p, bounds, done.size());
  }

  QStringList wanted;
  for (const QString& character : tailCharacters(finalized.toLower())) {
    if (!isLooselySkipped(character)) wanted << character;
  }
  if (wanted.isEmpty()) return p;
  qsizetype matched = 0;
  for (qsizetype i = 0; i < characters.size(); ++i) {
    if (isLooselySkipped(characters[i])) continue;
    if (characters[i].toLower().normalized(QString::NormalizationForm_C) != wanted[matched]) return p;
    if (++matched == wanted.size()) return tailRestAfter(p, bounds, i + 1);
  }
  return p;
}

}  // namespace VeskTranscriptTail
