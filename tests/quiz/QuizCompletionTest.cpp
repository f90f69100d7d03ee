/*
 * Checks what finishing a quiz does: the score is worked out from the answers in the quiz state,
 * written to the stored session, logged and shown, and the history is reloaded. `storedSession`
 * sets up the same session in the database and in the quiz state, and `storedScore` reads the
 * result back from the database. The session id held by the quiz links the two sides; without it
 * the score is still reported but not written.
 */
#include "QuizRuntimeFixture.h"

#include <gtest/gtest.h>

class QuizCompletionTest : public QuizRuntimeTest {
 protected:
  // A stored session of this document with the given answers (index, or none) to questions whose
  // first option is right.
  QString storedSession(const QList<std::optional<int>>& answers) {
    QList<QuizQuestionState> questions;
    for (int i = 0; i < answers.size(); ++i) questions << quizTestQuestion(QString("Q%1").arg(i), answers[i]);
    const std::optional<QString> id = database->createQuizSession("doc-1", "Biology", "Fact Check · p.1", 1, 1, {});
    EXPECT_TRUE(id);
    quiz.setQuestions(questions);
    quiz.setSessionId(id);
    // gtest's ASSERT macros need a void function, so a failed insert is reported by the EXPECT
    // above and the helper still returns, with an empty id.
    return id.value_or(QString());
  }
  // No value can mean either that the id is not among the 50 recent sessions or that the session
  // has no score yet.
  std::optional<double> storedScore(const QString& id) {
    for (const PersistedQuizSession& session : database->recentQuizSessions(50)) {
      if (session.id == id) return session.scorePercent;
    }
    return std::nullopt;
  }
};

TEST_F(QuizCompletionTest, TheScoreCountsAnsweredQuestionsOnlyAndIsStoredUnrounded) {
  struct Case {
    const char* name;
    QList<std::optional<int>> answers;
    double stored;
    const char* log;
    const char* status;
  };
  // Two right of three answered stores 66.67 and shows 67%; 12.5 is stored as it is and shown as
  // 13%. With nothing answered the score is 0, so the division by zero answers must be avoided.
  const Case cases[] = {
      {"2 of 3 answered right, 2 unanswered",
       {0, 1, std::nullopt, 0, std::nullopt},
       200.0 / 3,
       "Quiz complete 67% · 2/3",
       "Quiz complete · 67%"},
      {"none answered", {std::nullopt, std::nullopt}, 0, "Quiz complete 0% · 0/0", "Quiz complete · 0%"},
      {"1 of 8", {0, 1, 1, 1, 1, 1, 1, 1}, 12.5, "Quiz complete 13% · 1/8", "Quiz complete · 13%"},
  };
  for (const Case& c : cases) {
    const QString id = storedSession(c.answers);
    // The panel, tab and report start in the opposite state, so each case proves that finishing
    // sets them.
    ui.setShowAgentPanel(false);
    ui.setSidePanelTab(SidePanelTab::progress);
    quiz.setShowPerformanceReport(false);
    const qsizetype before = status.events().size();
    QuizController::finishQuiz(runtime());
    ASSERT_TRUE(storedScore(id)) << c.name;
    EXPECT_DOUBLE_EQ(*storedScore(id), c.stored) << c.name;
    EXPECT_EQ(quiz.log().last(), c.log) << c.name;
    EXPECT_EQ(status.current(), c.status) << c.name;
    EXPECT_EQ(eventsSince(before), 1) << c.name;
    EXPECT_EQ(status.events().first().message, c.status) << c.name;
    EXPECT_TRUE(ui.showAgentPanel()) << c.name;
    EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz) << c.name;
    EXPECT_TRUE(quiz.showPerformanceReport()) << c.name;
    ASSERT_FALSE(quiz.historyRows().isEmpty()) << c.name;
    EXPECT_EQ(quiz.historyRows().first().id, id) << "the history lists the session just completed";
    EXPECT_EQ(quiz.historyRows().first().scorePercent, storedScore(id)) << c.name;
    // Gives the next case's session a later time, so that it can be expected first in the history.
    advance(1);
  }
}

TEST_F(QuizCompletionTest, ASessionNeverStoredIsNotWrittenButTheHistoryStillReloads) {
  const QString other = storedSession({0});
  quiz.setQuestions({quizTestQuestion("Q", 0), quizTestQuestion("R", 3)});
  // `storedSession` left its own id in the quiz; unless it is removed, finishing would score that
  // other session.
  quiz.setSessionId(std::nullopt);
  quiz.setIndex(1);
  QuizController::finishQuiz(runtime());
  EXPECT_EQ(storedScore(other), std::nullopt) << "no other session is touched";
  ASSERT_EQ(quiz.historyRows().size(), 1);
  EXPECT_EQ(quiz.historyRows().first().id, other);
  EXPECT_EQ(quiz.log().last(), "Quiz complete 50% · 1/2");
  EXPECT_TRUE(quiz.showPerformanceReport());
  EXPECT_EQ(quiz.index(), 1) << "the quiz itself is left as it was";
  EXPECT_EQ(quiz.questions().size(), 2);
}

TEST_F(QuizCompletionTest, FinishingTwiceStampsTheCompletionAgainAndLogsTwice) {
  const QString id = storedSession({0, 1});
  QuizController::finishQuiz(runtime());
  const std::optional<QDateTime> first = database->recentQuizSessions(1).first().completedAt;
  advance(60);
  QuizController::finishQuiz(runtime());
  ASSERT_TRUE(first);
  // The second finish replaces the first time exactly 60 seconds later, following the test's
  // clock.
  EXPECT_EQ(database->recentQuizSessions(1).first().completedAt, first->addSecs(60));
  EXPECT_EQ(quiz.log().mid(quiz.log().size() - 2), (QStringList{"Quiz complete 50% · 1/2", "Quiz complete 50% · 1/2"}));
}
