#pragma once

#include "platform/language/LexicalTagger.h"
#include "platform/language/NameType.h"
#include "platform/language/TextRange.h"

#include <QList>
#include <QSet>
#include <QString>

// What the rest of a document has shown of its names, for a text of it read on its own: the words
// of the people named there by two words or more or with a title ("Hope Castell", "Mr Frost"), and
// the first words of those names. Such a word, capitalised within a sentence, names that person
// even where it is an ordinary word too ("Hope", "Will"). `singleNames` are people named by one
// word ("Louisa" of "cried Louisa"), which name them elsewhere only when they are no ordinary word;
// `things` are names the document gives a version ("Python 2.0"): programs, never people; `places`
// are words the document names places by ("Bethel"), which name them where nothing else is said;
// `onlyNames` are words of the language the document writes only as names ("Simeon", "Eden"),
// read there as words no dictionary knows; `organizations` are words with a capital inside that the
// document shows acting as a firm or a site and never writes as code ("SourceForge").
struct KnownNames {
  QSet<QString> words;
  QSet<QString> firstNames;
  QSet<QString> singleNames;
  QSet<QString> things;
  QSet<QString> places;
  QSet<QString> onlyNames;
  QSet<QString> organizations;

  bool operator==(const KnownNames&) const = default;
};

// One proper name found in a text, possessive "'s" and leading titles ("Dr", "Mrs") left out.
struct NamedSpan {
  TextRange range;
  QString text;
  NameType type = NameType::personalName;

  bool operator==(const NamedSpan&) const = default;
};

// Finds people, places and organisations: runs of capitalised words ("University of Paris",
// "Marie Curie", "Acme Widgets, Inc"), leaving out a sentence's first word when it is an ordinary
// word, and the pieces of headings that run into a sentence ("The", "Brief History of", a
// leading plural). The kind comes from, in order: a title before the name ("Dr", "Mrs"); WordNet's
// people, places and groups for the whole name; kind words inside it ("University", "Inc",
// "River") or ending it ("Project", "Team"); WordNet for its last or first word; the same name,
// surname or leading word of an organisation elsewhere in the text; "in"/"near" before it;
// capitals only or a capital inside one word ("IBM", "PowerPC") for an organisation; and a person
// only with evidence: a common given name leading it, a verb of speech or action after it
// ("writes", "led"), or two or three words none of which is an ordinary word. A capitalised word
// with none of these (a product, a file, a command: "Emacs", "Namespaces") is no name. A
// heuristic, so callers get plausible names rather than certain ones.
// Immutable: one instance may be used from any number of threads at once.
class NameTagger {
 public:
  NameTagger();
  explicit NameTagger(std::shared_ptr<const WordNet> wordNet);

  // The names of `text` in text order; `known` names of the rest of its document.
  QList<NamedSpan> names(const QString& text, const KnownNames& known = {}) const;

  // The same, over tokens this tagger's lexical tagger already made of `text` (all of them:
  // nothing omitted), so a caller that needs both tags the text once.
  QList<NamedSpan> names(const QString& text, const QList<TaggedToken>& tokens, const KnownNames& known = {}) const;

  // The lexical tagger's tokens with name types added: every word of a name carries its type,
  // and with `joinNames` the whole name is one Noun token whose lemma is the name itself.
  QList<TaggedToken> tag(const QString& text, TagOptions options = {}) const;

  const LexicalTagger& lexicalTagger() const { return lexical_; }

  // Whether the word is a title before a person's name ("Mrs", "Captain", "Dr").
  static bool isPersonTitle(const QString& word);

  // The capitalised words of `text` before a version number: programs, not people ("Python 2.0",
  // not "John 3:16", "Knuth 1973" or "Mark 1-3"). A name alone in quotation marks ("\"MaxIter\"")
  // is no thing by that alone: a story quotes its people's names too.
  static QSet<QString> thingsNamedIn(const QString& text);

  // The words with a capital inside ("SourceForge", "MaxIter") that `text` shows acting as a firm or
  // a site does: after "provided by", "hosted by" and their kin, or before "sends", "hosts",
  // "announced" and theirs.
  static QSet<QString> actingFirmsIn(const QString& text);

  // The words with a capital inside that `text` writes as code: quoted, right before a bracket or
  // "=", or after one, a dot, a slash or an underscore ("\"MaxIter\"", "TolFun=", "h.FaceColor").
  static QSet<QString> codeWordsIn(const QString& text);

 private:
  LexicalTagger lexical_;
};
