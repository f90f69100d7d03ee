/*
 * Checks how text is cut into sentences, words and characters, on small samples with known
 * answers. Sentences and word tokens are compared with expected lists, then glued back together
 * from their ranges through joined(), which must give the source text again. Characters are
 * counted as a reader sees them, not as UTF-16 units.
 */
#include "platform/language/Characters.h"
#include "platform/language/Sentences.h"
#include "platform/language/Words.h"

#include <gtest/gtest.h>

namespace {

// A gap between ranges shortens the result and an overlap repeats text, so either one makes it
// differ from the source.
QString joined(const QString& text, const QList<TextRange>& ranges) {
  QString result;
  for (const TextRange& range : ranges) result += range.in(text);
  return result;
}

}  // namespace

TEST(SentencesTest, SplitsAtSentenceEndsButNotAfterTitles) {
  struct Case {
    const char* text;
    QStringList sentences;
  };
  // The space after a sentence stays with that sentence, as in "It rained. ", while the dots in
  // "Dr." and "3.14" end nothing.
  const Case cases[] = {
      {"", {}},
      {"One sentence without an end", {"One sentence without an end"}},
      {"It rained. Then it stopped! Did it? Yes.", {"It rained. ", "Then it stopped! ", "Did it? ", "Yes."}},
      {"Dr. Curie met Mr. Smith. They talked.", {"Dr. Curie met Mr. Smith. ", "They talked."}},
      {"The value was 3.14 exactly. Next.", {"The value was 3.14 exactly. ", "Next."}},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(Sentences::split(text), c.sentences) << c.text;
    EXPECT_EQ(joined(text, Sentences::ranges(text)), text) << "ranges must tile the text: " << c.text;
  }
}

TEST(SentencesTest, EnumerationStopsWhenAsked) {
  const QString text = QStringLiteral("First. Second. Third.");
  int visited = 0;
  // The second call asks to stop; going on to "Third." would make the count 3.
  Sentences::enumerate(text,
                       [&](TextRange) { return ++visited == 2 ? EnumerationStep::stop : EnumerationStep::proceed; });
  EXPECT_EQ(visited, 2);
}

TEST(WordsTest, TokensTileTheTextAndCarryTheirKind) {
  const QString text = QStringLiteral("It costs 3.5 dollars, doesn't it?");
  const QList<WordToken> tokens = Words::tokens(text);
  QList<TextRange> ranges;
  for (const WordToken& token : tokens) {
    ranges.append(token.range);
    EXPECT_EQ(token.text, token.range.in(text).toString());
  }
  EXPECT_EQ(joined(text, ranges), text);

  QStringList words;
  for (const WordToken& token : Words::words(text)) words.append(token.text);
  EXPECT_EQ(words, (QStringList{"It", "costs", "3.5", "dollars", "doesn't", "it"}));
  const WordToken number = Words::words(text)[2];
  EXPECT_EQ(number.kind, TokenKind::number);
  // Start and length: "It", a space, "costs" and a space fill 0 to 8, so "3.5" starts at 9.
  EXPECT_EQ(number.range, (TextRange{9, 3}));
  EXPECT_EQ(tokens.last().kind, TokenKind::punctuation);
  EXPECT_EQ(tokens[1].kind, TokenKind::whitespace);
}

TEST(CharactersTest, CountsAndCutsWholeCharacters) {
  const QString accented = QStringLiteral("cafe\u0301s");  // "é" as e + combining accent
  EXPECT_EQ(Characters::count(accented), 5);
  EXPECT_EQ(Characters::leading(accented, 4), QStringLiteral("cafe\u0301"));
  // The emoji is a surrogate pair, so this string has four UTF-16 units but three characters.
  const QString emoji = QStringLiteral("a\U0001F600b");
  EXPECT_EQ(Characters::count(emoji), 3);
  EXPECT_EQ(Characters::leading(emoji, 2), QStringLiteral("a\U0001F600"));
  EXPECT_EQ(Characters::leading(QStringLiteral("short"), 10), QStringLiteral("short"));
}
