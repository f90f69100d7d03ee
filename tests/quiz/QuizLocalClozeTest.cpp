/*
 * Exercises the two QuizController builders that turn a passage sentence or a line of code into a
 * four-option question, wordClozeQuestion and codeRecallQuestion. Both take a pool to draw wrong
 * options from and a random generator owned by the caller, and return an empty optional when three
 * usable distractors cannot be found. The tests compare options as sets, because their order
 * depends on the shuffle, and reuse a seed where the same order has to come back.
 */
#include "base/Graphemes.h"
#include "documents/CodeDriver.h"
#include "quiz/engine/QuizController.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <random>

namespace {

const QString wordPrompt = QStringLiteral("Which word best completes the sentence from the passage?\n\n");
// The outer spaces and the newline are absent from the expected prompt and excerpt, so the builder
// has to trim the sentence.
const QString photosynthesisSentence =
    QStringLiteral("  Photosynthesis feeds plants, and photosynthesis needs sunlight.\n");
// By salience: Chlorophyll and CHLOROPHYLL 14, respiration 13, mitochondria 12, then short words.
const QString biologySentence =
    QStringLiteral("Chlorophyll and CHLOROPHYLL absorb light while mitochondria handle respiration in cells.");

QSet<QString> lowerCased(const QStringList& texts) {
  QSet<QString> set;
  for (const QString& text : texts) set.insert(text.toLower());
  return set;
}

// Four options, none repeated in any letter case, the right one at correctIndex.
void expectFourDistinctOptions(const QuizQuestionState& question, const QString& answer) {
  // ASSERT_* leaves only this helper, so the calling test goes on after a failure; the range
  // checks keep a bad correctIndex from reaching the indexing below.
  ASSERT_EQ(question.options.size(), 4);
  EXPECT_EQ(lowerCased(question.options).size(), 4);
  ASSERT_GE(question.correctIndex, 0);
  ASSERT_LT(question.correctIndex, 4);
  EXPECT_EQ(question.options[question.correctIndex], answer);
}

CodeRecallCandidate codeCandidate(int lineNumber, const QString& answer) {
  const QString indentation = QuizController::leadingIndentation(answer);
  return CodeRecallCandidate{
      lineNumber,
      {"def check(count, limit):", indentation + CodeDriver::missingLineMarker(), "        return True  "},
      answer};
}

QList<CodeRecallCandidate> poolOf(const QStringList& answers) {
  QList<CodeRecallCandidate> pool;
  int line = 1;
  for (const QString& answer : answers) pool.append(CodeRecallCandidate{line++, {}, answer});
  return pool;
}

}  // namespace

// Photosynthesis has 14 letters, so distractors may have 10 to 18: Chlorophyll and respiration
// (11) and mitochondria (12) fit, while sunlight (8) does not.
TEST(QuizLocalClozeTest, WordClozeBlanksTheMostSalientWordEverywhereWithSalientWordsOfItsLength) {
  const QStringList pool = {photosynthesisSentence, biologySentence};
  std::mt19937 random(11);
  const std::optional<QuizQuestionState> question =
      QuizController::wordClozeQuestion(photosynthesisSentence, pool, 4, random);
  ASSERT_TRUE(question);
  // The second occurrence is lower case in the sentence, yet it is blanked too; left in place it
  // would give the answer away.
  EXPECT_EQ(question->prompt, wordPrompt + "_____ feeds plants, and _____ needs sunlight.");
  expectFourDistinctOptions(*question, "Photosynthesis");
  // Neither the lower-case photosynthesis of the sentence nor the capitalised repeat of
  // Chlorophyll is offered: the next most salient word within 4 characters is.
  EXPECT_EQ(QSet<QString>(question->options.begin(), question->options.end()),
            (QSet<QString>{"Photosynthesis", "Chlorophyll", "respiration", "mitochondria"}));
  EXPECT_EQ(question->explanation, "The missing word is \"Photosynthesis\" in the original sentence.");
  EXPECT_EQ(question->sourceExcerpt, "Photosynthesis feeds plants, and photosynthesis needs sunlight.");
  // The call passes page 4 counted from one, while pageIndex counts from zero.
  EXPECT_EQ(question->pageIndex, 3);
  EXPECT_EQ(question->origin, QuizQuestionOrigin::quick);
  EXPECT_EQ(question->questionType, QuizQuestionType::cloze);
  EXPECT_FALSE(question->selectedIndex);
  EXPECT_FALSE(QUuid::fromString(question->id).isNull()) << question->id.toStdString();

  // The order comes from the random source alone.
  std::mt19937 again(11);
  const auto repeated = QuizController::wordClozeQuestion(photosynthesisSentence, pool, 4, again);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->options, question->options);
  // The id must not be drawn from the seeded generator, or two questions built with one seed would
  // share it.
  EXPECT_NE(repeated->id, question->id);
  QSet<int> places;
  // With a fair shuffle, 40 seeds would miss some place with a chance of about 4 in 100,000 (4 ×
  // 0.75^40), and fixed seeds make the outcome repeatable.
  for (unsigned seed = 0; seed < 40; ++seed) {
    std::mt19937 seeded(seed);
    places.insert(QuizController::wordClozeQuestion(photosynthesisSentence, pool, 4, seeded)->correctIndex);
  }
  EXPECT_EQ(places.size(), 4) << "the answer is shuffled into every place";
}

