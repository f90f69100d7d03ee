/*
 * Checks how text is cut into folded words for the search index, and how each word leads back to
 * the spelling on the page. foldText yields the folded words in one space-separated string, with a
 * record for each word holding its place in the original. The remaining tests cover the lookup
 * from a position in that string to a word, the stemming that lets singular and plural meet, and
 * the list of stop words.
 */
#include "retrieval/FoldedText.h"

#include <gtest/gtest.h>

namespace {

QStringList foldedWords(const FoldedText& folded) {
  QStringList words;
  for (const FoldedWord& w : folded.words) words.append(folded.word(w).toString());
  return words;
}

QStringList originalWords(const QString& original, const FoldedText& folded) {
  QStringList words;
  for (const FoldedWord& w : folded.words) words.append(original.mid(w.originalStart, w.originalEnd - w.originalStart));
  return words;
}

}  // namespace

TEST(FoldedTextTest, FoldsAndMapsEachWordBackToTheOriginal) {
  const struct {
    QString original;
    QStringList folded;
    QStringList written;
  } cases[] = {
      {QStringLiteral("Hello, World!"), {"hello", "world"}, {"Hello", "World"}},
      {QStringLiteral("Café CRÈME"), {"cafe", "creme"}, {"Café", "CRÈME"}},
      // Full case folding, as find has it.
      {QStringLiteral("Stra\u00dfe"), {"strasse"}, {QStringLiteral("Stra\u00dfe")}},
      // A spacing mark stays inside its word.
      {QStringLiteral("\u0915\u093F\u0924\u093E\u092C"),
       {QStringLiteral("\u0915\u093F\u0924\u093E\u092C")},
       {QStringLiteral("\u0915\u093F\u0924\u093E\u092C")}},
      // A combining accent after the letter stays with the word as written.
      {QStringLiteral("Cafe\u0301 au lait"), {"cafe", "au", "lait"}, {QStringLiteral("Cafe\u0301"), "au", "lait"}},
      // Compatibility forms: a ligature, full-width letters, a superscript digit.
      {QStringLiteral("\uFB01le ＡＢＣ x\u00B2"),
       {"file", "abc", "x2"},
       {QStringLiteral("\uFB01le"), "ＡＢＣ", "x\u00B2"}},
      {QStringLiteral("state-of-the-art\n3.14"),
       {"state", "of", "the", "art", "3", "14"},
       {"state", "of", "the", "art", "3", "14"}},
      // A letter outside the basic plane is one character of the word.
      {QStringLiteral("a\U00010400b"), {QStringLiteral("a\U00010428b")}, {QStringLiteral("a\U00010400b")}},
      {QStringLiteral("  ... "), {}, {}},
  };
  for (const auto& c : cases) {
    const FoldedText folded = foldText(c.original);
    EXPECT_EQ(foldedWords(folded), c.folded) << c.original.toStdString();
    EXPECT_EQ(originalWords(c.original, folded), c.written) << c.original.toStdString();
    // Every word has a space on both sides, shared between neighbours: "Hello, World!" becomes "
    // hello world ". Text without words still gives a single space, not an empty string.
    EXPECT_EQ(folded.text, u' ' + c.folded.join(u' ') + (c.folded.isEmpty() ? QString() : QStringLiteral(" ")));
  }
}

TEST(FoldedTextTest, WordStartingAtFindsOnlyWordStarts) {
  // With the leading space at 0, "alpha" starts at 1 and "beta" at 7. The result is an index into
  // the words, or -1 for a position inside a word, such as 2, or on a space, such as 0.
  const FoldedText folded = foldText(u"alpha beta");  // " alpha beta "
  EXPECT_EQ(folded.wordStartingAt(1), 0);
  EXPECT_EQ(folded.wordStartingAt(7), 1);
  EXPECT_EQ(folded.wordStartingAt(2), -1);
  EXPECT_EQ(folded.wordStartingAt(0), -1);
}

TEST(FoldedTextTest, PluralStemmingJoinsSingularAndPlural) {
  const struct {
    const char* word;
    const char* stem;
  } cases[] = {
      {"studies", "study"},     {"classes", "class"},   {"matches", "match"}, {"indexes", "index"},
      {"values", "value"},      {"value", "value"},     {"causes", "cause"},  {"status", "status"},
      {"analysis", "analysis"}, {"process", "process"}, {"ties", "ties"},     {"bus", "bus"},
      {"cats", "cats"},
  };
  // The ending decides how much goes: "classes" loses "es", "causes" only its "s", and "studies"
  // trades "ies" for "y". "value" is its own stem, so it meets "values". A final "s" alone is not
  // enough to be cut, as "bus", "status" and "cats" show.
  for (const auto& c : cases) EXPECT_EQ(stemTerm(QString::fromLatin1(c.word)), QString::fromLatin1(c.stem)) << c.word;
}

TEST(FoldedTextTest, StopWords) {
  for (const char* word : {"the", "of", "and", "themselves", "which"})
    EXPECT_TRUE(isStopWord(QString::fromLatin1(word))) << word;
  // "th" begins a stop word and "them2" extends one, so a word has to match in full to count.
  for (const char* word : {"matrix", "octave", "th", "them2"})
    EXPECT_FALSE(isStopWord(QString::fromLatin1(word))) << word;
}
