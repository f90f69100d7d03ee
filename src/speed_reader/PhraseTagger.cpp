/*
 * Adapts the shared name tagger's output to phrase grouping: punctuation and white space are left
 * out, and word tokens pass on with their range and both tags.
 */
#include "speed_reader/PhraseTagger.h"

const LanguagePhraseTagger& LanguagePhraseTagger::shared() {
  static const LanguagePhraseTagger tagger;
  return tagger;
}

QList<PhraseTaggedWord> LanguagePhraseTagger::words(const QString& text) const {
  TagOptions options;
  options.omitPunctuation = true;
  options.omitWhitespace = true;
  QList<PhraseTaggedWord> words;
  for (const TaggedToken& token : names_.tag(text, options)) {
    if (token.isWord()) words.append(PhraseTaggedWord{token.range, token.lexicalClass, token.nameType});
  }
  return words;
}
