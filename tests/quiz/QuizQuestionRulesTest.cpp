/*
 * Checks the rules by which QuizController sorts questions into types, picks words and terms,
 * writes fill-in-the-blank questions and makes wrong variants of code lines. The cloze tests hand
 * buildTermClozeQuestions sentences and ranked terms, with a page span, a count and a seeded
 * generator, and inspect the questions that come back. pickClozeTerm and termDistractors are also
 * called directly over many seeds, since one seed shows only one draw. Generators are local to
 * each test and move on as they are drawn from, so repeating a result takes a fresh one with the
 * same seed.
 */
#include "base/Graphemes.h"
#include "quiz/engine/QuizController.h"

#include <QSet>

#include <gtest/gtest.h>

#include <random>

namespace {
// Scores fall by one from 100, so the order of the texts is their ranking: of five terms the first
// gets 100 and the fifth 96.
QList<FastQuizEngine::CandidateTerm> terms(const QStringList& texts) {
  QList<FastQuizEngine::CandidateTerm> candidates;
  int score = 100;
  for (const QString& text : texts) candidates.append({text, score--});
  return candidates;
}

// Sentences none of the biology terms below occur in.
QStringList fillerSentences(int count) {
  QStringList sentences;
  for (int i = 0; i < count; ++i) sentences << QStringLiteral("Filler sentence number %1 says nothing at all.").arg(i);
  return sentences;
}

// Whichever term is the answer, four others remain, one more than the three distractors a question
// needs.
const QStringList biologyTerms = {"Photosynthesis", "Chlorophyll", "Mitochondria", "Respiration", "Glucose"};
}  // namespace

TEST(QuizQuestionRulesTest, QuestionTypesFollowTheFirstRuleTheWordingMatches) {
  struct Case {
    const char* prompt;
    const char* context;
    QuizQuestionType type;
  };
  // Prompts that appear twice differ only in context, which shows where one rule gives way to the
  // next. "What is the _____ of a cell?" is a definition while there is context and falls through
  // to cloze without it. Context made only of white space counts as none.
  const Case cases[] = {
      {"Which statement is supported by the passage?", "", QuizQuestionType::supportedStatement},
      {"Based on this excerpt, which is true?", "", QuizQuestionType::supportedStatement},
      {"What is osmosis?", "Osmosis moves water.", QuizQuestionType::definition},
      {"What is osmosis?", "", QuizQuestionType::multipleChoice},
      {"What is osmosis?", " \n\t", QuizQuestionType::multipleChoice},
      {"What does ATP stand for?", "Energy", QuizQuestionType::definition},
      {"Which description fits a vacuole?", "Storage", QuizQuestionType::definition},
      {"What produces ATP?", "", QuizQuestionType::fact},
      {"Where does glycolysis happen?", "Cells", QuizQuestionType::fact},
      {"What is it that fixes nitrogen? What fixes it?", "", QuizQuestionType::fact},
      {"RECONSTRUCT THE MISSING LINE: _____", "", QuizQuestionType::codeRecall},
      {"What is the _____ of a cell?", "Cells", QuizQuestionType::definition},
      {"What is the _____ of a cell?", "", QuizQuestionType::cloze},
      {"Fill in the blank: the sun is a star.", "", QuizQuestionType::cloze},
      {"Which word completes the sentence?", "", QuizQuestionType::cloze},
      {"How many legs does a spider have?", "Spiders", QuizQuestionType::multipleChoice},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuizController::inferQuestionType(c.prompt, c.context), c.type) << c.prompt << " / " << c.context;
  }
}

TEST(QuizQuestionRulesTest, CandidateWordsAreLongAsciiRunsAndScoresFavourNamesAndSuffixes) {
  // Hyphens and apostrophes stay inside a word, so "well-known" and "ex-president's" each come out
  // whole.
  EXPECT_EQ(QuizController::candidateWords("A well-known ex-president's speech"),
            (QStringList{"well-known", "ex-president's", "speech"}));
  // The length limit lies between "cats", dropped with four letters, and "zebra", kept with five.
  EXPECT_EQ(QuizController::candidateWords("I a cats dogs4 ox zebra"), QStringList{"zebra"});
  EXPECT_TRUE(QuizController::candidateWords("").isEmpty());

  struct Case {
    const char* word;
    int score;
  };
  // The expected scores fit the length, plus 3 for a capital, plus 2 for certain endings.
  // Photosynthesis is 14 + 3 = 17, measurement 11 + 2 = 13 and Biology 7 + 3 + 2 = 12. In
  // "momentum" the "ment" is not at the end, so it stays at 8.
  for (const Case& c : {Case{"Energy", 9}, Case{"momentum", 8}, Case{"Photosynthesis", 17}, Case{"measurement", 13},
                        Case{"Biology", 12}, Case{"kindness", 10}}) {
    EXPECT_EQ(QuizController::termScore(c.word), c.score) << c.word;
  }
  // The two words that score 8 stand in this order on purpose: a sort that isn't stable could swap
  // momentum and leverage.
  QStringList words = {"momentum", "measurement", "leverage", "Energy"};
  QuizController::sortByTermScore(words);
  EXPECT_EQ(words, (QStringList{"measurement", "Energy", "momentum", "leverage"})) << "8 and 8 keep their order";
}

