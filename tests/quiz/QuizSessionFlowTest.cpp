// Answering, skipping, stepping, resetting, resuming, prepared quizzes and clearing stored quizzes,
// on a fresh database.
#include "QuizDeeperQuestionsFixture.h"
#include "quiz/records/QuizQuestionFingerprint.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Questions "Question 1?", "Question 2?"... with ids of their own, so that every quiz can be stored.
QList<QuizQuestionState> sessionFlowQuestions(int count) {
  static int made = 0;
  QList<QuizQuestionState> questions;
  for (int i = 1; i <= count; ++i) {
    QuizQuestionState question = quizTestQuestion("Question " + QString::number(i) + "?");
    question.id = "q" + QString::number(++made);
    questions << question;
  }
  return questions;
}

}  // namespace

class QuizSessionFlowTest : public QuizDeeperQuestionsTest {
 protected:
  void SetUp() override {
    QuizDeeperQuestionsTest::SetUp();
    openDocument(prosePages());
  }

  // A quiz of `count` questions on its first one, stored as a session when `stored`; practice off
  // unless a test turns it on.
  void startQuiz(int count, bool stored) {
    quiz.setQuestions(sessionFlowQuestions(count));
    quiz.setIndex(0);
    quiz.setContinuousPracticeEnabled(false);
    if (stored) {
      QuizController::persistSession(quiz.questions(), "Flow", 3, 5, runtime());
      ASSERT_TRUE(quiz.sessionId());
    }
  }

  int rows(const char* sql) const {
    Statement query = database->prepare(sql);
    return query.next() ? query.integer(0) : -1;
  }
  // Every row of the quiz tables, to tell that nothing was written.
  QList<int> allRows() const {
    return {rows("SELECT COUNT(*) FROM quiz_session;"), rows("SELECT COUNT(*) FROM quiz_question;"),
            rows("SELECT COUNT(*) FROM quiz_answer;"), rows("SELECT COUNT(*) FROM quiz_question_bank;"),
            rows("SELECT COUNT(*) FROM quiz_question_attempt;")};
  }
  // The attempts as "session|selected|correct|skipped", oldest first.
  QStringList attempts() const {
    Statement query = database->prepare(
        "SELECT session_id, selected_index, is_correct, was_skipped FROM quiz_question_attempt ORDER BY id;");
    QStringList lines;
    while (query.next()) {
      lines << QStringList{query.isNull(0) ? "NULL" : "S", query.isNull(1) ? "NULL" : QString::number(query.integer(1)),
                           QString::number(query.integer(2)), QString::number(query.integer(3))}
                   .join('|');
    }
    return lines;
  }
};

TEST_F(QuizSessionFlowTest, AChoiceOutsideTheOptionsOrASecondAnswerChangesNothing) {
  startQuiz(3, true);
  for (const int choice : {4, -1}) {
    SCOPED_TRACE(choice);
    controller.answer(choice, runtime());
    EXPECT_FALSE(quiz.questions()[0].isAnswered());
    EXPECT_EQ(quiz.feedback(), "");
    EXPECT_EQ(allRows(), (QList<int>{1, 3, 0, 3, 0}));
  }
  QList<QuizQuestionState> twoOptions = quiz.questions();
  twoOptions[1].options = {"yes", "no"};
  quiz.setQuestions(twoOptions);
  quiz.setIndex(1);
  controller.answer(2, runtime());
  EXPECT_FALSE(quiz.questions()[1].isAnswered()) << "no third option to choose";

  quiz.setIndex(0);
  controller.answer(1, runtime());
  const QList<int> once = allRows();
  const QString feedback = quiz.feedback();
  controller.answer(0, runtime());
  EXPECT_EQ(quiz.questions()[0].selectedIndex, 1);
  EXPECT_EQ(quiz.feedback(), feedback);
  EXPECT_EQ(allRows(), once) << "the second answer is not recorded";
}