// The scores quoted in the comments agree with a word's length, plus 3 for a capital, plus 2 for
// the words in -ation: Transformation 14+3+2=19, formation 9+2=11, Glacier 7+3=10, Oceans 6+3=9.
TEST(QuizLocalClozeTest, WordClozeTakesTheEarliestOfEquallySalientAnswersAndTheMostSalientDistractors) {
  // Rivers and Oceans tie at 9: the earlier is blanked. By salience the pool reads Transformation
  // 19 (8 characters longer than Rivers, so passed over), formation 11, Glacier 10, Oceans 9, then
  // the words of 7 characters and less that pool order would have offered first.
  const QString sentence = QStringLiteral("Rivers carve canyons and Oceans shape coasts.");
  const QStringList pool = {sentence, "A beach, harbor, estuary, lagoon, Glacier: Transformation and formation."};
  std::mt19937 random(7);
  const auto question = QuizController::wordClozeQuestion(sentence, pool, 1, random);
  ASSERT_TRUE(question);
  EXPECT_EQ(question->prompt, wordPrompt + "_____ carve canyons and Oceans shape coasts.");
  expectFourDistinctOptions(*question, "Rivers");
  EXPECT_EQ(QSet<QString>(question->options.begin(), question->options.end()),
            (QSet<QString>{"Rivers", "formation", "Glacier", "Oceans"}));
}

TEST(QuizLocalClozeTest, WordClozeGivesNothingWithoutABlankOrThreeDistractors) {
  const QString shortWords = QStringLiteral("Cells split often, roots grow; leaves sway.");
  struct Case {
    const char* name;
    QString sentence;
    QStringList pool;
  };
  // The pool for Oxygen does not contain its sentence, so reaches and tissues cannot supply the
  // missing third word. In the last row the pool does hold three usable words (claws, fleas,
  // whiskers), so the refusal comes from dinger being part of a longer word, and the builder does
  // not fall back to wrote.
  const Case cases[] = {
      {"only stop words are long enough", "Every one of them, through and between, would.", {biologySentence}},
      {"no word of five letters", "It is a cat in a box.", {biologySentence}},
      {"every pool word differs from the answer by more than 4 characters",
       photosynthesisSentence,
       {photosynthesisSentence, shortWords, shortWords, shortWords, shortWords}},
      {"two distractors are too few", "Oxygen reaches tissues.", {"Carbon and nitrogen."}},
      {"a word inside a word with an accented letter cannot be blanked on its own",
       QStringLiteral("Schr\u00F6dinger wrote.") /* "dinger" outranks "wrote" */,
       {"Cats have claws, fleas, paws and whiskers."}},
  };
  for (const Case& c : cases) {
    std::mt19937 random(3);
    EXPECT_FALSE(QuizController::wordClozeQuestion(c.sentence, c.pool, 1, random)) << c.name;
  }
}

TEST(QuizLocalClozeTest, LongWordOptionsAreCutAndStillNameTheRightOne) {
  // 25 repeats of 8 characters make 200, and the hyphens do not split the word. The pool words are
  // 205, 207 and 206 long, all within 4 of the answer.
  const QString tail = QStringLiteral("-fragile").repeated(25);
  const QString answer = QStringLiteral("Super") + tail;  // 205 characters
  const QString sentence = answer + QStringLiteral(" things break.");
  const QStringList pool = {sentence, "Alpha" + tail + " Gamma" + tail + "xy Delta" + tail + "z stand."};
  std::mt19937 random(5);
  const auto question = QuizController::wordClozeQuestion(sentence, pool, 2, random);
  ASSERT_TRUE(question);
  for (const QString& option : question->options) {
    // 180 is 177 kept characters plus three dots; the options stay distinct because they differ in
    // their first five letters.
    EXPECT_EQ(graphemeCount(option), 180);
    EXPECT_TRUE(option.endsWith("...")) << option.toStdString();
  }
  expectFourDistinctOptions(*question, answer.left(177) + "...");
  EXPECT_EQ(question->sourceExcerpt, sentence) << "the excerpt keeps the whole sentence";
  EXPECT_EQ(question->prompt, wordPrompt + "_____ things break.");

  // Words that read the same once cut would give two right-looking answers: no question.
  const QStringList alike = {sentence, answer + "ab " + answer + "cd " + answer + "ef"};
  // These pool words differ from the answer only after character 205, far past the cut at 177, so
  // all four options would read the same.
  std::mt19937 again(5);
  EXPECT_FALSE(QuizController::wordClozeQuestion(sentence, alike, 2, again));
}