TEST(QuizQuestionRulesTest, TermClozeBlanksAKeyTermAndSpreadsSentencesOverThePages) {
  QStringList sentences = fillerSentences(10);
  // The outer spaces must be gone from the prompt and the excerpt, and the lower-case second
  // mention must be blanked too, or the prompt would give the answer away.
  sentences[7] = "  Plants use Photosynthesis, and photosynthesis feeds them.  ";
  std::mt19937 random(7);
  const QList<QuizQuestionState> questions =
      QuizController::buildTermClozeQuestions(sentences, terms(biologyTerms), 4, 6, 5, random);
  ASSERT_EQ(questions.size(), 1) << "only one sentence holds a term";
  const QuizQuestionState& question = questions[0];
  EXPECT_EQ(question.pageIndex, 4) << "pages 4 to 6: position 7 lies on page 4 + 7 % 3 = 5";
  EXPECT_EQ(question.prompt,
            "Which term best completes the passage sentence?\n\nPlants use _____, and _____ feeds them.");
  ASSERT_EQ(question.options.size(), 4);
  ASSERT_GE(question.correctIndex, 0);
  EXPECT_EQ(question.options[question.correctIndex], "Photosynthesis");
  // A set drops repeats, so three entries left after removing the answer prove that all four
  // options differ.
  QSet<QString> wrong(question.options.begin(), question.options.end());
  wrong.remove("Photosynthesis");
  EXPECT_EQ(wrong.size(), 3);
  for (const QString& option : wrong) EXPECT_TRUE(biologyTerms.contains(option)) << option.toStdString();
  EXPECT_EQ(question.explanation, "The missing term is \"Photosynthesis\" in the original passage.");
  EXPECT_EQ(question.sourceExcerpt, "Plants use Photosynthesis, and photosynthesis feeds them.");
  EXPECT_EQ(question.origin, QuizQuestionOrigin::quick);
  EXPECT_EQ(question.questionType, QuizQuestionType::cloze);
  EXPECT_FALSE(question.selectedIndex);
  EXPECT_FALSE(question.id.isEmpty());

  // The same seed draws the same quiz; one page takes every sentence.
  std::mt19937 again(7);
  // The first generator has already been drawn from, so the same options come only from a new one
  // with seed 7. The id differs all the same, so it does not follow from the seed.
  const QList<QuizQuestionState> repeated =
      QuizController::buildTermClozeQuestions(sentences, terms(biologyTerms), 4, 6, 5, again);
  ASSERT_EQ(repeated.size(), 1);
  EXPECT_EQ(repeated[0].options, question.options);
  EXPECT_NE(repeated[0].id, question.id);
  // With a single page the remainder is 7 % 1 = 0, which gives page 9, index 8. The used generator
  // does no harm, as the page does not hang on the draw.
  EXPECT_EQ(QuizController::buildTermClozeQuestions(sentences, terms(biologyTerms), 9, 9, 5, random)[0].pageIndex, 8);
}

