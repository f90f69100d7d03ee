#pragma once

#include <QString>

#include <optional>

// The lexical classes a token can carry: the open classes, the closed classes and the classes of
// punctuation and white space.
enum class LexicalClass {
  noun,
  verb,
  adjective,
  adverb,
  pronoun,
  determiner,
  particle,
  preposition,
  number,
  conjunction,
  interjection,
  classifier,
  idiom,
  otherWord,
  sentenceTerminator,
  openQuote,
  closeQuote,
  openParenthesis,
  closeParenthesis,
  wordJoiner,
  dash,
  otherPunctuation,
  paragraphBreak,
  otherWhitespace,
};

// "Noun", "Verb", "Adjective", … "OtherWhitespace": the class names callers compare against.
QString lexicalClassName(LexicalClass lexicalClass);
std::optional<LexicalClass> lexicalClassNamed(const QString& name);

// Open-class words: nouns, verbs, adjectives and adverbs.
bool isOpenClass(LexicalClass lexicalClass);
// Punctuation, quotes, brackets, dashes, joiners and white space: the tokens that are not words.
bool isPunctuationOrWhitespace(LexicalClass lexicalClass);
