// The knowledge report's figures, from the question bank of a fresh database or from the session
// in memory.
#include "QuizRuntimeFixture.h"
#include "quiz/engine/QuizPerformanceAnalysis.h"

#include <gtest/gtest.h>

namespace {
QuizQuestionState analysedQuestion(const QString& prompt, int pageIndex, QuizQuestionType type,
                                   std::optional<int> selectedIndex = std::nullopt) {
  QuizQuestionState question = quizTestQuestion(prompt, selectedIndex);
  question.pageIndex = pageIndex;
  question.questionType = type;
  return question;
}

BankedQuizQuestion analysisBankRow(const QString& prompt, int pageIndex, int attempts, int correct,
                                   std::optional<bool> latestCorrect, bool latestSkipped = false) {
  BankedQuizQuestion row;
  row.prompt = prompt;
  row.pageIndex = pageIndex;
  row.questionType = QStringLiteral("fact");
  row.attemptCount = attempts;
  row.correctCount = correct;
  row.latestCorrect = latestCorrect;
  row.latestSkipped = latestSkipped;
  return row;
}

QStringList gapPrompts(const QuizPerformanceAnalysis& analysis) {
  QStringList prompts;
  for (const BankedQuizQuestion& gap : analysis.bankedGaps) prompts << gap.prompt;
  for (const QuizQuestionState& gap : analysis.sessionGaps) prompts << gap.prompt;
  return prompts;
}
}  // namespace

class QuizPerformanceAnalysisTest : public QuizRuntimeTest {
 protected:
  // The base SetUp has to run first, since the document and quiz used here belong to it. The range
  // counts pages from one: a question with pageIndex 2 is on page 3 and falls outside once a test
  // narrows the range to page 1.
  void SetUp() override {
    QuizRuntimeTest::SetUp();
    openDocument(QStringList(10, QStringLiteral("Text.")));
    quiz.continuousPageStart = 1;
    quiz.continuousPageEnd = 10;
  }
};

TEST_F(QuizPerformanceAnalysisTest, WithoutDataEveryCardSaysSoAndNothingIsListed) {
  const QuizPerformanceAnalysis analysis = QuizPerformanceAnalysis::of(runtime());
  EXPECT_EQ(analysis.mode, QuizPerformanceAnalysis::Mode::session);
  // A dash stands for no data; "0%" is kept for attempts that were all wrong.
  EXPECT_EQ(analysis.accuracyText(), "—");
  EXPECT_EQ(analysis.masteryText(), "—");
  EXPECT_EQ(analysis.gapCountText(), "0");
  EXPECT_TRUE(analysis.typeRows.isEmpty());
  EXPECT_TRUE(gapPrompts(analysis).isEmpty());
}

// One banked row in range is enough to select bank mode, even with no attempts. The session holds
// a wrong answer, so if it leaked into the report, accuracy would read 0% rather than the dash.
TEST_F(QuizPerformanceAnalysisTest, BankedQuestionsNeverAttemptedStillRuleOutTheSession) {
  ASSERT_EQ(
      database->upsertBankedQuizQuestions({analysedQuestion("Banked?", 2, QuizQuestionType::fact)}, "doc-1", QString()),
      1);
  quiz.setQuestions({analysedQuestion("In memory?", 2, QuizQuestionType::fact, 1)});
  quiz.continuousWeakKeys = {"in memory?"};
  const QuizPerformanceAnalysis analysis = QuizPerformanceAnalysis::of(runtime());
  EXPECT_EQ(analysis.mode, QuizPerformanceAnalysis::Mode::bank);
  EXPECT_EQ(analysis.accuracyText(), "—");
  EXPECT_EQ(analysis.masteryText(), "—");
  EXPECT_EQ(analysis.gapCount(), 0);
  EXPECT_TRUE(analysis.typeRows.isEmpty()) << "a type never attempted has no line";

  // Outside the quiz's range, and without a document, the bank has nothing to say.
  quiz.continuousPageStart = quiz.continuousPageEnd = 1;
  // The banked question is on page 3, outside a range of page 1 alone, so the report falls back to
  // the session.
  EXPECT_EQ(QuizPerformanceAnalysis::of(runtime()).mode, QuizPerformanceAnalysis::Mode::session);
  // The range is widened again so that only the absent document can rule the bank out.
  quiz.continuousPageEnd = 10;
  documents.setDriver(nullptr);
  documents.setCurrentDocumentSource(QString());
  // A row stored without a document must not be matched by a report that has no document either.
  ASSERT_EQ(database->upsertBankedQuizQuestions(
                {analysedQuestion("Banked without a document?", 2, QuizQuestionType::fact)}, QString(), QString()),
            1);
  const QuizPerformanceAnalysis noDocument = QuizPerformanceAnalysis::of(runtime());
  EXPECT_EQ(noDocument.mode, QuizPerformanceAnalysis::Mode::session);
  EXPECT_EQ(noDocument.accuracyText(), "0%");
  EXPECT_EQ(noDocument.masteryText(), "0/1");
}

