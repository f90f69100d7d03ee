#include "QuizRuntimeFixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {
QuizQuestionState bankTestQuestion(const QString& prompt, int pageIndex) {
  QuizQuestionState question = quizTestQuestion(prompt);
  question.pageIndex = pageIndex;
  question.explanation = "Because " + prompt;
  question.sourceExcerpt = "Excerpt of " + prompt;
  return question;
}
}  // namespace

class QuizLearnerStateTest : public QuizRuntimeTest {
 protected:
  // Runs SQL on the quiz database: attempts are written by statements other than the ones under test.
  void execSql(const QByteArray& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(database->handle(), sql.constData(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
  }
  // An attempt on the bank row of `prompt`: correct (1), wrong (0) or skipped (-1), at `at` seconds.
  void attempt(const QString& prompt, int outcome, double at) {
    execSql(QString("INSERT INTO quiz_question_attempt (bank_question_id, session_id, selected_index, is_correct, "
                    "was_skipped, answered_at) SELECT id, 'S', %1, %2, %3, %4 FROM quiz_question_bank WHERE "
                    "question = '%5';")
                .arg(outcome < 0 ? "NULL" : "0")
                .arg(outcome == 1 ? 1 : 0)
                .arg(outcome < 0 ? 1 : 0)
                .arg(at)
                .arg(prompt)
                .toUtf8());
  }
};

TEST_F(QuizLearnerStateTest, AnEmptyStateReadsNoneEverywhere) {
  EXPECT_EQ(QuizController::learnerStatePrompt("SOURCE", runtime()),
            "<quiz_source>\nSOURCE\n</quiz_source>\n\n<learner_state>\nPractice purpose: general comprehension and "
            "durable recall\nPages read in this scope: none recorded\nReader comments and study notes:\n- none\n\n"
            "Questions already presented:\n- none\n\nDurable question-bank history:\n- none\n</learner_state>\n\n"
            "Generate questions grounded only in <quiz_source>. Do not repeat or closely paraphrase any question in "
            "\"Questions already presented.\" Prefer untested concepts. Use incorrect answers only to target the "
            "underlying knowledge gap with a materially different question.");
}

TEST_F(QuizLearnerStateTest, AFullStateListsTheScopesPagesCommentsQuestionsAndBankHistory) {
  openDocument(QStringList(12, "text"));
  quiz.continuousPageStart = 3;
  quiz.continuousPageEnd = 5;
  quiz.continuousPurpose = "  key dates \n";
  progress.pagesVisited = {7, 5, 3, 1, 4};
  QList<Comment> comments;
  for (int i = 1; i <= 12; ++i) {
    comments << Comment{QUuid::createUuid(), 9, QString("outside %1").arg(i), {}};
    comments << Comment{QUuid::createUuid(), 3 + i % 3, QString("note %1").arg(i), {}};
  }
  progress.setComments(comments);
  QList<QuizQuestionState> questions;
  for (int i = 1; i <= 55; ++i) {
    // Unanswered or skipped, right, wrong in turn.
    questions << quizTestQuestion(QString("Q%1").arg(i), i % 3 == 0 ? std::nullopt : std::optional(i % 3 == 1 ? 0 : 2));
  }
  quiz.setQuestions(questions);
  ASSERT_EQ(database->upsertBankedQuizQuestions(
                {bankTestQuestion("Unseen", 2), bankTestQuestion("Right then skipped", 3),
                 bankTestQuestion("Missed", 4), bankTestQuestion("Known", 4), bankTestQuestion("Out of scope", 9)},
                "doc-1", ""),
            5);
  attempt("Right then skipped", 1, 1000);
  attempt("Right then skipped", -1, 2000);
  attempt("Missed", 1, 1000);
  attempt("Missed", 0, 2000);
  attempt("Known", 1, 3000);

  QStringList expectedComments;
  for (int i = 1; i <= 10; ++i) expectedComments << QString("- p.%1: note %2").arg(3 + i % 3).arg(i);
  QStringList expectedQuestions;
  for (int i = 16; i <= 55; ++i) {
    const char* status = i % 3 == 0 ? "already asked" : i % 3 == 1 ? "answered correctly" : "answered incorrectly";
    expectedQuestions << QString("- [%1] Q%2").arg(status).arg(i);
  }
  const QHash<QString, QString> statusOf{{"Unseen", "generated but unseen"},
                                         {"Right then skipped", "skipped"},
                                         {"Missed", "answered incorrectly"},
                                         {"Known", "answered correctly"}};
  QStringList expectedBank;  // in the bank's own order
  for (const BankedQuizQuestion& row : database->bankedQuizQuestions("doc-1", 3, 5)) {
    expectedBank << "- [" + statusOf.value(row.prompt) + "] " + row.prompt;
  }
  ASSERT_EQ(expectedBank.size(), 4);

  EXPECT_EQ(QuizController::learnerStatePrompt("<document_pages>\nP\n</document_pages>", runtime()),
            "<quiz_source>\n<document_pages>\nP\n</document_pages>\n</quiz_source>\n\n<learner_state>\n"
            "Practice purpose: key dates\nPages read in this scope: 3, 4, 5\nReader comments and study notes:\n" +
                expectedComments.join('\n') + "\n\nQuestions already presented:\n" + expectedQuestions.join('\n') +
                "\n\nDurable question-bank history:\n" + expectedBank.join('\n') +
                "\n</learner_state>\n\nGenerate questions grounded only in <quiz_source>. Do not repeat or closely "
                "paraphrase any question in \"Questions already presented.\" Prefer untested concepts. Use incorrect "
                "answers only to target the underlying knowledge gap with a materially different question.");
}

TEST_F(QuizLearnerStateTest, UnseenBankQuestionsComeBackAsFreshSessionQuestions) {
  openDocument(QStringList(12, "text"));
  EXPECT_TRUE(QuizController::unseenBankQuestions(1, 12, 6, runtime()).isEmpty()) << "an empty bank";
  ASSERT_EQ(
      database->upsertBankedQuizQuestions(
          {bankTestQuestion("Tried", 1), bankTestQuestion("Fresh", 1), bankTestQuestion("Other", 2)}, "doc-1", ""),
      3);
  attempt("Tried", -1, 1000);
  execSql("UPDATE quiz_question_bank SET origin = 'Quick', question_type = 'riddle' WHERE question = 'Fresh';");
  execSql("UPDATE quiz_question_bank SET origin = 'quick', question_type = 'cloze' WHERE question = 'Other';");

  const QList<QuizQuestionState> one = QuizController::unseenBankQuestions(1, 12, 0, runtime());
  ASSERT_EQ(one.size(), 1) << "a limit of 0 still asks for one";

  const QList<QuizQuestionState> unseen = QuizController::unseenBankQuestions(1, 12, 5, runtime());
  ASSERT_EQ(unseen.size(), 2) << "the attempted row is left out";
  for (const QuizQuestionState& question : unseen) {
    EXPECT_FALSE(QUuid(question.id).isNull()) << "a fresh UUID";
    EXPECT_EQ(question.selectedIndex, std::nullopt);
    EXPECT_EQ(question.explanation, "Because " + question.prompt);
    EXPECT_EQ(question.sourceExcerpt, "Excerpt of " + question.prompt);
    EXPECT_EQ(question.options, (QStringList{"A", "B", "C", "D"}));
    if (question.prompt == "Fresh") {
      EXPECT_EQ(question.pageIndex, 1);
      EXPECT_EQ(question.origin, QuizQuestionOrigin::deep) << "only \"quick\" exactly is quick";
      EXPECT_EQ(question.questionType, QuizQuestionType::multipleChoice) << "an unknown type";
    } else {
      EXPECT_EQ(question.prompt, "Other");
      EXPECT_EQ(question.pageIndex, 2);
      EXPECT_EQ(question.origin, QuizQuestionOrigin::quick);
      EXPECT_EQ(question.questionType, QuizQuestionType::cloze);
    }
  }
  EXPECT_NE(unseen[0].id, QuizController::unseenBankQuestions(1, 12, 5, runtime())[0].id) << "new ids every time";
  EXPECT_EQ(QuizController::unseenBankQuestions(3, 12, 5, runtime()).size(), 1) << "the page range applies";
}

TEST(QuizMergeTest, NewQuestionsRepeatingASessionPromptExactlyAreDropped) {
  const QList<QuizQuestionState> session{quizTestQuestion("What is ATP?"), quizTestQuestion("Name the organelle")};
  const QList<QuizQuestionState> merged =
      QuizController::mergeNewQuestions({quizTestQuestion("what is ATP?"), quizTestQuestion("What is ATP?"),
                                         quizTestQuestion("New one"), quizTestQuestion("New one")},
                                        session);
  QStringList prompts;
  for (const QuizQuestionState& question : merged) prompts << question.prompt;
  EXPECT_EQ(prompts, (QStringList{"What is ATP?", "Name the organelle", "what is ATP?", "New one", "New one"}));
}
