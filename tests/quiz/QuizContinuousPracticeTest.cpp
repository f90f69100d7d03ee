/*
 * Drives continuous practice, which extends a quiz as it nears its end. The tests fill the quiz
 * state, usually through `startPractice`, and then ask the controller for more; the new questions
 * may be missed ones, unseen saved ones, the model's, or ones made locally from the source text. A
 * prepared batch waits in `continuousPrefetchedQuestions` until `continuePractice` appends it and
 * moves the index to its first question. Practice needs the stored context, and ends without it.
 * Two further tests cover which code lines are picked again and how a session is stored without a
 * document.
 */
#include "QuizDeeperQuestionsFixture.h"
#include "documents/CodeDriver.h"

#include <gtest/gtest.h>

namespace {

QList<QuizQuestionState> practiceTestQuestions(int count, const QString& stem = QStringLiteral("Question")) {
  QList<QuizQuestionState> questions;
  for (int i = 0; i < count; ++i) {
    // Numbering keeps the prompts distinct, which matters because repeated questions are
    // recognised by their prompt text.
    QuizQuestionState question = quizTestQuestion(stem + " " + QString::number(i + 1) + "?");
    // Index 2 is page 3, the first page of the range that `startPractice` sets.
    question.pageIndex = 2;
    questions << question;
  }
  return questions;
}

}  // namespace

class QuizContinuousPracticeTest : public QuizDeeperQuestionsTest {
 protected:
  // A quiz of pages 3 to 5 of the prose document, `count` questions long, on `index`.
  void startPractice(const QList<QuizQuestionState>& questions, int index) {
    // `proseContext` also opens the document as `doc-1`, so calls that store or look up questions
    // for that document have to come after this.
    quiz.continuousContext = proseContext();
    quiz.continuousPageStart = 3;
    quiz.continuousPageEnd = 5;
    quiz.setRangeLabel("p.3-5");
    quiz.setQuestions(questions);
    quiz.setIndex(index);
  }
};

TEST_F(QuizContinuousPracticeTest, TheNextBatchIsPreparedOnceAtMostOneQuestionFollows) {
  quiz.continuousGenerationProvider = "local";
  // On index 2 of five questions, two still follow, so nothing is prepared. Index 3 leaves one,
  // which starts the preparation.
  startPractice(practiceTestQuestions(5), 2);
  controller.topUpContinuousQuestions(modelRuntime());
  EXPECT_TRUE(quiz.continuousPrefetchedQuestions.isEmpty()) << "two questions still follow";

  quiz.setIndex(3);
  controller.topUpContinuousQuestions(modelRuntime());
  // Local generation ends within the call, so the test need not wait.
  EXPECT_FALSE(quiz.continuousGenerating());
  EXPECT_EQ(quiz.continuousPrefetchedQuestions.size(), 6) << "local questions, at most six";
  EXPECT_EQ(quiz.questions().size(), 5) << "prepared in the background, not shown yet";
  EXPECT_EQ(quiz.statusLine(), "Next questions ready from p.3-5.");
  EXPECT_EQ(status.current(), "Continuous practice · 6 questions ready");
  EXPECT_EQ(server.requestCount(), 0);

  // Moving past the last question shows the waiting batch from its first question.
  quiz.setIndex(4);
  controller.continuePractice(modelRuntime());
  // Five questions plus the six waiting ones make 11, and index 5 is the first of the new ones.
  EXPECT_EQ(quiz.questions().size(), 11);
  EXPECT_EQ(quiz.index(), 5);
  EXPECT_EQ(quiz.statusLine(), "Continuing with 6 ready questions.");
  EXPECT_TRUE(quiz.continuousPrefetchedQuestions.isEmpty());
}