TEST_F(QuizSessionFlowTest, AnswersAndSkipsKeepTheWeakKeysAndWriteAnswerBankAndAttemptRows) {
  startQuiz(4, true);
  const QString session = *quiz.sessionId();
  const QuizQuestionState first = quiz.questions()[0];
  quiz.continuousWeakKeys = {QuizController::normalizedPromptKey(first)};

  controller.answer(0, runtime());
  EXPECT_FALSE(quiz.continuousWeakKeys.contains(QuizController::normalizedPromptKey(first)));
  EXPECT_EQ(quiz.feedback(), "Correct.");
  EXPECT_EQ(status.current(), "Quiz: correct");
  EXPECT_TRUE(quiz.showSource());
  EXPECT_EQ(quiz.liveMatchStatus(), "Correct.");
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::answered);
  EXPECT_EQ(quiz.liveVoiceStatus(), "Answered. Review the explanation, then continue when ready.");

  controller.nextQuestion(runtime());
  controller.answer(2, runtime());
  EXPECT_TRUE(quiz.continuousWeakKeys.contains(QuizController::normalizedPromptKey(quiz.questions()[1])));
  EXPECT_EQ(quiz.feedback(), "Incorrect.");
  EXPECT_EQ(status.current(), "Quiz: incorrect");

  controller.nextQuestion(runtime());
  controller.skipQuestion(runtime());
  EXPECT_TRUE(quiz.continuousWeakKeys.contains(QuizController::normalizedPromptKey(quiz.questions()[2])));
  EXPECT_EQ(quiz.index(), 3);
  EXPECT_EQ(quiz.feedback(), "Skipped.");
  EXPECT_EQ(status.current(), "Quiz: skipped");

  EXPECT_EQ(database->quizAnswerSelections(session),
            (QHash<QString, int>{{quiz.questions()[0].id, 0}, {quiz.questions()[1].id, 2}}));
  EXPECT_EQ(attempts(), (QStringList{"S|0|1|0", "S|2|0|0", "S|NULL|0|1"}));
  const QList<BankedQuizQuestion> bank = database->bankedQuizQuestions("doc-1", 1, 1);
  int attempted = 0;
  for (const BankedQuizQuestion& row : bank) attempted += row.attemptCount;
  EXPECT_EQ(attempted, 3);
}

TEST_F(QuizSessionFlowTest, AnAnswerWithoutAStoredSessionStillReachesTheBankAndTheAttemptLog) {
  startQuiz(2, false);
  controller.answer(0, runtime());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM quiz_question_bank;"), 1);
  EXPECT_EQ(attempts(), QStringList{"NULL|0|1|0"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM quiz_answer;"), 0);
}

TEST_F(QuizSessionFlowTest, NextOnTheLastQuestionFinishesTheQuizOrContinuesPractice) {
  // Unanswered: skipped, then finished.
  startQuiz(2, true);
  quiz.setIndex(1);
  controller.nextQuestion(runtime());
  EXPECT_EQ(attempts(), QStringList{"S|NULL|0|1"});
  EXPECT_EQ(quiz.feedback(), "Skipped.");
  EXPECT_TRUE(quiz.showPerformanceReport());
  EXPECT_EQ(status.current(), "Quiz complete · 0%");
  EXPECT_TRUE(database->recentQuizSessions(1).value(0).completedAt);

  // Answered: finished with the report.
  startQuiz(2, true);
  quiz.setShowPerformanceReport(false);
  controller.answer(0, runtime());
  controller.nextQuestion(runtime());
  controller.answer(0, runtime());
  controller.nextQuestion(runtime());
  EXPECT_TRUE(quiz.showPerformanceReport());
  EXPECT_EQ(status.current(), "Quiz complete · 100%");

  // With practice on, a skipped last question comes again at the end.
  startQuiz(2, true);
  quiz.setContinuousPracticeEnabled(true);
  quiz.continuousContext = proseContext();
  quiz.setIndex(1);
  controller.skipQuestion(runtime());
  ASSERT_EQ(quiz.questions().size(), 3);
  EXPECT_EQ(quiz.index(), 2);
  EXPECT_EQ(quiz.questions()[2].prompt, "Question 2?");
  EXPECT_EQ(quiz.statusLine(), "Revisit skipped questions before moving on.");
}

TEST_F(QuizSessionFlowTest, PreviousShowsAnAnsweredQuestionInReviewAndAnUnansweredOneClean) {
  startQuiz(5, false);
  controller.answer(0, runtime());
  controller.nextQuestion(runtime());
  controller.answer(3, runtime());
  controller.nextQuestion(runtime());
  const QUuid turn = quiz.liveTurnID();

  controller.previousQuestion(runtime());
  EXPECT_EQ(quiz.index(), 1);
  EXPECT_EQ(quiz.feedback(), "Incorrect.");
  EXPECT_TRUE(quiz.showSource());
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::answered);
  EXPECT_EQ(quiz.liveVoiceStatus(), "Reviewing answered question.");
  EXPECT_EQ(status.current(), "Reviewing Q2/5");
  EXPECT_NE(quiz.liveTurnID(), turn);

  controller.previousQuestion(runtime());
  EXPECT_EQ(quiz.feedback(), "Correct.");
  EXPECT_EQ(status.current(), "Reviewing Q1/5");
  controller.previousQuestion(runtime());
  EXPECT_EQ(quiz.index(), 0) << "nothing before the first question";
  EXPECT_EQ(quiz.questions()[1].selectedIndex, 3) << "review keeps the answers";

  QList<QuizQuestionState> questions = quiz.questions();
  questions[0].selectedIndex.reset();
  quiz.setQuestions(questions);
  quiz.setIndex(1);
  controller.previousQuestion(runtime());
  EXPECT_EQ(quiz.feedback(), "");
  EXPECT_FALSE(quiz.showSource());
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::idle);
}

