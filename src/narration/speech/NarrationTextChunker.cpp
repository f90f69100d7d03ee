#include "narration/speech/NarrationTextChunker.h"

#include "platform/language/Characters.h"
#include "platform/language/Sentences.h"

#include <QRegularExpression>

#include <functional>
#include <optional>

namespace NarrationTextChunker {
namespace {

// A surrogate is never trimmed: it stops the walk, so a chunk never starts or ends inside a pair.
bool isTrimmable(QChar unit) { return !unit.isSurrogate() && unit.isSpace(); }

std::optional<TextRange> trimmedRange(const QString& text, TextRange range) {
  qsizetype start = range.start;
  qsizetype end = range.end();
  while (start < end && isTrimmable(text[start])) ++start;
  while (end > start && isTrimmable(text[end - 1])) --end;
  if (start == end) return std::nullopt;
  return TextRange{start, end - start};
}

// The ranges of `pattern`'s matches inside `range`; the range acts as the whole subject, so a
// match never runs past its end.
QList<TextRange> matchesIn(const QString& text, TextRange range, const QRegularExpression& pattern) {
  QList<TextRange> found;
  auto matches = pattern.globalMatch(QStringView(text).mid(range.start, range.length));
  while (matches.hasNext()) {
    const auto match = matches.next();
    found.append({range.start + match.capturedStart(), match.capturedLength()});
  }
  return found;
}

class Chunker {
 public:
  Chunker(const QString& text, qsizetype maxLength) : text_(text), maxLength_(maxLength) {}

  QList<LocatedChunk> take() { return std::move(chunks_); }

  void add(TextRange range) { chunks_.append({text_.mid(range.start, range.length), range}); }

  // Joins neighbouring ranges while the span from the first one's start to the last one's end
  // fits; a range too long on its own is handed to `splitLong` after what was collected.
  void pack(const QList<TextRange>& ranges, const std::function<void(TextRange)>& splitLong) {
    std::optional<TextRange> current;
    for (const TextRange& range : ranges) {
      if (range.length > maxLength_) {
        if (current) add(*current);
        current.reset();
        splitLong(range);
      } else if (!current) {
        current = range;
      } else if (const qsizetype span = range.end() - current->start; span <= maxLength_) {
        current->length = span;
      } else {
        add(*current);
        current = range;
      }
    }
    if (current) add(*current);
  }

  void splitLongSentence(TextRange sentence) {
    static const QRegularExpression marks(QStringLiteral("[,;:\u2014\u2013]"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const QList<TextRange> found = matchesIn(text_, sentence, marks);
    if (found.isEmpty()) return wordChunks(sentence);
    // Each mark stays with the text before it.
    QList<qsizetype> cuts;
    for (const TextRange& mark : found) cuts.append(mark.end());
    cuts.append(sentence.end());
    QList<TextRange> pieces;
    qsizetype start = sentence.start;
    for (const qsizetype cut : cuts) {
      if (start < cut) {
        if (const auto piece = trimmedRange(text_, {start, cut - start})) pieces.append(*piece);
      }
      start = cut;
    }
    pack(pieces, [this](TextRange piece) { wordChunks(piece); });
  }

  // A word longer than the limit becomes a chunk of its own.
  void wordChunks(TextRange range) {
    static const QRegularExpression words(QStringLiteral("\\S+"), QRegularExpression::UseUnicodePropertiesOption);
    pack(matchesIn(text_, range, words), [this](TextRange word) { add(word); });
  }

 private:
  const QString& text_;
  const qsizetype maxLength_;
  QList<LocatedChunk> chunks_;
};

// The runs of non-space characters (every space character is in the Basic Multilingual Plane).
QStringList chunkWords(const QString& text) {
  QStringList found;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool space = i == text.size() || text[i].isSpace();
    if (space && start >= 0) {
      found.append(text.mid(start, i - start));
      start = -1;
    } else if (!space && start < 0) {
      start = i;
    }
  }
  return found;
}

}  // namespace

QList<LocatedChunk> locatedChunks(const QString& text, qsizetype maxLength) {
  const auto whole = trimmedRange(text, {0, text.size()});
  if (!whole) return {};
  Chunker chunker(text, maxLength);
  // Short enough already: no sentence segmentation.
  if (whole->length <= maxLength) {
    chunker.add(*whole);
    return chunker.take();
  }
  QList<TextRange> sentences;
  const QString inside = text.mid(whole->start, whole->length);
  Sentences::enumerate(inside, [&](TextRange sentence) {
    if (const auto trimmed = trimmedRange(text, {whole->start + sentence.start, sentence.length})) {
      sentences.append(*trimmed);
    }
    return EnumerationStep::proceed;
  });
  if (sentences.isEmpty()) sentences.append(*whole);
  chunker.pack(sentences, [&chunker](TextRange sentence) { chunker.splitLongSentence(sentence); });
  return chunker.take();
}

QStringList chunks(const QString& text, qsizetype maxLength) {
  QStringList texts;
  for (const LocatedChunk& chunk : locatedChunks(text, maxLength)) texts.append(chunk.text);
  return texts;
}

QStringList packWords(const QString& text, qsizetype maxLength) {
  QStringList pieces;
  QString current;
  const auto flush = [&] {
    if (!current.isEmpty()) pieces.append(current);
    current.clear();
  };
  for (const QString& word : chunkWords(text)) {
    if (Characters::count(word) > maxLength) {
      flush();
      pieces.append(word);
    } else if (current.isEmpty()) {
      current = word;
    } else if (const QString candidate = current + QLatin1Char(' ') + word; Characters::count(candidate) > maxLength) {
      flush();
      current = word;
    } else {
      current = candidate;
    }
  }
  flush();
  return pieces;
}

}  // namespace NarrationTextChunker
