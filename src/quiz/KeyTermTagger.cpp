/*
 * Turns the name tagger's output for a sentence into key-term tokens, adding a WordNet check that
 * marks lower-case verb forms.
 */
#include "quiz/KeyTermTagger.h"

#include "platform/language/WordNet.h"

const LanguageKeyTermTagger& LanguageKeyTermTagger::shared() {
  static const LanguageKeyTermTagger tagger;
  return tagger;
}

QList<KeyTermToken> LanguageKeyTermTagger::tokens(const QString& sentence) const {
  TagOptions options;
  options.omitPunctuation = true;
  options.omitWhitespace = true;
  options.joinNames = true;
  const WordNet* wordNet = names_.lexicalTagger().wordNet().get();
  QList<KeyTermToken> tokens;
  for (const TaggedToken& token : names_.tag(sentence, options)) {
    const QString lower = token.text.toLower();
    // "named" has the verb base "name", so it is marked. A word without a verb base falls back to
    // itself and is not, nor is any token when WordNet is absent.
    const bool verbForm = wordNet && !token.nameType && token.text == lower &&
                          (lower.endsWith(QLatin1String("ing")) || lower.endsWith(QLatin1String("ed"))) &&
                          wordNet->baseForm(lower, PartOfSpeech::verb).value_or(lower) != lower;
    tokens.append(KeyTermToken{token.range, token.text, token.lexicalClass, token.nameType, verbForm});
  }
  return tokens;
}
