/*
 * Answers the entity index's two questions about a text, where its sentences lie and which names
 * it holds, by passing them to the language layer and copying each found span into a token.
 */
#include "xray/XRayTagger.h"

#include "platform/language/Sentences.h"

const XRayLanguageTagger& XRayLanguageTagger::shared() {
  static const XRayLanguageTagger tagger;
  return tagger;
}

QList<TextRange> XRayLanguageTagger::sentences(const QString& text) const { return Sentences::ranges(text); }

// With {} no names are known beforehand; both overloads share one loop.
QList<XRayNameToken> XRayLanguageTagger::nameTokens(const QString& text) const { return nameTokens(text, {}); }

QList<XRayNameToken> XRayLanguageTagger::nameTokens(const QString& text, const KnownNames& known) const {
  QList<XRayNameToken> tokens;
  for (const NamedSpan& name : names_.names(text, known)) {
    tokens.append(XRayNameToken{name.range, name.text, name.type});
  }
  return tokens;
}