TEST_F(QuizSessionFlowTest, ResetForgetsTheAnswersAndTouchesTheDatabaseOnlyForAStoredSession) {
  startQuiz(3, false);
  controller.answer(0, runtime());
  const QList<int> before = allRows();
  settings.setQuizReadAloudEnabled(true);
  controller.resetQuiz(runtime());
  EXPECT_EQ(allRows(), before);
  EXPECT_FALSE(quiz.questions()[0].isAnswered());
  EXPECT_EQ(quiz.index(), 0);
  EXPECT_EQ(quiz.liveVoiceStatus(), "Quiz reset. Ready.");
  EXPECT_EQ(status.current(), "Quiz reset");

  startQuiz(3, true);
  const QString session = *quiz.sessionId();
  controller.answer(1, runtime());
  controller.nextQuestion(runtime());
  settings.setQuizReadAloudEnabled(false);
  controller.resetQuiz(runtime());
  EXPECT_EQ(database->quizAnswerCount(session), 0);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM quiz_question_attempt;"), 2) << "attempts stay";
  EXPECT_EQ(quiz.liveVoiceStatus(), "");
  EXPECT_EQ(quiz.index(), 0);
}

TEST_F(QuizSessionFlowTest, ResumingRestoresTheAnswersAndStandsOnTheFirstUnansweredQuestion) {
  startQuiz(3, true);
  const QString session = *quiz.sessionId();
  controller.answer(0, runtime());
  const PersistedQuizSession stored = *database->latestQuizSession("doc-1", std::nullopt, std::nullopt);
  quiz.setQuestions({});
  settings.setQuizLiveOverlayDefault(true);
  quiz.setSourceItems({"Pages 14–15", "Artifact: Cell cycle"});  // what a quiz before it listed

  controller.resume(stored, runtime());
  ASSERT_EQ(quiz.questions().size(), 3);
  EXPECT_EQ(quiz.questions()[0].selectedIndex, 0);
  EXPECT_EQ(quiz.index(), 1);
  EXPECT_EQ(quiz.feedback(), "");
  EXPECT_EQ(quiz.sessionId(), session);
  EXPECT_EQ(quiz.title(), "Flow");
  EXPECT_EQ(quiz.rangeLabel(), "p.3-5");
  EXPECT_EQ(quiz.sourceLabel(), "pages");
  EXPECT_EQ(quiz.sourceItems(), QStringList{"Pages 3–5"}) << "the line under the title names the same pages";
  EXPECT_TRUE(quiz.liveOverlayVisible());
  EXPECT_TRUE(quiz.continuousContext.contains("## Page 4"));
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz);
  EXPECT_EQ(status.current(), "Quiz resumed · p.3-5");

  controller.answer(1, runtime());
  controller.nextQuestion(runtime());
  controller.answer(2, runtime());
  controller.resume(*database->latestQuizSession("doc-1", std::nullopt, std::nullopt), runtime());
  EXPECT_EQ(quiz.index(), 2);
  EXPECT_EQ(quiz.feedback(), "All questions answered.");

  PersistedQuizSession empty = stored;
  empty.questions.clear();
  controller.resume(empty, runtime());
  EXPECT_EQ(status.current(), "Resume failed: empty quiz session");
  EXPECT_EQ(quiz.questions().size(), 3);
}

