/*
 * Checks how a raw token becomes a SpeedReadWord and how long that unit is then shown. The helpers
 * fold a unit into one string, so tables of raw text and expected result can cover the focus
 * letter, the cutting of tokens, the page marker and the sentence and clause ends. The duration
 * test builds on these rules: a base of 60 seconds over the rate is stretched by letter count,
 * closing punctuation or a page marker, with separate factors for words and chunks.
 */
#include "speed_reader/SpeedReadWord.h"

#include <gtest/gtest.h>

namespace {

// prefix|focus|suffix/len
QString split(const SpeedReadWord& word) {
  // The three strings are filled in together, and the length then goes to the lowest placeholder
  // left. A case whose text held %1 would therefore take the length in the wrong place.
  return QStringLiteral("%1|%2|%3/%4").arg(word.prefix, word.focus, word.suffix).arg(word.len);
}

SpeedReadWord token(const QString& raw) { return makeSpeedReadWord(raw, false, 0, 0); }

}  // namespace

TEST(SpeedReadWordTest, SplitsAroundTheFocusLetterOfTheCore) {
  // The focus depends on the count of letters and digits: the first of 1, the second of 2 to 5,
  // the third of 7, the fourth of 11. Text without either still has length 1.
  const QList<std::pair<QString, QString>> cases = {
      {"reading,", "re|a|ding,/7"},
      {"(1998)", "(1|9|98)/4"},
      {"don't", "d|o|n't/4"},  // the apostrophe is shown but neither counted nor chosen
      {"I", "|I|/1"},
      {"\u2014", "|\u2014|/1"},  // no letter or digit: all core
      {"...", "|.|../1"},
      {"U.S.A.", "U.|S|.A./3"},
      {"wonderfully", "won|d|erfully/11"},     // ten letters or more: the fourth
      {"\"Quiet!\"", "\"Q|u|iet!\"/5"},        // quotes and marks lie outside the core
      {"Bu\u0308ro", "B|u\u0308|ro/4"},        // a combining accent stays with its letter
      {"na\u00efve", "n|a|\u00efve/5"},        // a precomposed letter is one letter
      {"\U0001D400\U0001D401", "\U0001D400|\U0001D401|/2"},  // letters outside the basic plane
      {"\u0661\u0662\u0663", "\u0661|\u0662|\u0663/3"},      // digits of another script
      {"", "||/1"},
  };
  for (const auto& [raw, expected] : cases) {
    const SpeedReadWord word = token(raw);
    EXPECT_EQ(split(word), expected) << raw.toStdString();
    // The three parts must join to the raw text again, so no mark, accent or half of a surrogate
    // pair gets lost.
    EXPECT_EQ(word.prefix + word.focus + word.suffix, raw) << raw.toStdString();
  }
}

TEST(SpeedReadWordTest, MergedPhraseKeepsItsSourceSpanAndChoosesOneFocus) {
  const SpeedReadWord phrase = makeSpeedReadWord("the old man", false, 4, 6);
  // Spaces are not counted: 3 + 3 + 3 letters give 9, and the focus is the third letter.
  EXPECT_EQ(split(phrase), "th|e| old man/9");
  EXPECT_EQ(phrase.sourceStartIndex, 4);
  EXPECT_EQ(phrase.sourceEndIndex, 6);
  EXPECT_FALSE(phrase.pageBoundary);
}

