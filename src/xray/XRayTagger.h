#pragma once

#include "platform/language/NameTagger.h"
#include "platform/language/NameType.h"
#include "platform/language/TextRange.h"

#include <QList>
#include <QString>

#include <optional>

// A word or a joined multi-word name of a text, with the kind of name it is, if any.
struct XRayNameToken {
  TextRange range;
  QString text;
  std::optional<NameType> tag;
};

// What the entity index needs of a language tagger. Implementations are immutable and may be
// used from any thread.
class XRayTagger {
 public:
  virtual ~XRayTagger() = default;
  // The sentence ranges of `text`, in order.
  virtual QList<TextRange> sentences(const QString& text) const = 0;
  // Tokens of `text` in text order, multi-word names joined into one token.
  virtual QList<XRayNameToken> nameTokens(const QString& text) const = 0;
  // The same, for a text whose document is known to name these people elsewhere.
  virtual QList<XRayNameToken> nameTokens(const QString& text, const KnownNames& known) const {
    (void)known;
    return nameTokens(text);
  }
};

// The tagger over the language layer: ICU sentences and the name tagger. It reports only the
// tokens that are names, since the index passes every other token over.
class XRayLanguageTagger final : public XRayTagger {
 public:
  XRayLanguageTagger() = default;
  explicit XRayLanguageTagger(NameTagger names) : names_(std::move(names)) {}

  // The one the application shares (WordNet loads on first use).
  static const XRayLanguageTagger& shared();

  QList<TextRange> sentences(const QString& text) const override;
  QList<XRayNameToken> nameTokens(const QString& text) const override;
  QList<XRayNameToken> nameTokens(const QString& text, const KnownNames& known) const override;

 private:
  NameTagger names_;
};
