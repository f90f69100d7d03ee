#pragma once

#include "platform/language/LexicalClass.h"
#include "platform/language/NameTagger.h"
#include "platform/language/NameType.h"
#include "platform/language/TextRange.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A token of a sentence as the key-term engine sees it: where it is, its text and what the tagger
// made of it, either of which may be unknown.
struct KeyTermToken {
  TextRange range;  // in the sentence
  QString text;
  std::optional<LexicalClass> lexicalClass;
  std::optional<NameType> nameType;
  // A word in "-ing" or "-ed" that is also a form of a verb ("performing", "named"): at the head
  // of a phrase it starts a clause, not a term.
  bool verbForm = false;

  bool operator==(const KeyTermToken&) const = default;
};

// What the key-term engine needs of a language tagger: the tokens of one sentence in text order,
// without punctuation or white space, a name of several words given as one token. Implementations
// are immutable and safe on any thread.
class KeyTermTagger {
 public:
  virtual ~KeyTermTagger() = default;
  virtual QList<KeyTermToken> tokens(const QString& sentence) const = 0;
};

// The tagger over the language layer's name tagger: lexical classes, name types and joined names.
class LanguageKeyTermTagger final : public KeyTermTagger {
 public:
  LanguageKeyTermTagger() = default;
  explicit LanguageKeyTermTagger(NameTagger names) : names_(std::move(names)) {}

  // The one the application shares (WordNet loads on first use).
  static const LanguageKeyTermTagger& shared();

  QList<KeyTermToken> tokens(const QString& sentence) const override;

 private:
  NameTagger names_;
};