TEST(SpeedReadWordTest, TokensAreCutAtEveryWhiteSpaceAndLineBreak) {
  EXPECT_EQ(speedReadTokens(QStringLiteral("  one\ttwo\nthree\vfour\ffive\r\nsix\u0085seven\u2028eight\u2029nine  ")),
            QStringList({"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}));
  EXPECT_EQ(speedReadTokens(QStringLiteral("end. \u2014 (see p. 3) ... *")),
            QStringList({"end.", "\u2014", "(see", "p.", "3)", "...", "*"}));
  EXPECT_TRUE(speedReadTokens(QStringLiteral("")).isEmpty());
  EXPECT_TRUE(speedReadTokens(QStringLiteral(" \n\t ")).isEmpty());
}

TEST(SpeedReadWordTest, PageMarkerIsABulletAtTheNextTokensPosition) {
  const SpeedReadWord marker = pageBoundaryMarker(12);
  EXPECT_EQ(split(marker), "|\u2022|/1");
  EXPECT_EQ(marker.raw, "\u2022");
  EXPECT_TRUE(marker.pageBoundary);
  EXPECT_EQ(marker.sourceStartIndex, 12);
  EXPECT_EQ(marker.sourceEndIndex, 12);
}

TEST(SpeedReadWordTest, SentenceAndClauseEndsAllowOnlyAsciiClosers) {
  // Closers are skipped from the end until the mark is reached, several if need be, as in it.']
  // with two. A brace or a curly quote stops the search.
  const QList<std::tuple<QString, bool, bool>> cases = {
      // raw, sentence end, clause end
      {"end.", true, false},       {"what?", true, false},  {"no!\"", true, false},       {"(done.)", true, false},
      {"it.']", true, false},      {"U.S.A.", true, false}, {"end.\u201D", false, false}, {"end.}", false, false},
      {"so,", false, true},        {"then;", false, true},  {"as follows:", false, true}, {"(a,)", false, true},
      {"so,\u2019", false, false}, {"plain", false, false}, {"", false, false},           {"\"", false, false},
  };
  for (const auto& [raw, sentence, clause] : cases) {
    EXPECT_EQ(endsSentence(raw), sentence) << raw.toStdString();
    EXPECT_EQ(endsClause(raw), clause) << raw.toStdString();
  }
}

TEST(SpeedReadWordTest, DurationsFollowLengthPausesAndRate) {
  const double base = 60.0 / 320;
  const SpeedReadWord marker = pageBoundaryMarker(0);
  struct Case {
    SpeedReadWord word;
    double asWord;
    double asChunk;
  };
  // For "and the sea." as a chunk, tokens 3 to 5 count as three: 0.1875 × 3 × 1.35 = 0.759375 s.
  // As a word the span is ignored: 0.1875 × 1.8 = 0.3375 s.
  const QList<Case> cases = {
      {token("reading,"), base * 1.2, base * 1.15},
      {token("quickly."), base * 1.8, base * 1.35},
      {marker, base * 1.8, base * 1.5},
      {token("impossible"), base * 1.4, base},  // ten letters
      {token("wonderful"), base, base},         // nine
      {token("quoted.\u201D"), base, base},     // a typographic closer: no sentence pause
      {token("quoted.\""), base * 1.8, base * 1.35},
      // A chunk lasts one base per token, longer with fourteen letters or more.
      {makeSpeedReadWord("and the sea.", false, 3, 5), base * 1.8, base * 3 * 1.35},
      {makeSpeedReadWord("extraordinary tale", false, 0, 1), base * 1.4, base * 2 * 1.12},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(wordDuration(c.word, 320), c.asWord) << c.word.raw.toStdString();
    EXPECT_DOUBLE_EQ(chunkDuration(c.word, 320), c.asChunk) << c.word.raw.toStdString();
  }
  // Written out in seconds, these do not lean on the base computed above.
  EXPECT_DOUBLE_EQ(wordDuration(token("reading,"), 320), 0.225);
  EXPECT_DOUBLE_EQ(chunkDuration(token("reading,"), 320), 0.215625);
  EXPECT_DOUBLE_EQ(wordDuration(token("quickly."), 320), 0.3375);
  EXPECT_DOUBLE_EQ(chunkDuration(token("quickly."), 320), 0.253125);
  EXPECT_DOUBLE_EQ(wordDuration(marker, 320), 0.3375);
  EXPECT_DOUBLE_EQ(chunkDuration(marker, 320), 0.28125);

  // Below 120 words per minute counts as 120; above, there is no cap.
  EXPECT_DOUBLE_EQ(wordDuration(token("word"), 100), 0.5);
  EXPECT_DOUBLE_EQ(wordDuration(token("word"), 120), 0.5);
  // The floor of 120 also keeps a rate of 0 from dividing by zero.
  EXPECT_DOUBLE_EQ(chunkDuration(token("word"), 0), 0.5);
  EXPECT_DOUBLE_EQ(wordDuration(token("word"), 1200), 0.05);
}
