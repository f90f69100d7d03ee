#include "app/SourceTextHeuristics.h"

#include "assistant/records/AgentWalkthroughStep.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace source_text_heuristics {

// term01 ... termNN: words of six characters that never fold into each other.
QString terms(int from, int to) {
  QStringList words;
  for (int i = from; i <= to; ++i) words << QStringLiteral("term%1").arg(i, 2, 10, QLatin1Char('0'));
  return words.join(u' ');
}

AgentWalkthroughStep step(const QString& title, const QString& say = {}, const QStringList& show = {},
                          const QString& gloss = {}) {
  AgentWalkthroughStep made;
  made.title = title;
  made.say = say;
  made.show = show;
  made.gloss = gloss;
  return made;
}

TEST(SourceTextHeuristicsTest, TheBestSentenceNeedsLongWordsLongSentencesAndAQuarterOfTheWords) {
  const struct {
    const char* name;
    QString quote;
    QString text;
    std::optional<QString> matched;
    double score = 0;
  } cases[] = {
      {"a quote of short words only", "the big red cat", "The big red cat sat on the warm windowsill.", std::nullopt},
      {"a sentence of 23 characters", "Mitochondria make power", "Mitochondria make power.", std::nullopt},
      {"the same in 24 characters", "Mitochondria make power", "Mitochondria make  power.",
       QStringLiteral("Mitochondria make  power"), 1.0},
      {"a tie keeps the earlier", "enzymes speed reactions",
       "Enzymes speed reactions inside cells; Enzymes speed reactions inside labs",
       QStringLiteral("Enzymes speed reactions inside cells"), 0.6},
      {"a better later one wins", "enzymes speed reactions",
       "Enzymes work inside the living cells. Enzymes speed reactions in labs",
       QStringLiteral("Enzymes speed reactions in labs"), 0.75},
      {"exactly 7 of 25 words", terms(1, 25), terms(1, 7) + " extra", terms(1, 7) + " extra", 0.28},
      {"6 of 25 words", terms(1, 25), terms(1, 6) + " extra words", std::nullopt},
      {"sentences are split at line breaks", "photosynthesis needs light",
       "Plants grow tall and photosynthesis\nneeds light from the sun every day",
       QStringLiteral("needs light from the sun every day"), 0.5},
  };
  for (const auto& c : cases) {
    const std::optional<SourceTextHeuristics::SentenceMatch> match =
        SourceTextHeuristics::bestMatchingSentence(c.quote, c.text);
    ASSERT_EQ(match.has_value(), c.matched.has_value()) << c.name;
    if (!match) continue;
    EXPECT_EQ(match->matchedText, *c.matched) << c.name;
    EXPECT_DOUBLE_EQ(match->score, c.score) << c.name;
    EXPECT_EQ(match->startOffset, c.text.indexOf(*c.matched)) << c.name;
    EXPECT_EQ(match->endOffset, match->startOffset + c.matched->size()) << c.name;
  }
}

TEST(SourceTextHeuristicsTest, TheBestSentenceIsFoundBlindToAccentsAndPlacedInWholeCharacters) {
  // The emoji with its skin tone is one character of four code units.
  const QString text = QStringLiteral("👍🏽 Intro.\nLa crème brûlée est délicieuse ce soir.");
  const std::optional<SourceTextHeuristics::SentenceMatch> match =
      SourceTextHeuristics::bestMatchingSentence("CREME brulee, delicieuse le soir", text);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->matchedText, "La crème brûlée est délicieuse ce soir");
  EXPECT_EQ(match->startOffset, 9);
  EXPECT_EQ(match->endOffset, 9 + 38);
  EXPECT_DOUBLE_EQ(match->score, 1.0);
}

