/*
 * Maps lexical classes to their names and back through one table, and sorts classes into broad
 * groups. Both lookups scan the table in order, so a class and its name are paired in a single
 * place.
 */
#include "platform/language/LexicalClass.h"

#include <array>
#include <utility>

namespace {

// A new class needs a row here; without one its name comes back empty and its text is not
// recognised.
constexpr std::array names{
    std::pair{LexicalClass::noun, "Noun"},
    std::pair{LexicalClass::verb, "Verb"},
    std::pair{LexicalClass::adjective, "Adjective"},
    std::pair{LexicalClass::adverb, "Adverb"},
    std::pair{LexicalClass::pronoun, "Pronoun"},
    std::pair{LexicalClass::determiner, "Determiner"},
    std::pair{LexicalClass::particle, "Particle"},
    std::pair{LexicalClass::preposition, "Preposition"},
    std::pair{LexicalClass::number, "Number"},
    std::pair{LexicalClass::conjunction, "Conjunction"},
    std::pair{LexicalClass::interjection, "Interjection"},
    std::pair{LexicalClass::classifier, "Classifier"},
    std::pair{LexicalClass::idiom, "Idiom"},
    std::pair{LexicalClass::otherWord, "OtherWord"},
    std::pair{LexicalClass::sentenceTerminator, "SentenceTerminator"},
    std::pair{LexicalClass::openQuote, "OpenQuote"},
    std::pair{LexicalClass::closeQuote, "CloseQuote"},
    std::pair{LexicalClass::openParenthesis, "OpenParenthesis"},
    std::pair{LexicalClass::closeParenthesis, "CloseParenthesis"},
    std::pair{LexicalClass::wordJoiner, "WordJoiner"},
    std::pair{LexicalClass::dash, "Dash"},
    std::pair{LexicalClass::otherPunctuation, "OtherPunctuation"},
    std::pair{LexicalClass::paragraphBreak, "ParagraphBreak"},
    std::pair{LexicalClass::otherWhitespace, "OtherWhitespace"},
};

}  // namespace

QString lexicalClassName(LexicalClass lexicalClass) {
  for (const auto& [value, name] : names) {
    if (value == lexicalClass) return QString::fromLatin1(name);
  }
  return {};
}

// The match is exact and case-sensitive: "Noun" is found, while "noun" gives no class.
std::optional<LexicalClass> lexicalClassNamed(const QString& name) {
  for (const auto& [value, text] : names) {
    if (name == QLatin1String(text)) return value;
  }
  return std::nullopt;
}

bool isOpenClass(LexicalClass lexicalClass) {
  return lexicalClass == LexicalClass::noun || lexicalClass == LexicalClass::verb ||
         lexicalClass == LexicalClass::adjective || lexicalClass == LexicalClass::adverb;
}

// Relies on the order of the enum: sentenceTerminator and everything declared after it count as
// non-words. A word class added below that point would be taken for punctuation, and omitted along
// with it by the tagger.
bool isPunctuationOrWhitespace(LexicalClass lexicalClass) { return lexicalClass >= LexicalClass::sentenceTerminator; }
