#pragma once

#include "platform/language/TextRange.h"

#include <QList>
#include <QString>

// What ICU's word break rules made of a segment.
enum class TokenKind { word, number, whitespace, punctuation };

struct WordToken {
  TextRange range;
  QString text;
  TokenKind kind = TokenKind::word;

  bool isWord() const { return kind == TokenKind::word || kind == TokenKind::number; }
  bool operator==(const WordToken&) const = default;
};

// Word segmentation over ICU's word break rules. Safe to call from any thread.
namespace Words {

// Every segment of `text` in order (words, numbers, white space runs, punctuation marks), so
// the ranges tile the text.
QList<WordToken> tokens(const QString& text);

// Only the word and number tokens.
QList<WordToken> words(const QString& text);

}  // namespace Words