// The answer gives one variant, with == turned into !=, so two places are left for the pool. The
// if and elif lines take them ahead of the assignment and the call, and the pool's copy of the
// answer is skipped.
TEST(QuizLocalClozeTest, CodeRecallOffersVariantsThenLinesOfItsKindAtTheAnswersIndentation) {
  const CodeRecallCandidate candidate = codeCandidate(81, "    if count == limit:");
  const QList<CodeRecallCandidate> pool =
      poolOf({"if count == limit:", "  elif ready:", "total = 0", "print(total)", "\tif total > 0:  "});
  std::mt19937 random(9);
  const auto question = QuizController::codeRecallQuestion(candidate, pool, random);
  ASSERT_TRUE(question);
  expectFourDistinctOptions(*question, "    if count == limit:");
  // Pool lines are stripped and given the answer's four spaces, so the tab and the trailing spaces
  // around "if total > 0:" are gone. Otherwise the indentation would mark the right option.
  EXPECT_EQ(
      QSet<QString>(question->options.begin(), question->options.end()),
      (QSet<QString>{"    if count == limit:", "    if count != limit:", "    elif ready:", "    if total > 0:"}));
  EXPECT_EQ(question->prompt,
            QStringLiteral("Which line correctly fills the blank?\n\ndef check(count, limit):\n    ") +
                CodeDriver::missingLineMarker() + "\n        return True  ");
  EXPECT_EQ(question->explanation, "Original line 81:\n    if count == limit:");
  EXPECT_EQ(question->sourceExcerpt,
            "Line 81\n\ndef check(count, limit):\n    if count == limit:\n        return True  ");
  EXPECT_EQ(question->pageIndex, 1);
  EXPECT_EQ(question->origin, QuizQuestionOrigin::quick);
  EXPECT_EQ(question->questionType, QuizQuestionType::codeRecall);
  EXPECT_FALSE(question->selectedIndex);

  std::mt19937 again(9);
  EXPECT_EQ(QuizController::codeRecallQuestion(candidate, pool, again)->options, question->options);
}

TEST(QuizLocalClozeTest, CodeRecallDropsOptionsThatReadAlike) {
  struct Case {
    const char* name;
    QString answer;
    QStringList pool;
    QSet<QString> options;  // empty: no question
  };
  // In the first row the calls log, flush and close win over earlier pool lines such as x = 1. In
  // the second, two variants leave one place, which return None takes. In the third only log(a)
  // and x = 1 remain once indentation is ignored, one short of three.
  const Case cases[] = {
      {"a line without variants takes three distinct lines of its kind before any other",
       "    print(total)",
       {"x = 1", "log(a)", "  log(a)", "print(total)  ", "for i in items:", "flush()  ", "flush()", "return x",
        "close()"},
       {"    print(total)", "    log(a)", "    flush()", "    close()"}},
      {"repeated variants count once",
       "    return a == b",
       {"return None", "x = 1", "y = 2"},
       {"    return a == b", "    return a != b", "    raise a == b", "    return None"}},
      {"too few distinct lines give no question",
       "    print(total)",
       {"log(a)", "\tlog(a)", "x = 1", " print(total)"},
       {}},
  };
  for (const Case& c : cases) {
    std::mt19937 random(2);
    const auto question = QuizController::codeRecallQuestion(codeCandidate(12, c.answer), poolOf(c.pool), random);
    if (c.options.isEmpty()) {
      EXPECT_FALSE(question) << c.name;
      continue;
    }
    ASSERT_TRUE(question) << c.name;
    expectFourDistinctOptions(*question, c.answer);
    EXPECT_EQ(QSet<QString>(question->options.begin(), question->options.end()), c.options) << c.name;
  }
}

TEST(QuizLocalClozeTest, CodeRecallPagesHoldEightyLines) {
  const QList<CodeRecallCandidate> pool = poolOf({"a = 1", "b = 2", "c = 3"});
  for (const auto& [line, page] : {std::pair{1, 0}, std::pair{80, 0}, std::pair{81, 1}, std::pair{161, 2}}) {
    std::mt19937 random(1);
    const auto question = QuizController::codeRecallQuestion(codeCandidate(line, "    z = 9"), pool, random);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->pageIndex, page) << "line " << line;
  }
}