TEST_F(QuizPerformanceAnalysisTest, TheBankCountsEveryAttemptAndJudgesEachQuestionByItsNewest) {
  const QuizQuestionState relearned = analysedQuestion("Wrong then right?", 3, QuizQuestionType::multipleChoice);
  const QuizQuestionState lapsed = analysedQuestion("Right then skipped?", 5, QuizQuestionType::multipleChoice);
  const QuizQuestionState missed = analysedQuestion("Missed?", 1, QuizQuestionType::cloze);
  const QuizQuestionState quick = analysedQuestion("Fixed at once?", 4, QuizQuestionType::cloze);
  const QuizQuestionState unseen = analysedQuestion("Never asked?", 2, QuizQuestionType::definition);
  // Each list holds the chosen options in order, where 0 is the right one and nullopt is a skip.
  recordAttempts(relearned, {1, 0});
  recordAttempts(lapsed, {0, std::nullopt});
  recordAttempts(missed, {2});
  // Two answers in the same instant: the one recorded last is the newest.
  recordAttempts(quick, {3, 0}, /*sameInstant=*/true);
  ASSERT_EQ(database->upsertBankedQuizQuestions({unseen}, "doc-1", QString()), 1);
  // A type the bank holds but the program does not know.
  const QuizQuestionState odd = analysedQuestion("Odd type?", 6, QuizQuestionType::fact);
  recordAttempts(odd, {0});
  // recordAttempts has to come first, as the update needs an existing row whose type it can
  // change.
  Statement retype = database->prepare("UPDATE quiz_question_bank SET question_type = 'riddle' WHERE question = ?;");
  retype.bindAll(QString("Odd type?"));
  ASSERT_TRUE(retype.run());

  const QuizPerformanceAnalysis analysis = QuizPerformanceAnalysis::of(runtime());
  EXPECT_EQ(analysis.mode, QuizPerformanceAnalysis::Mode::bank);
  // Attempts are 2 + 2 + 1 + 2 + 1 = 8, the skip included. Relearned, lapsed, quick and odd were
  // each answered right once, which makes 4.
  EXPECT_EQ(analysis.totalAttempts, 8);
  EXPECT_EQ(analysis.correctAttempts, 4);
  EXPECT_EQ(analysis.accuracyText(), "50%");
  EXPECT_EQ(analysis.masteryText(), "3/5") << "right now: relearned, quick and odd; the unseen one is not assessed";
  EXPECT_EQ(gapPrompts(analysis), (QStringList{"Missed?", "Right then skipped?"})) << "earliest page first";
  // Cloze joins missed (0 of 1) and quick (1 of 2); MCQ joins relearned and lapsed (1 of 2 each);
  // the unknown riddle is labelled Question. The unseen definition adds no row.
  const QList<QuizPerformanceAnalysis::TypeRow> expected = {{"Cloze", 1, 3}, {"MCQ", 2, 4}, {"Question", 1, 1}};
  EXPECT_EQ(analysis.typeRows, expected);
}

