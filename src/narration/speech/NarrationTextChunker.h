#pragma once

#include "platform/language/TextRange.h"

#include <QList>
#include <QString>
#include <QStringList>

// Cuts text into pieces a speech engine accepts, preferring whole sentences, then clause marks,
// then words, and says where each piece lies so that the read-along highlight can find it.
// Lengths and ranges count UTF-16 code units (what QString indexes); only packWords counts
// user-perceived characters. Pure functions, safe on any thread.
namespace NarrationTextChunker {

struct LocatedChunk {
  QString text;  // exactly the input's text at `range`
  TextRange range;

  bool operator==(const LocatedChunk&) const = default;
};

// The chunks of `text`, in order, each at most `maxLength` units long except a single word that
// is longer. Every chunk starts and ends with a non-space unit and keeps the spacing between the
// sentences it joins. Blank text gives none.
QList<LocatedChunk> locatedChunks(const QString& text, qsizetype maxLength);

// The texts of locatedChunks.
QStringList chunks(const QString& text, qsizetype maxLength);

// The words of `text` joined by single spaces into pieces of at most `maxLength` characters; a
// longer word is a piece of its own. The input's spacing and line breaks are not kept.
QStringList packWords(const QString& text, qsizetype maxLength);

}  // namespace NarrationTextChunker
