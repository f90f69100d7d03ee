#include "speed_reader/PhraseGrouping.h"

#include <QHash>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

using Tags = std::pair<std::optional<LexicalClass>, std::optional<NameType>>;

// A tagger that knows only the words it is given (compared in lower case); every piece between
// spaces is a word, the unknown ones without tags.
class FakePhraseTagger final : public PhraseTagger {
 public:
  explicit FakePhraseTagger(QHash<QString, Tags> tags) : tags_(std::move(tags)) {}

  QList<PhraseTaggedWord> words(const QString& text) const override {
    QList<PhraseTaggedWord> words;
    qsizetype start = 0;
    for (const QString& piece : text.split(u' ')) {
      const Tags tags = tags_.value(piece.toLower());
      words.append(PhraseTaggedWord{TextRange{start, piece.size()}, tags.first, tags.second});
      start += piece.size() + 1;
    }
    return words;
  }

 private:
  QHash<QString, Tags> tags_;
};

constexpr auto noun = LexicalClass::noun;
constexpr auto verb = LexicalClass::verb;

const FakePhraseTagger& tagger() {
  static const FakePhraseTagger fake({
      {"the", {LexicalClass::determiner, {}}},
      {"old", {LexicalClass::adjective, {}}},
      {"man", {noun, {}}},
      {"and", {LexicalClass::conjunction, {}}},
      {"sea", {noun, {}}},
      {"read", {verb, {}}},
      {"however", {noun, {}}},
      {"therefore", {noun, {}}},
      {"book", {noun, {}}},
      {"ran", {verb, {}}},
      {"dog", {noun, {}}},
      {"extraordinarily", {LexicalClass::adjective, {}}},
      {"big", {LexicalClass::adjective, {}}},
      {"dramatic", {LexicalClass::adjective, {}}},
      {"mountain", {noun, {}}},
      {"views", {noun, {}}},
      {"poetry", {noun, {}}},
      {"she", {LexicalClass::pronoun, {}}},
      {"saw", {verb, {}}},
      {"it", {LexicalClass::pronoun, {}}},
      {"cats", {noun, {}}},
      {"met", {verb, {}}},
      {"marie", {{}, NameType::personalName}},
      {"curie", {{}, NameType::personalName}},
      {"in", {LexicalClass::preposition, {}}},
      {"garden", {noun, {}}},
      {"three", {LexicalClass::number, {}}},
      {"quietly", {LexicalClass::adverb, {}}},
  });
  return fake;
}

// The session's units of a text, "|" standing for a page break.
QList<SpeedReadWord> units(const QString& text) {
  QList<SpeedReadWord> words;
  int index = 0;
  for (const QString& token : text.split(u' ', Qt::SkipEmptyParts)) {
    if (token == u"|") {
      words.append(pageBoundaryMarker(index));
    } else {
      words.append(makeSpeedReadWord(token, false, index, index));
      ++index;
    }
  }
  return words;
}

// Units as "raw[start-end]" joined by " / ".
QString described(const QList<SpeedReadWord>& words) {
  QStringList parts;
  for (const SpeedReadWord& word : words) {
    parts.append(QStringLiteral("%1[%2-%3]").arg(word.raw).arg(word.sourceStartIndex).arg(word.sourceEndIndex));
  }
  return parts.join(QStringLiteral(" / "));
}

QStringList phraseRaws(const QList<SpeedReadWord>& words) {
  QStringList result;
  for (const SpeedReadWord& word : words) result.append(word.raw);
  return result;
}

}  // namespace

TEST(PhraseGroupingTest, WorkedExampleGivesANominalPhraseAndAConjunctionPhrase) {
  const QList<SpeedReadWord> phrases = groupPhrases(units("the old man and the sea."), tagger());
  EXPECT_EQ(described(phrases), "the old man[0-2] / and the sea.[3-5]");
  ASSERT_EQ(phrases.size(), 2);
  EXPECT_EQ(phrases[0].focus, "e");
  EXPECT_EQ(phrases[0].len, 9);
  EXPECT_TRUE(endsSentence(phrases[1].raw));
}