TEST_F(QuizContinuousPracticeTest, AMissedQuestionIsAskedAgainLowestPageFirst) {
  QList<QuizQuestionState> questions = practiceTestQuestions(3);
  // Index 8 is page 9 and index 2 is page 3. The question on the higher page comes first in the
  // quiz, so a choice by quiz order would pick the wrong one.
  questions[0].pageIndex = 8;
  questions[0].selectedIndex = 1;
  questions[1].pageIndex = 2;
  questions[1].selectedIndex = 2;
  questions[2].selectedIndex = 0;
  startPractice(questions, 2);
  // Weak questions are remembered by their normalized prompt, not by id. The answers above are set
  // directly on the questions, so the keys have to be supplied as well.
  quiz.continuousWeakKeys = {QuizController::normalizedPromptKey(questions[0]),
                             QuizController::normalizedPromptKey(questions[1])};
  // The quiz is stored with three questions first, so that the repeated one has a session to join
  // and the stored count can rise to four.
  QuizController::persistSession(quiz.questions(), "Practice", 3, 5, runtime());
  ASSERT_TRUE(quiz.sessionId());
  const QString session = *quiz.sessionId();

  controller.continuePractice(modelRuntime());
  ASSERT_EQ(quiz.questions().size(), 4);
  const QuizQuestionState& again = quiz.questions().last();
  EXPECT_EQ(again.prompt, questions[1].prompt) << "page 3 before page 9";
  // The copy needs an id of its own to be stored and answered separately from the original.
  EXPECT_NE(again.id, questions[1].id);
  EXPECT_FALSE(again.selectedIndex);
  EXPECT_EQ(quiz.index(), 3);
  EXPECT_EQ(quiz.statusLine(), "Reviewing a question you missed.");
  EXPECT_EQ(status.current(), "Continuous practice · strengthening a weak area");
  EXPECT_EQ(database->quizQuestions(session).size(), 4) << "the copy joins the stored session";
}

