#include "platform/language/Words.h"

#include "platform/language/IcuText.h"

#include <unicode/rbbi.h>

namespace Words {
namespace {

TokenKind kindOf(QStringView segment, int32_t status) {
  if (status >= UBRK_WORD_NUMBER && status < UBRK_WORD_NUMBER_LIMIT) return TokenKind::number;
  if (status >= UBRK_WORD_LETTER) return TokenKind::word;
  for (QChar c : segment) {
    if (!c.isSpace()) return TokenKind::punctuation;
  }
  return TokenKind::whitespace;
}

}  // namespace

QList<WordToken> tokens(const QString& text) {
  QList<WordToken> result;
  if (text.isEmpty()) return result;
  icu::BreakIterator* iterator = IcuText::iteratorOver(IcuText::Unit::word, text);
  if (!iterator) {
    result.append(WordToken{TextRange{0, text.size()}, text, TokenKind::word});
    return result;
  }
  qsizetype start = iterator->first();
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
    const TextRange range{start, end - start};
    const QStringView segment = range.in(text);
    const TokenKind kind = kindOf(segment, iterator->getRuleStatus());
    // ICU gives every line break a segment of its own; a run of white space is one token here.
    if (kind == TokenKind::whitespace && !result.isEmpty() && result.last().kind == TokenKind::whitespace) {
      result.last().range.length += range.length;
      result.last().text += segment;
    } else {
      result.append(WordToken{range, segment.toString(), kind});
    }
    start = end;
  }
  return result;
}

QList<WordToken> words(const QString& text) {
  QList<WordToken> result;
  for (WordToken& token : tokens(text)) {
    if (token.isWord()) result.append(std::move(token));
  }
  return result;
}

}  // namespace Words