TEST(PhraseGroupingTest, PhrasesFollowTagsBreakersAndLimits) {
  const QList<std::pair<QString, QStringList>> cases = {
      // A breaker, in any case and with punctuation, never joins the phrase before it.
      {"read However, the book", {"read", "However, the book"}},
      {"the old (therefore) man", {"the old", "(therefore) man"}},
      // A sentence end closes the phrase and stands alone.
      {"ran. the dog", {"ran.", "the dog"}},
      {"the sea. the dog", {"the sea.", "the dog"}},
      // Eleven letters or more stand alone; more than twenty letters leave the first alone.
      {"the extraordinarily big dog", {"the", "extraordinarily", "big dog"}},
      {"dramatic mountain views", {"dramatic", "mountain views"}},
      // A verb takes a joining conjunction; a nominal phrase does not.
      {"read and poetry", {"read and poetry"}},
      {"cats and", {"cats", "and"}},
      {"and quietly", {"and", "quietly"}},
      // A pronoun starts a phrase but never continues one; names and prepositions do.
      {"she saw it", {"she", "saw", "it"}},
      {"met Marie Curie", {"met Marie Curie"}},
      {"in the garden", {"in the garden"}},
      {"three old cats", {"three old cats"}},
      // At most three tokens.
      {"the old man the dog", {"the old man", "the dog"}},
      // Words the tagger does not know stand alone.
      {"alpha beta gamma", {"alpha", "beta", "gamma"}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(phraseRaws(groupPhrases(units(text), tagger())), expected) << text.toStdString();
}

TEST(PhraseGroupingTest, AnUntaggedRunGivesSingleTokens) {
  const FakePhraseTagger silent({});
  const QList<SpeedReadWord> run = units("the old man and the sea.");
  EXPECT_EQ(groupPhrases(run, silent), run);
}

TEST(PhraseGroupingTest, NoPhraseCrossesAPageMarker) {
  EXPECT_EQ(described(phraseUnits(units("the old | man and the | sea."), tagger())),
            "the old[0-1] / \u2022[2-2] / man[2-2] / and the[3-4] / \u2022[5-5] / sea.[5-5]");
  EXPECT_TRUE(phraseUnits({}, tagger()).isEmpty());
  const QList<SpeedReadWord> markers = {pageBoundaryMarker(0), pageBoundaryMarker(0)};
  EXPECT_EQ(phraseUnits(markers, tagger()), markers);
}

TEST(PhraseGroupingTest, NoPhraseRunsFromAHeadingIntoTheSentenceAfterIt) {
  // A heading, a blank line, then its paragraph, as a page's text gives them.
  QList<SpeedReadWord> words;
  int count = 0;
  appendTokenUnits(QStringLiteral("the man\n\nthe sea and the dog\nread"), count, words);
  ASSERT_EQ(count, 8);
  EXPECT_TRUE(words[1].blockEnd) << "a blank line after it";
  EXPECT_FALSE(words[6].blockEnd) << "a single line break is no block's end";
  EXPECT_FALSE(words[7].blockEnd) << "nor the text's end";
  EXPECT_EQ(phraseRaws(phraseUnits(words, tagger())), QStringList({"the man", "the sea", "and the dog", "read"}));
  QList<SpeedReadWord> glued = words;
  glued[1].blockEnd = false;
  EXPECT_EQ(phraseRaws(phraseUnits(glued, tagger())).first(), "the man the") << "what the block's end prevents";
}

TEST(PhraseGroupingTest, TokensAreTaggedByTheirTextWithoutSurroundingPunctuation) {
  const QList<ChunkTokenInfo> tokens = chunkTokenInfos(units("(the) \u201Cold\u201D \u2014 man..."), tagger());
  ASSERT_EQ(tokens.size(), 4);
  QStringList cleaned;
  for (const ChunkTokenInfo& token : tokens) cleaned.append(token.cleaned);
  EXPECT_EQ(cleaned, QStringList({"the", "old", "\u2014", "man"}));
  EXPECT_EQ(tokens[0].lexical, LexicalClass::determiner);
  EXPECT_EQ(tokens[1].lexical, LexicalClass::adjective);
  EXPECT_EQ(tokens[2].lexical, std::nullopt);
  EXPECT_EQ(tokens[3].lexical, noun);
}

TEST(PhraseGroupingTest, ATokenTheRealTaggerSplitsDoesNotShiftTheTagsAfterIt) {
  const LanguagePhraseTagger& real = LanguagePhraseTagger::shared();
  const QList<SpeedReadWord> run = units("don't e-mail the list of names and dates");
  // The tagger must cut the first tokens in pieces, or this run shows nothing.
  ASSERT_GT(real.words("don't e-mail the list of names and dates").size(), run.size());

  const QList<ChunkTokenInfo> tokens = chunkTokenInfos(run, real);
  ASSERT_EQ(tokens.size(), 8);
  EXPECT_EQ(tokens[0].lexical, verb) << "the first piece of \"don't\"";
  EXPECT_EQ(tokens[2].lexical, LexicalClass::determiner);
  EXPECT_EQ(tokens[4].lexical, LexicalClass::preposition);
  EXPECT_EQ(tokens[6].lexical, LexicalClass::conjunction);
}
