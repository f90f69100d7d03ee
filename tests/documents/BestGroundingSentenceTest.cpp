/*
 * Pins down how a passage is reduced to the one sentence that best matches a query, and how
 * candidate sentences are gathered. The table covers scoring, ties, the minimum score, dropped
 * words and the length limits through bestGroundingSentence. The last test feeds ranges to
 * collectSentence directly, to fix the trimming and the lower limit of 20 characters.
 */
#include "documents/text/BestGroundingSentence.h"

#include "platform/language/Characters.h"
#include "platform/language/Sentences.h"

#include <gtest/gtest.h>

namespace {

// A sentence of exactly `length` characters about cell division.
QString sentenceOfLength(qsizetype length) {
  // Whole phrases are added until the text is long enough, then it is cut to length - 1. For 131
  // the cut at 130 ends on a space, which trimmed() removes and leftJustified replaces with x
  // before the full stop. For 130 the text comes to exactly 129 and needs neither.
  QString sentence = QStringLiteral("Mitosis divides cells");
  while (sentence.size() < length - 1) sentence += QStringLiteral(" and more");
  sentence.truncate(length - 1);
  return sentence.trimmed().leftJustified(length - 1, u'x') + u'.';
}

}  // namespace

TEST(BestGroundingSentenceTest, ScoresSentencesByWeightedQueryWords) {
  struct Case {
    const char* name;
    QString passage;
    QString query;
    std::optional<QString> expected;
  };
  const QString longWinner = sentenceOfLength(131);
  const QString exactWinner = sentenceOfLength(130);
  // Repeated words count each time: for "cells grow" the second sentence wins 3 to 2. The number
  // 1905 reaches the minimum of 2 alone, while "mitosis" alone scores 1 and gives nothing. "Cells
  // divide fast." has 18 characters and would otherwise win its tie by coming first.
  const Case cases[] = {
      {"a tie gives the first", "Plant cells divide by mitosis in the root. Animal cells divide by mitosis as well.",
       "How do cells divide?", QStringLiteral("Plant cells divide by mitosis in the root.")},
      {"the higher score wins wherever it stands",
       "Cells grow during the first phase. Cells divide and cells grow again afterwards.", "cells grow",
       QStringLiteral("Cells divide and cells grow again afterwards.")},
      {"a score under 2 gives none", "Mitosis happens inside the nucleus.", "mitosis in plants", std::nullopt},
      {"a number in the query weighs 2", "Einstein published four papers in 1905 alone. Relativity came later.",
       "What happened in 1905?", QStringLiteral("Einstein published four papers in 1905 alone.")},
      {"function words never count", "It sat in the box of that old house.", "in the of that it", std::nullopt},
      {"one-letter words are dropped, numbers of one digit are not",
       "The x axis and the y axis cross here. Vitamin A and 7 other factors matter.", "x 7 y",
       QStringLiteral("Vitamin A and 7 other factors matter.")},
      {"sentences under 20 characters are skipped", "Cells divide fast. Cells divide slowly in the cold winter.",
       "cells divide", QStringLiteral("Cells divide slowly in the cold winter.")},
      {"matching ignores case", "PHOTOSYNTHESIS NEEDS LIGHT and water to run.", "photosynthesis light",
       QStringLiteral("PHOTOSYNTHESIS NEEDS LIGHT and water to run.")},
      {"a winner of 130 characters stays whole", exactWinner, "mitosis divides cells", exactWinner},
      {"a longer winner is cut to 130 and an ellipsis", longWinner, "mitosis divides cells",
       longWinner.left(130) + QStringLiteral("\u2026")},
      {"an empty query gives none", "Cells divide by mitosis in the root.", "", std::nullopt},
      {"an empty passage gives none", "", "cells divide", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bestGroundingSentence(c.passage, c.query), c.expected) << c.name;
  }
  ASSERT_EQ(longWinner.size(), 131);
  // The result is as long as the input, 130 characters and the ellipsis, though the full stop is
  // gone.
  EXPECT_EQ(Characters::count(*bestGroundingSentence(longWinner, QStringLiteral("mitosis divides cells"))), 131);
}

TEST(BestGroundingSentenceTest, CollectSentenceKeepsTrimmedSentencesFromTwentyCharacters) {
  const QString text = QStringLiteral("  Short one.   This sentence is long enough to keep.  Nineteen characters  ");
  QStringList kept;
  for (const TextRange& range : Sentences::ranges(text)) {
    // Skipped sentences return proceed as well, so a short one does not end the enumeration.
    EXPECT_EQ(collectSentence(range, text, kept), EnumerationStep::proceed);
  }
  EXPECT_EQ(kept, (QStringList{"This sentence is long enough to keep."}));

  QStringList exact;
  const QString twenty = QStringLiteral(" Exactly twenty chars ");
  // The range includes the outer spaces, 22 characters in all; trimming leaves 20, which is just
  // enough to be kept.
  collectSentence(TextRange{0, twenty.size()}, twenty, exact);
  EXPECT_EQ(exact, (QStringList{"Exactly twenty chars"}));
}
