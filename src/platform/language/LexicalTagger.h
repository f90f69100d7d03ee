#pragma once

#include "platform/language/LexicalClass.h"
#include "platform/language/NameType.h"
#include "platform/language/TextRange.h"
#include "platform/language/WordNet.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct TagOptions {
  bool omitPunctuation = false;  // drop quotes, brackets, dashes, joiners, terminators and other marks
  bool omitWhitespace = false;   // drop white space and paragraph breaks
  bool joinNames = false;        // a multi-word name becomes one token (name tagging only)
};

struct TaggedToken {
  TextRange range;
  QString text;
  std::optional<LexicalClass> lexicalClass;
  std::optional<NameType> nameType;  // set by the name tagger
  QString lemma;                     // lower-case base form of a word; empty for other tokens

  bool isWord() const { return lexicalClass && !isPunctuationOrWhitespace(*lexicalClass); }
  bool operator==(const TaggedToken&) const = default;
};

// Tags every token of a text with its lexical class and every word with its lemma.
// Closed-class words come from fixed lists; open-class words from WordNet (the parts of speech
// the word can have, its tagged-corpus counts, and a few context rules for words that can be
// more than one), with suffix rules for words WordNet lacks or when WordNet is not installed.
// Immutable: one instance may be used from any number of threads at once.
class LexicalTagger {
 public:
  // Over the shared WordNet when it is installed.
  LexicalTagger();
  // Over the given WordNet; null means suffix rules only.
  explicit LexicalTagger(std::shared_ptr<const WordNet> wordNet);

  QList<TaggedToken> tag(const QString& text, TagOptions options = {}) const;

  // The same tokens with their kind only, for callers that need no parts of speech: numbers
  // (digits or number words) are Number, other words OtherWord, punctuation and white space as
  // tag() classes them; no lemmas. Asks nothing of WordNet, so it is several times faster.
  static QList<TaggedToken> segment(const QString& text);

  // The lower-case lemma of `word` read as `lexicalClass` ("children" as a noun gives "child",
  // "ran" as a verb "run"); the lower-cased word when no base form is known.
  QString lemma(QStringView word, LexicalClass lexicalClass) const;

  // The lemma under the class the word most often has on its own.
  QString lemma(QStringView word) const;

  const std::shared_ptr<const WordNet>& wordNet() const { return wordNet_; }

  // Removes the punctuation and white space tokens that `options` leaves out.
  static void omit(QList<TaggedToken>& tokens, TagOptions options);

  // The closed-class lists: the class of a lower-case function word, or none.
  static std::optional<LexicalClass> closedClassOf(QStringView lowerWord);

 private:
  struct WordFacts;
  WordFacts factsOf(QStringView word) const;

  std::shared_ptr<const WordNet> wordNet_;
};