// Two of the questions share one normalised prompt. Both answers count for accuracy, 1 of 2, but
// mastery judges the prompt once, through the later question.
TEST_F(QuizPerformanceAnalysisTest, TheSessionCountsAnswersAndJudgesEachPromptByItsLatestQuestion) {
  documents.setDriver(nullptr);
  documents.setCurrentDocumentSource(QString());
  // One prompt asked twice, wrong and then right, written apart in case and spaces; a skipped
  // question; one never reached.
  quiz.setQuestions({analysedQuestion("What is  ATP?", 3, QuizQuestionType::fact, 2),
                     analysedQuestion("Skipped?", 1, QuizQuestionType::cloze),
                     analysedQuestion(" what is atp? ", 3, QuizQuestionType::fact, 0),
                     analysedQuestion("Not reached?", 4, QuizQuestionType::cloze)});
  // "Skipped?" and "Not reached?" both lack a selectedIndex; being in this list is what makes the
  // first a gap, while the second stays out of the totals.
  quiz.continuousWeakKeys = {"skipped?"};
  const QuizPerformanceAnalysis analysis = QuizPerformanceAnalysis::of(runtime());
  EXPECT_EQ(analysis.mode, QuizPerformanceAnalysis::Mode::session);
  EXPECT_EQ(analysis.accuracyText(), "50%");
  EXPECT_EQ(analysis.masteryText(), "1/2") << "the prompt answered right, and the skip";
  EXPECT_EQ(gapPrompts(analysis), QStringList{"Skipped?"});
  const QList<QuizPerformanceAnalysis::TypeRow> expected = {{"Fact", 1, 2}};
  EXPECT_EQ(analysis.typeRows, expected) << "a skip is no attempt";

  // While the wrong answer is the prompt's latest, it is the gap.
  quiz.setQuestions(quiz.questions().mid(0, 2));
  // Only the first two questions remain, so the wrong answer to the ATP prompt is its newest. The
  // gap shows the prompt as written, two spaces included, though the key it is matched by has one.
  quiz.continuousWeakKeys = {"skipped?", "what is atp?"};
  EXPECT_EQ(gapPrompts(QuizPerformanceAnalysis::of(runtime())), (QStringList{"Skipped?", "What is  ATP?"}));
}

// compute takes the session's questions, the weak keys and the bank rows directly, so these
// figures depend on the arguments and not on the database or runtime.
TEST_F(QuizPerformanceAnalysisTest, PercentagesRoundHalvesAwayFromZeroUnknownTypesShareALineAndGapsKeepTheirPageOrder) {
  // 1 of 8 is 12.5% and 5 of 8 is 62.5%; rounding halves to the even number would give 12 and 62
  // instead of 13 and 63.
  const struct {
    int correct;
    int attempts;
    const char* shown;
  } cases[] = {{1, 8, "13%"}, {5, 8, "63%"}, {2, 3, "67%"}, {1, 3, "33%"}, {0, 4, "0%"}, {4, 4, "100%"}};
  for (const auto& test : cases) {
    const QuizPerformanceAnalysis analysis =
        QuizPerformanceAnalysis::compute({}, {}, {analysisBankRow("Q?", 0, test.attempts, test.correct, true)});
    EXPECT_EQ(analysis.accuracyText(), test.shown) << test.correct << "/" << test.attempts;
  }

  // Types the program does not know share one line, as they share one label.
  BankedQuizQuestion riddle = analysisBankRow("Riddle?", 0, 2, 1, true);
  riddle.questionType = "riddle";
  BankedQuizQuestion puzzle = analysisBankRow("Puzzle?", 0, 1, 1, true);
  puzzle.questionType = "puzzle";
  const QList<QuizPerformanceAnalysis::TypeRow> unknown = {{"Question", 2, 3}};
  EXPECT_EQ(QuizPerformanceAnalysis::compute({}, {}, {riddle, puzzle}).typeRows, unknown);

  // Gaps are sorted by page, and "p2 first" and "p2 second" share page index 1, so the sort must
  // be stable to keep them in the order given.
  const QuizPerformanceAnalysis bank = QuizPerformanceAnalysis::compute(
      {}, {},
      {analysisBankRow("p7", 6, 1, 0, false), analysisBankRow("p2 first", 1, 1, 0, false),
       analysisBankRow("p2 second", 1, 1, 0, false)});
  EXPECT_EQ(gapPrompts(bank), (QStringList{"p2 first", "p2 second", "p7"}));
  const QuizPerformanceAnalysis session = QuizPerformanceAnalysis::compute(
      {analysedQuestion("p7", 6, QuizQuestionType::fact), analysedQuestion("p2 first", 1, QuizQuestionType::fact),
       analysedQuestion("p2 second", 1, QuizQuestionType::fact)},
      {"p7", "p2 first", "p2 second"}, {});
  EXPECT_EQ(gapPrompts(session), (QStringList{"p2 first", "p2 second", "p7"}));
}