TEST_F(QuizSessionFlowTest, APreparedQuizKeepsItsFirstEightQuestionsAndIsStored) {
  quiz.setContinuousPracticeEnabled(true);
  controller.startPreparedQuiz("Cell Flow Quiz", sessionFlowQuestions(12), 3, 5, "p.3-5", "the flow", runtime());
  ASSERT_EQ(quiz.questions().size(), 8);
  EXPECT_EQ(quiz.questions().last().prompt, "Question 8?");
  EXPECT_EQ(status.current(), "Artifact quiz ready · 8 questions");
  EXPECT_EQ(quiz.sourceLabel(), "artifact");
  EXPECT_EQ(quiz.statusLine(), "Generated directly from the artifact.");
  EXPECT_FALSE(quiz.continuousPracticeEnabled());
  ASSERT_TRUE(quiz.sessionId());
  EXPECT_EQ(database->quizQuestions(*quiz.sessionId()).size(), 8);
  EXPECT_EQ(quiz.historyRows().size(), 1);

  controller.startPreparedQuiz("Empty", {}, 1, 1, "p.1", "", runtime());
  EXPECT_EQ(status.current(), "This artifact does not contain enough structure to quiz");
  EXPECT_EQ(quiz.title(), "Cell Flow Quiz");
}

TEST_F(QuizSessionFlowTest, ClearingReportsTheRealCountThenThatNothingIsLeft) {
  startQuiz(2, true);
  startQuiz(2, true);
  controller.answer(0, runtime());
  proseContext("doc-2");
  startQuiz(1, true);
  openDocument(prosePages());
  quiz.setLiveOverlayVisible(true);
  const qsizetype before = status.events().size();
  controller.clearStoredQuizzes(modelRuntime());
  const QStringList posted = postedSince(before);
  EXPECT_EQ(status.current(), "Cleared 2 stored quiz session(s)");
  EXPECT_EQ(posted, QStringList{"Cleared 2 stored quiz session(s)"}) << "the repeat is dropped as a duplicate";
  EXPECT_TRUE(quiz.questions().isEmpty());
  EXPECT_EQ(quiz.sessionId(), std::nullopt);
  EXPECT_EQ(quiz.title(), "Quiz");
  EXPECT_FALSE(quiz.liveOverlayVisible());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM quiz_session WHERE doc_id = 'doc-2';"), 1) << "another document's stay";
  EXPECT_GT(rows("SELECT COUNT(*) FROM quiz_question_bank WHERE doc_id = 'doc-1';"), 0) << "the bank stays";

  controller.clearStoredQuizzes(runtime());
  EXPECT_EQ(status.current(), "No stored quizzes to clear");
}

TEST_F(QuizSessionFlowTest, AClearThatTheDatabaseRefusesSaysSoAndKeepsTheQuizAndItsSessions) {
  startQuiz(2, true);
  const auto session = quiz.sessionId();
  sqlite3_exec(database->handle(), "PRAGMA query_only = ON;", nullptr, nullptr, nullptr);
  controller.clearStoredQuizzes(runtime());
  sqlite3_exec(database->handle(), "PRAGMA query_only = OFF;", nullptr, nullptr, nullptr);

  EXPECT_EQ(status.current(), "Could not clear stored quizzes");
  EXPECT_EQ(quiz.questions().size(), 2);
  EXPECT_EQ(quiz.sessionId(), session);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM quiz_session WHERE doc_id = 'doc-1';"), 1);
}

TEST_F(QuizSessionFlowTest, ADocumentWhoseSessionsAreOlderThanFiveHundredOthersIsClearedWithItsCount) {
  startQuiz(1, true);
  startQuiz(1, true);
  const QuizQuestionState other = quizTestQuestion("Elsewhere?");
  for (int i = 0; i < 501; ++i) {
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(database->createQuizSession("doc-2", "Other", "Other", 1, 1,
                                            {{"other-" + QString::number(i), 0, other.prompt, other.options, 0, ""}}));
  }
  controller.clearStoredQuizzes(runtime());
  EXPECT_EQ(status.current(), "Cleared 2 stored quiz session(s)");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM quiz_session;"), 501);
}
