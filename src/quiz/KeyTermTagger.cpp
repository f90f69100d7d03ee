#include "quiz/KeyTermTagger.h"

const LanguageKeyTermTagger& LanguageKeyTermTagger::shared() {
  static const LanguageKeyTermTagger tagger;
  return tagger;
}

QList<KeyTermToken> LanguageKeyTermTagger::tokens(const QString& sentence) const {
  TagOptions options;
  options.omitPunctuation = true;
  options.omitWhitespace = true;
  options.joinNames = true;
  QList<KeyTermToken> tokens;
  for (const TaggedToken& token : names_.tag(sentence, options)) {
    tokens.append(KeyTermToken{token.range, token.text, token.lexicalClass, token.nameType});
  }
  return tokens;
}
