#pragma once

#include "platform/language/LexicalClass.h"
#include "platform/language/NameTagger.h"
#include "platform/language/NameType.h"
#include "platform/language/TextRange.h"

#include <QList>
#include <QString>

#include <optional>

// A word of a text as phrase grouping sees it: where it is, its lexical class and the kind of
// name it belongs to, either of which may be unknown.
struct PhraseTaggedWord {
  TextRange range;
  std::optional<LexicalClass> lexicalClass;
  std::optional<NameType> nameType;
};

// What phrase grouping needs of a language tagger: the words of a text in text order, without
// punctuation or white space. Implementations are immutable.
class PhraseTagger {
 public:
  virtual ~PhraseTagger() = default;
  virtual QList<PhraseTaggedWord> words(const QString& text) const = 0;
};

// The tagger over the language layer's name tagger (lexical classes and name types).
class LanguagePhraseTagger final : public PhraseTagger {
 public:
  LanguagePhraseTagger() = default;
  explicit LanguagePhraseTagger(NameTagger names) : names_(std::move(names)) {}

  // The one the application shares (WordNet loads on first use).
  static const LanguagePhraseTagger& shared();

  QList<PhraseTaggedWord> words(const QString& text) const override;

 private:
  NameTagger names_;
};