TEST(QuizQuestionRulesTest, TermClozeStopsAtTheCountAndCutsLongTexts) {
  // The sentence has 21 + 200 + 6 = 227 characters. Blanking "Glucose" makes it 225, still over
  // the 180 the prompt body is cut to.
  const QString longSentence =
      QStringLiteral("Glucose is made when ") + QString(200, QLatin1Char('x')) + QStringLiteral(" ends.");
  QStringList sentences = {longSentence, "Chlorophyll is green.", "Mitochondria burn fuel.", "Respiration is slow."};
  std::mt19937 random(1);
  const QList<QuizQuestionState> two =
      QuizController::buildTermClozeQuestions(sentences, terms(biologyTerms), 1, 1, 2, random);
  EXPECT_EQ(two.size(), 2);
  std::mt19937 seeded(1);
  // Asking for ten gives four, one for each sentence that can be used; a shortfall is not an
  // error.
  const QList<QuizQuestionState> all =
      QuizController::buildTermClozeQuestions(sentences, terms(biologyTerms), 1, 1, 10, seeded);
  ASSERT_EQ(all.size(), 4);
  for (const QuizQuestionState& question : all) {
    // The loop looks for the long sentence by its start instead of relying on its place in the
    // drawn quiz.
    if (!question.sourceExcerpt.startsWith("Glucose")) continue;
    // Everything after the first blank line is the sentence, without the instruction above it.
    const QString body = question.prompt.section("\n\n", 1);
    // The limit includes the three dots: 177 characters of text and "..." make 180.
    EXPECT_EQ(graphemeCount(body), 180);
    EXPECT_TRUE(body.startsWith("_____ is made when xxx"));
    EXPECT_TRUE(body.endsWith("x..."));
    EXPECT_EQ(question.sourceExcerpt, longSentence) << "the source keeps the whole sentence";
  }
  EXPECT_TRUE(QuizController::buildTermClozeQuestions(sentences, terms(biologyTerms), 1, 1, 0, seeded).isEmpty());
  EXPECT_TRUE(QuizController::buildTermClozeQuestions(sentences, {}, 1, 1, 3, seeded).isEmpty());
}

TEST(QuizQuestionRulesTest, PageReferencesAndNumbersAreNeverAnswersOrDistractors) {
  const QStringList sentences = {"See page 30 for how Photosynthesis and Glucose relate in section 2.1 today."};
  // The first three entries outrank the real terms, so only a filter can keep them out. Four
  // usable terms remain, just enough for one answer and three distractors.
  const QStringList ranked = {"page 30", "2.1", "Figure 3", "Photosynthesis", "Chlorophyll", "Mitochondria", "Glucose"};
  for (unsigned seed = 0; seed < 8; ++seed) {
    std::mt19937 random(seed);
    const QList<QuizQuestionState> questions =
        QuizController::buildTermClozeQuestions(sentences, terms(ranked), 1, 1, 3, random);
    ASSERT_EQ(questions.size(), 1) << seed;
    for (const QuizQuestionState& question : questions) {
      for (const QString& option : question.options) {
        EXPECT_FALSE(option == "page 30" || option == "2.1" || option == "Figure 3") << option.toStdString();
      }
    }
  }
}

TEST(QuizQuestionRulesTest, SentencesWithoutABlankableTermOrThreeDistractorsAreSkipped) {
  struct Case {
    const char* name;
    const char* sentence;
    QStringList candidates;
  };
  // In the first two rows four other terms stand ready, so the missing blank alone explains the
  // empty result. In the last three the term can be blanked, but only two distractors survive. In
  // the fourth, "Synthesis" has to go as well, being part of the answer, or it would be the third
  // beside Glucose and Starch. In the fifth, the two long words have 22 letters against the 6 of
  // Oxygen, 16 more.
  const Case cases[] = {
      {"a term of three characters is never blanked",
       "DNA carries the code of life.",
       {"DNA", "Protein", "Enzyme", "Nucleus", "Ribosome"}},
      {"a term found only inside a longer word is not blanked",
       "The cellular wall is thin.",
       {"cell", "Protein", "Enzyme", "Nucleus", "Ribosome"}},
      {"two other terms are too few", "Photosynthesis needs light.", {"Photosynthesis", "Chlorophyll", "Glucose"}},
      {"other spellings of the answer and words holding it are no distractors",
       "Photosynthesis needs light.",
       {"Photosynthesis", "photosynthesis", "Photosynthesis process", "Synthesis", "Glucose", "Starch"}},
      {"a distractor more than 12 characters longer or shorter is skipped",
       "Oxygen is released.",
       {"Oxygen", "Electrophysiologically", "Counterrevolutionaries", "Carbon", "Water"}},
  };
  for (const Case& c : cases) {
    std::mt19937 random(3);
    EXPECT_TRUE(QuizController::buildTermClozeQuestions({c.sentence}, terms(c.candidates), 1, 1, 3, random).isEmpty())
        << c.name;
  }
  std::mt19937 random(3);
  // The counterpart of the "cellular" row: with the same candidates only the sentence differs, so
  // whole-word matching decides. It also shows that four characters are enough for a blank.
  EXPECT_EQ(
      QuizController::buildTermClozeQuestions(
          {"The cell wall is thin."}, terms({"cell", "Protein", "Enzyme", "Nucleus", "Ribosome"}), 1, 1, 3, random)
          .size(),
      1)
      << "the same term standing alone is blanked";
}