TEST(SourceTextHeuristicsTest, StepKeywordsAreFoldedLongWordsThatAreNoStopWords) {
  const struct {
    const char* name;
    AgentWalkthroughStep step;
    QStringList keywords;
  } cases[] = {
      {"stop words and short words only", step("What does this mean", "Please explain it here", {"it is", "show"}), {}},
      {"an accent makes no second keyword", step("Café", "The cafe menu"), {"cafe", "menu"}},
      {"step is a stop word of steps", step("Step through recursion"), {"through", "recursion"}},
      {"title, say, then show", step("Zeta", "Beta words", {"Gamma"}), {"zeta", "beta", "words", "gamma"}},
      {"repeats dropped, eight kept",
       step("", "alpha bravo alpha charlie delta echo foxtrot golfs hotel india"),
       {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golfs", "hotel"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceTextHeuristics::walkthroughStepKeywords(c.step), c.keywords) << c.name;
}

TEST(SourceTextHeuristicsTest, LabelsAreCutByWordsOrCharactersAtTheirLimits) {
  const QString sixLongWords = QStringList(5, QString(15, u'a')).join(u' ') + u' ' + QString(17, u'b');
  const QString sevenWords = QStringList(7, QString(13, u'c')).join(u' ');
  const QString fourteenWords = QStringList(14, QString(7, u'd')).join(u' ');
  ASSERT_EQ(sixLongWords.size(), 97);
  ASSERT_EQ(sevenWords.size(), 97);
  ASSERT_EQ(fourteenWords.size(), 111);
  EXPECT_EQ(SourceTextHeuristics::shortPassageLabel(sixLongWords), sixLongWords);
  EXPECT_EQ(SourceTextHeuristics::shortPassageLabel(sevenWords), sevenWords) << "at most 12 words: all seven stay";
  EXPECT_EQ(SourceTextHeuristics::shortPassageLabel(fourteenWords), QStringList(12, QString(7, u'd')).join(u' '));
  EXPECT_EQ(SourceTextHeuristics::shortPassageLabel(fourteenWords.left(95)), fourteenWords.left(95))
      << "96 characters or fewer stay";
  EXPECT_EQ(SourceTextHeuristics::shortPassageLabel("  one \n two\tthree  "), "one two three");

  const QString fiftyFour(54, u'T');
  EXPECT_EQ(SourceTextHeuristics::walkthroughStepLabel(step(fiftyFour)), fiftyFour);
  EXPECT_EQ(SourceTextHeuristics::walkthroughStepLabel(step(fiftyFour + "U")), fiftyFour.left(51) + "...");
  EXPECT_EQ(SourceTextHeuristics::walkthroughStepLabel(step(QStringLiteral("👍🏽").repeated(55))),
            QStringLiteral("👍🏽").repeated(51) + "...");
  EXPECT_EQ(SourceTextHeuristics::walkthroughStepLabel(step("  Recursion \n")), "Recursion");
  EXPECT_EQ(SourceTextHeuristics::walkthroughStepLabel(step(" ", "", {}, " The gloss ")), "The gloss");
  EXPECT_EQ(SourceTextHeuristics::walkthroughStepLabel(step(" ", "says something")), "Showing source");
}

TEST(SourceTextHeuristicsTest, ATourSentenceNeedsTwoKeywordsOrAllOfFewer) {
  const struct {
    const char* sentence;
    QStringList keywords;
    std::optional<int> hits;
  } cases[] = {
      {"The cafe serves bread all day", {"cafe", "bread", "wine"}, 2},
      {"Le café serves bread", {"cafe", "bread"}, 2},
      {"Only bread is served here", {"cafe", "bread"}, std::nullopt},
      {"Fresh bread", {"bread"}, 1},
  };
  for (const auto& c : cases) {
    const std::optional<SourceTextHeuristics::TourCandidate> candidate =
        SourceTextHeuristics::scoreTourSentence(c.sentence, c.keywords);
    ASSERT_EQ(candidate.has_value(), c.hits.has_value()) << c.sentence;
    if (candidate) {
      EXPECT_EQ(*candidate, (SourceTextHeuristics::TourCandidate{c.sentence, *c.hits})) << c.sentence;
    }
  }
}

TEST(SourceTextHeuristicsTest, TheFallbackTakesThreeSentencesByHitsThenShorterLabels) {
  const QStringList keywords{"matrix", "inverse", "determinant"};
  const QString longTie = "The matrix inverse exists only when the matrix is square and well formed";
  const QString shortTie = "A matrix inverse undoes the matrix";
  const QString best = "The matrix inverse exists when the determinant is not zero";
  const QString oneHit = "Every matrix has a shape of rows and columns";
  const QString fourth = "Computing an inverse matrix costs time for large inputs";
  const QString page = oneHit + ". " + longTie + ". " + best + "; " + shortTie + "! " + fourth + ".";
  EXPECT_EQ(SourceTextHeuristics::tourFallbackLabels(page, keywords), (QStringList{best, shortTie, fourth}));
  EXPECT_TRUE(SourceTextHeuristics::tourFallbackLabels(page, {"matrix"}).isEmpty()) << "one keyword gives none";

  // The page, trimmed, must reach 80 characters: these are 79 and 80.
  const QString sentence = "The matrix inverse exists when the determinant is nonzero";
  const QString filler = "; plus a tail ok";
  QString short79 = "  " + sentence + filler + QString(79 - sentence.size() - filler.size(), u'.') + "\n";
  ASSERT_EQ(short79.trimmed().size(), 79);
  EXPECT_TRUE(SourceTextHeuristics::tourFallbackLabels(short79, keywords).isEmpty());
  EXPECT_EQ(SourceTextHeuristics::tourFallbackLabels(short79.trimmed() + ".", keywords), QStringList{sentence});
}

}  // namespace source_text_heuristics