TEST_F(QuizContinuousPracticeTest, UnseenSavedQuestionsMakeTheBatchBeforeTheModelIsAsked) {
  QList<QuizQuestionState> saved = practiceTestQuestions(8, "Saved");
  startPractice(practiceTestQuestions(2), 1);
  // Eight saved questions and the two already in the quiz make ten. Only the eight are unseen, and
  // six of them fill the batch.
  ASSERT_EQ(database->upsertBankedQuizQuestions(saved + quiz.questions(), "doc-1", ""), 10);

  // With `false` the batch stays in the waiting list and the shown quiz does not move on.
  controller.prepareNextPracticeBatch(false, modelRuntime());
  ASSERT_EQ(quiz.continuousPrefetchedQuestions.size(), 6);
  for (const QuizQuestionState& question : quiz.continuousPrefetchedQuestions) {
    EXPECT_TRUE(question.prompt.startsWith("Saved")) << "a question already in the quiz is not offered again";
  }
  EXPECT_EQ(quiz.statusLine(), "Unseen saved questions are ready next.");
  EXPECT_FALSE(quiz.continuousGenerating());
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(QuizContinuousPracticeTest, TheModelsBatchLeavesOutWhatTheQuizAlreadyAsked) {
  QList<QuizQuestionState> questions = practiceTestQuestions(1);
  questions[0].prompt = "What makes ATP?";
  startPractice(questions, 0);
  server.enqueue(ScriptedReply::json(
      200, geminiQuizReply("More", {{"  what   MAKES atp? ", 4}, {"Which gas does respiration release?", 4}})));

  // The quiz is on its only question with nothing waiting, so this call has to generate, and the
  // result is shown as soon as it arrives.
  controller.continuePractice(modelRuntime());
  EXPECT_TRUE(quiz.continuousGenerating());
  EXPECT_EQ(quiz.statusLine(), "Generating the next practice questions…");
  ASSERT_TRUE(waitUntil([&] { return !quiz.continuousGenerating(); }));

  // The first reply repeats the existing prompt with other spacing and letter case. Both normalize
  // to the same key, so it is dropped and just one question is added to the original one.
  ASSERT_EQ(quiz.questions().size(), 2);
  EXPECT_EQ(quiz.questions().last().prompt, "Which gas does respiration release?");
  EXPECT_EQ(quiz.questions().last().origin, QuizQuestionOrigin::deep);
  EXPECT_EQ(quiz.index(), 1);
  const QByteArray request = server.requests().front().body;
  // Earlier prompts are also sent to the model, but the reply is filtered all the same, since a
  // model may repeat them anyway.
  EXPECT_TRUE(request.contains("[already asked] What makes ATP?"));
}

TEST_F(QuizContinuousPracticeTest, AFailingModelFallsBackToLocalQuestionsAndNothingNewSaysSo) {
  startPractice(practiceTestQuestions(1), 0);
  server.enqueue(ScriptedReply::json(500, "{}"));
  controller.prepareNextPracticeBatch(false, modelRuntime());
  ASSERT_TRUE(waitUntil([&] { return !quiz.continuousGenerating(); }));
  ASSERT_FALSE(quiz.continuousPrefetchedQuestions.isEmpty());
  // `quick` marks a locally made question, where the model's carry `deep`; this tells the fallback
  // apart from a late reply.
  EXPECT_EQ(quiz.continuousPrefetchedQuestions.front().origin, QuizQuestionOrigin::quick);

  // Every sentence already asked: nothing new.
  quiz.setQuestions(controller.quickQuestions(quiz.continuousContext, 3, 5, 20));
  // The batch from the first half is still waiting; unless it is removed, the list could not show
  // that the second attempt found nothing.
  quiz.continuousPrefetchedQuestions.clear();
  quiz.continuousGenerationProvider = "local";
  controller.prepareNextPracticeBatch(false, modelRuntime());
  EXPECT_TRUE(quiz.continuousPrefetchedQuestions.isEmpty());
  EXPECT_EQ(quiz.statusLine(), "No new questions found. Review the source or change the quiz scope.");
  EXPECT_EQ(status.current(), "Continuous practice needs a broader source range");
  // Finding nothing new does not switch practice off, unlike a missing context.
  EXPECT_TRUE(quiz.continuousPracticeEnabled());
}

TEST_F(QuizContinuousPracticeTest, ARestoredQuizWithoutContextEndsItsPractice) {
  QList<QuizQuestionState> questions = practiceTestQuestions(2);
  // Both answers are right, so no missed question is left to repeat, and `startPractice` is not
  // used, so the quiz has no context to draw on.
  questions[0].selectedIndex = 0;
  questions[1].selectedIndex = 0;
  quiz.setQuestions(questions);
  quiz.setIndex(1);
  controller.continuePractice(modelRuntime());
  EXPECT_FALSE(quiz.continuousPracticeEnabled());
  EXPECT_TRUE(quiz.showPerformanceReport());
  EXPECT_EQ(status.current(), "Continuous practice unavailable for this restored quiz");
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(QuizContinuousPracticeTest, ASecondCodeQuizAsksOtherLinesFirst) {
  QStringList lines;
  for (int i = 1; i <= 30; ++i) lines << QString("total_%1 = compute_value(%1) + offset_%1").arg(i);
  const CodeDriver driver(CodeDriver::Source{lines.join('\n'), "sums.py", "py", QUrl(), std::nullopt});
  const int candidates = int(driver.codeRecallCandidates(96, 0, 0).size());
  ASSERT_GT(candidates, 8);
  // Half the candidates, rounded down, so two quizzes together never need more lines than there
  // are. With 30 candidates each would take 15.
  const int count = candidates / 2;

  const QList<QuizQuestionState> first = controller.codeRecallQuestions(driver, 0, 0, count);
  const QSet<int> firstLines = controller.previousCodeRecallLinesByDocument.value("sums.py");
  ASSERT_EQ(firstLines.size(), count);
  // The returned questions are not needed: the controller replaces the remembered lines with those
  // of this quiz, and they are compared below.
  controller.codeRecallQuestions(driver, 0, 0, count);
  const QSet<int> secondLines = controller.previousCodeRecallLinesByDocument.value("sums.py");
  EXPECT_FALSE(secondLines.intersects(firstLines)) << "enough fresh lines: none of the first quiz again";

  // This asks for every candidate, more than are fresh after the second quiz. The set's size shows
  // that each line is used once, with none doubled.
  controller.codeRecallQuestions(driver, 0, 0, candidates);
  EXPECT_EQ(controller.previousCodeRecallLinesByDocument.value("sums.py").size(), candidates)
      << "short of fresh lines, the repeated ones fill the quiz";
}

TEST_F(QuizContinuousPracticeTest, ASessionStoredWithoutADocumentIsFiledUnderDocument) {
  QList<QuizQuestionState> questions = practiceTestQuestions(2);
  // Only this question is answered, so the stored selections hold a single entry; an unanswered
  // question gets none.
  questions[1].selectedIndex = 3;
  QuizController::persistSession(questions, "Loose quiz", 1, 1, runtime());
  ASSERT_TRUE(quiz.sessionId());
  const QList<PersistedQuizSession> sessions = database->recentQuizSessions(1);
  ASSERT_EQ(sessions.size(), 1);
  EXPECT_EQ(sessions.front().docTitle, "Document");
  EXPECT_EQ(database->quizAnswerSelections(*quiz.sessionId()), (QHash<QString, int>{{questions[1].id, 3}}));
}