TEST(QuizQuestionRulesTest, TheTermIsOneOfTheFirstThreeFoundAndDistractorsAreDistinct) {
  const QList<FastQuizEngine::CandidateTerm> candidates =
      terms({"Alpha", "Bravo", "Charlie", "Delta", "Echo"});  // Echo is found fourth
  QSet<QString> picked;
  for (unsigned seed = 0; seed < 40; ++seed) {
    std::mt19937 random(seed);
    // The text names the terms in reverse, so "first three" must mean candidate order, not
    // position in the sentence. Matching ignores case, and the term comes back in the candidate's
    // spelling.
    const auto term = QuizController::pickClozeTerm("echo delta charlie bravo alpha", candidates, random);
    ASSERT_TRUE(term);
    picked.insert(term->text);
    const QStringList distractors = QuizController::termDistractors(term->text, candidates, random);
    EXPECT_EQ(distractors.size(), 3);
    EXPECT_FALSE(distractors.contains(term->text));
    EXPECT_EQ(QSet<QString>(distractors.begin(), distractors.end()).size(), 3);
  }
  // The union over 40 seeds shows both sides of the rule: each of the top three gets drawn, and
  // Delta and Echo do not.
  EXPECT_EQ(picked, (QSet<QString>{"Alpha", "Bravo", "Charlie"}));
  std::mt19937 random(0);
  EXPECT_FALSE(QuizController::pickClozeTerm("nothing here", candidates, random));
}

TEST(QuizQuestionRulesTest, CodeLinesHaveAKindAComparisonFormAndWrongVariants) {
  EXPECT_EQ(QuizController::leadingIndentation("\t  if x:"), "\t  ");
  EXPECT_EQ(QuizController::leadingIndentation("x = 1"), "");
  // Lines are trimmed and "\r\n" becomes "\n". The empty line between b and c stays, while blank
  // lines at the end go.
  EXPECT_EQ(QuizController::normalizedCodeText("  a = 1\r\n\tb = 2  \n\n\tc\n  \n"), "a = 1\nb = 2\n\nc");

  struct Kind {
    const char* line;
    const char* kind;
  };
  // A keyword must stand as a word of its own, so "returned = 1" is an assignment, and a bare
  // "return" with nothing after it is only a statement. Indentation plays no part, and the "==" in
  // a condition does not make it an assignment.
  for (const Kind& k :
       {Kind{"    return x", "exit"}, Kind{"raise Error()", "exit"}, Kind{"\tthrow e;", "exit"},
        Kind{"if x == 1 and ok:", "condition"}, Kind{"guard let y else {", "condition"}, Kind{"elif y:", "condition"},
        Kind{"for i in r:", "loop"}, Kind{"while true {", "loop"}, Kind{"x = 1", "assignment"},
        Kind{"returned = 1", "assignment"}, Kind{"print(x)", "statement"}, Kind{"return", "statement"}}) {
    EXPECT_EQ(QuizController::codeLineKind(k.line), k.kind) << k.line;
  }

  EXPECT_EQ(QuizController::codeLineVariants("    if x == 1 and ok:"),
            (QStringList{"    if x != 1 and ok:", "    if x == 1 or ok:"}))
      << "\" == \" is no \" = \"";
  // The list may hold the same variant twice, so a caller can't take its size as the number of
  // different wrong answers.
  EXPECT_EQ(QuizController::codeLineVariants("return a = b"),
            (QStringList{"raise a = b", "raise a = b", "return a == b"}));
  // Variants follow the order of the replacement rules, not of the text: "==" is changed first
  // although ">=" stands before it. Each variant makes one change and keeps the indentation.
  EXPECT_EQ(QuizController::codeLineVariants("\tx >= 1 && flag == true"),
            (QStringList{"\tx >= 1 && flag != true", "\tx > 1 && flag == true", "\tx >= 1 || flag == true",
                         "\tx >= 1 && flag == false"}));
  EXPECT_EQ(QuizController::codeLineVariants("  total = a + b - c"),
            (QStringList{"  total = a - b - c", "  total = a + b + c", "  total == a + b - c"}));
  // A line that no replacement fits gives an empty list, not a copy of itself.
  EXPECT_TRUE(QuizController::codeLineVariants("print(x)").isEmpty());
}
