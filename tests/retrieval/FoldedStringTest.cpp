/*
 * Checks that text folded for search can be matched without regard to case or accents and that
 * each hit is reported as a half-open range in the original text. Folding may lengthen, shorten or
 * drop characters, so positions in the folded and original strings drift apart; the tests pin down
 * the mapping between them. They go from whole searches to the unit-by-unit mapping, then to the
 * optional compatibility decomposition and to malformed UTF-16.
 */
#include "retrieval/FoldedString.h"

#include <gtest/gtest.h>

using Range = FoldedString::Range;

// GoogleTest finds it beside the type.
void PrintTo(const Range& range, std::ostream* out) { *out << "[" << range.start << ", " << range.end << ")"; }

TEST(FoldedStringTest, FindsEveryOccurrenceBlindToCaseAndAccentsAndMapsItBack) {
  const struct {
    QString text;
    QString needle;
    QList<Range> ranges;
  } cases[] = {
      {"ababab", "ab", {{0, 2}, {2, 4}, {4, 6}}},
      {"aaaa", "aa", {{0, 2}, {2, 4}}},  // no overlaps
      {"Le CAFE est ouvert", QStringLiteral("caf\u00e9"), {{3, 7}}},
      {QStringLiteral("Caf\u00c9 cafe"), "CAFE", {{0, 4}, {5, 9}}},
      // A decomposed accent is covered by the match of the letter before it.
      {QStringLiteral("un cafe\u0301 noir"), "cafe", {{3, 8}}},
      {QStringLiteral("un cafe\u0301"), QStringLiteral("caf\u00e9"), {{3, 8}}},
      // Full case folding: sharp s, a ligature, a letter outside the basic plane.
      {QStringLiteral("Die Stra\u00dfe"), "STRASSE", {{4, 10}}},
      {QStringLiteral("\u00df"), "ss", {{0, 1}}},
      {QStringLiteral("\uFB01le \uFB01"), "fi", {{0, 1}, {4, 5}}},
      {QStringLiteral("\uFB01le"), "FILE", {{0, 3}}},
      {QStringLiteral("x\U00010400y"), QStringLiteral("\U00010428"), {{1, 3}}},
      // A match may not cut one original character in two.
      {QStringLiteral("Stra\u00dfe"), "s", {{0, 1}}},
      {QStringLiteral("\uFB01"), "f", {}},
      // Nothing to look for.
      {"anything", "", {}},
      {"anything", QStringLiteral("\u0301"), {}},
      {"", "a", {}},
  };
  for (const auto& c : cases) {
    // The needle is passed unfolded, since find folds it too; a lone accent folds to nothing and
    // so matches nothing. In "Die Straße" the folded match covers units 4 to 11, but ß is a single
    // original unit, so the range comes back as {4, 10}.
    EXPECT_EQ(FoldedString::fold(c.text).find(c.needle), c.ranges)
        << c.text.toStdString() << " / " << c.needle.toStdString();
  }
}

TEST(FoldedStringTest, MapsEveryFoldedUnitToItsOriginalCharacter) {
  // "ẞ" folds to two units, the ligature to two, the combining mark to none.
  const QString original = QStringLiteral("\u1E9E\uFB02e\u0301!\U00010400");
  const FoldedString folded = FoldedString::fold(original);
  ASSERT_EQ(folded.text(), QStringLiteral("ssfle!\U00010428"));
  EXPECT_EQ(folded.originalLength(), original.size());
  // The original units are ẞ at 0, the ligature at 1, e at 2, its accent at 3, "!" at 4 and a
  // surrogate pair at 5 and 6. The accent has no folded unit of its own, so e ends at 4 instead of
  // 3, and both halves of the pair map to the whole of 5 to 7.
  const int starts[] = {0, 0, 1, 1, 2, 4, 5, 5};
  const int ends[] = {1, 1, 2, 2, 4, 5, 7, 7};
  const bool boundaries[] = {true, false, true, false, true, true, true, false, true};
  for (int i = 0; i < folded.text().size(); ++i) {
    EXPECT_EQ(folded.originalStart(i), starts[i]) << i;
    EXPECT_EQ(folded.originalEnd(i), ends[i]) << i;
  }
  // Runs one step past the last unit, because the end of the text counts as a boundary too.
  for (int i = 0; i <= folded.text().size(); ++i) EXPECT_EQ(folded.isCharacterBoundary(i), boundaries[i]) << i;
  EXPECT_EQ(folded.originalStart(int(folded.text().size())), original.size());
  // Folded units 2 to 5 are "fle": the ligature at 1 and the e with its accent, hence original 1
  // to 4.
  EXPECT_EQ(folded.originalRange(2, 5), (Range{1, 4}));
}

TEST(FoldedStringTest, CompatibilityDecompositionJoinsWidthAndSuperscriptForms) {
  const QString text = QStringLiteral("\uFF21\uFF22\uFF23 x\u00B2");
  EXPECT_TRUE(FoldedString::fold(text).find(u"abc").isEmpty());
  // Full-width letters and the superscript match plain ones only in this mode; the default fold
  // above finds no "abc". Ligatures need no such mode, as case folding already splits them.
  const FoldedString compatible = FoldedString::fold(text, FoldedString::Decomposition::compatibility);
  EXPECT_EQ(compatible.find(u"abc"), (QList<Range>{{0, 3}}));
  EXPECT_EQ(compatible.find(u"X2"), (QList<Range>{{4, 6}}));
}

TEST(FoldedStringTest, LoneSurrogatesPassThrough) {
  // The two halves are kept apart by "Ab" so that they form no pair, and are built from QChar
  // because a string literal cannot name a lone surrogate.
  const QString text = QString(QChar(0xD800)) + QStringLiteral("Ab") + QChar(0xDC00);
  const FoldedString folded = FoldedString::fold(text);
  EXPECT_EQ(folded.text(), QString(QChar(0xD800)) + QStringLiteral("ab") + QChar(0xDC00));
  EXPECT_EQ(folded.find(u"AB"), (QList<Range>{{1, 3}}));
}
