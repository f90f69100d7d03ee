/*
 * Runs the QuizController actions on the current quiz question (hint, source toggle, copy, jump to
 * source) and checks their traces in the quiz state, the clipboard, the recorded pages and lines,
 * and the status history. The event count has to be taken before an action, so that exactly one
 * new event can be shown afterwards. The last test covers citedLineNumber alone, whose rule
 * matches which code recall excerpts lead to a line and which to a page.
 */
#include "QuizRuntimeFixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {
// pageIndex 6 is page 7, the number that the Markdown label and the page jumps expect.
QuizQuestionState questionWithExcerpt(const QString& excerpt,
                                      QuizQuestionType type = QuizQuestionType::multipleChoice) {
  QuizQuestionState question = quizTestQuestion("What produces ATP?");
  question.options = {"Mitochondria", "Ribosomes", "Nucleus", "Golgi"};
  question.explanation = "Cells make energy there.";
  question.sourceExcerpt = excerpt;
  question.pageIndex = 6;
  question.questionType = type;
  return question;
}
}  // namespace

class QuizQuestionActionsTest : public QuizRuntimeTest {
 protected:
  // Reports `expected` on the status line and records it exactly once in the history.
  void expectReportedOnce(qsizetype eventsBefore, const QString& expected) {
    EXPECT_EQ(status.current(), expected);
    ASSERT_EQ(eventsSince(eventsBefore), 1) << expected.toStdString();
    EXPECT_EQ(status.events().first().message, expected);
    EXPECT_EQ(status.events().first().detail, std::nullopt);
    advance(1);  // past the channel's window for repeats
  }
};

TEST_F(QuizQuestionActionsTest, HintsQuoteTheExcerptUpTo120Characters) {
  struct Case {
    const char* name;
    QString excerpt;
    QString hint;
  };
  const QString exact = QString(119, 'a') + "b";
  // 117 + 4 is 121 characters, one over the limit: 117 are kept and three dots make 120 again. A
  // cut in any other place would leave a d or lose a c.
  const QString longer = QString(117, 'c') + "dddd";
  // The padded row has 125 characters, so it stays whole only because trimming comes before
  // measuring. Blank text trims to nothing and gets the general hint.
  const Case cases[] = {
      {"120 characters", exact, "Hint: look for this idea in the source: \"" + exact + "\""},
      {"121 characters", longer, "Hint: look for this idea in the source: \"" + QString(117, 'c') + "...\""},
      {"trimmed first", "  \n" + exact + " \n", "Hint: look for this idea in the source: \"" + exact + "\""},
      {"blank", " \n\t ", "Hint: focus on the exact claim supported by the passage."},
  };
  for (const Case& c : cases) {
    quiz.setQuestions({questionWithExcerpt(c.excerpt)});
    const qsizetype before = status.events().size();
    QuizController::showHint(runtime());
    EXPECT_EQ(quiz.hintText(), c.hint) << c.name;
    expectReportedOnce(before, "Hint shown");
  }
}

// Hint and source toggle return in silence when the list is empty, while copy and jump explain
// themselves on the status line. An index past the end counts as no question for copy and hint,
// even though the list holds one.
TEST_F(QuizQuestionActionsTest, WithoutAQuestionOnlyCopyAndJumpSaySo) {
  QGuiApplication::clipboard()->setText("kept");
  quiz.setShowSource(false);
  QuizController::showHint(runtime());
  QuizController::toggleSource(runtime());
  EXPECT_EQ(quiz.hintText(), "");
  EXPECT_FALSE(quiz.showSource());
  EXPECT_TRUE(status.events().isEmpty()) << "hint and source report nothing";

  qsizetype before = status.events().size();
  QuizController::copyCurrentQuestion(runtime());
  expectReportedOnce(before, "No quiz question to copy");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  before = status.events().size();
  QuizController::jumpToSource(runtime());
  expectReportedOnce(before, "No quiz source to show");
  EXPECT_TRUE(shownPages.isEmpty());

  quiz.setQuestions({questionWithExcerpt("x")});
  quiz.setIndex(1);  // past the end
  before = status.events().size();
  QuizController::copyCurrentQuestion(runtime());
  expectReportedOnce(before, "No quiz question to copy");
  QuizController::showHint(runtime());
  EXPECT_EQ(quiz.hintText(), "");
}

TEST_F(QuizQuestionActionsTest, TheSourceToggleFlipsWhateverTheIndex) {
  quiz.setQuestions({questionWithExcerpt("x")});
  // Toggling needs a question in the list but not a valid index, unlike the hint, which does
  // nothing when the index is past the end.
  quiz.setIndex(-1);
  qsizetype before = status.events().size();
  QuizController::toggleSource(runtime());
  EXPECT_TRUE(quiz.showSource());
  expectReportedOnce(before, "Source shown");
  before = status.events().size();
  QuizController::toggleSource(runtime());
  EXPECT_FALSE(quiz.showSource());
  expectReportedOnce(before, "Source hidden");
}

TEST_F(QuizQuestionActionsTest, CopyingPutsTheQuestionsMarkdownOnTheClipboard) {
  QuizQuestionState question = questionWithExcerpt("First line\nsecond line");
  // Index 4 is one past the last of the four options, so the answer is written as Unavailable
  // instead of being read out of range.
  question.correctIndex = 4;
  quiz.setQuestions({quizTestQuestion("Earlier"), question});
  quiz.setIndex(1);
  quiz.setTitle("Fact Check · p.7");
  quiz.setRangeLabel("p.7");
  const qsizetype before = status.events().size();
  QuizController::copyCurrentQuestion(runtime());
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "## Fact Check · p.7\n\n*p.7*\n\n**Question:** What produces ATP?\n\n**Answers**\n\n1. Mitochondria\n"
            "2. Ribosomes\n3. Nucleus\n4. Golgi\n\n**Correct answer:** Unavailable\n\n**Explanation:** Cells make "
            "energy there.\n\n**Source (p.7):**\n\n> First line\n> second line");
  expectReportedOnce(before, "Copied quiz question");

  question.correctIndex = 1;
  EXPECT_TRUE(QuizController::questionMarkdown(question, "T", "p.1").contains("**Correct answer:** Ribosomes\n"));
}

TEST_F(QuizQuestionActionsTest, JumpingShowsTheCitedCodeLineOrElseThePage) {
  struct Case {
    const char* name;
    QuizQuestionState question;
    QList<int> pages;
    QList<int> lines;
  };
  const Case cases[] = {
      {"code recall citing Line 42",
       questionWithExcerpt("see Line 42 of main.py", QuizQuestionType::codeRecall),
       {},
       {42}},
      {"code recall citing lines 3-5", questionWithExcerpt("lines 3-5", QuizQuestionType::codeRecall), {7}, {}},
      {"code recall without a line", questionWithExcerpt("def main():", QuizQuestionType::codeRecall), {7}, {}},
      {"another type citing a line", questionWithExcerpt("Line 42"), {7}, {}},
  };
  for (const Case& c : cases) {
    shownPages.clear();
    scrolledLines.clear();
    quiz.setQuestions({c.question});
    // The starting state is the opposite of the expected one and is set anew for each row, so a
    // check cannot pass on what an earlier jump left behind.
    ui.setActiveModal(ActiveModal::quiz);
    ui.setShowAgentPanel(false);
    ui.setSidePanelTab(SidePanelTab::threads);
    const qsizetype before = status.events().size();
    QuizController::jumpToSource(runtime());
    EXPECT_EQ(ui.activeModal(), std::nullopt) << c.name;
    EXPECT_TRUE(ui.showAgentPanel()) << c.name;
    EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz) << c.name;
    EXPECT_EQ(shownPages, c.pages) << c.name;
    EXPECT_EQ(scrolledLines, c.lines) << c.name;
    expectReportedOnce(before, "Jumped to quiz source · continue from the Quiz panel");
  }

  ui.setActiveModal(ActiveModal::settings);
  QuizController::jumpToSource(runtime());
  EXPECT_EQ(ui.activeModal(), ActiveModal::settings) << "only the quiz modal is closed";
}

TEST(QuizCitedLineTest, TheFirstLineWordAtAWordStartFollowedBySpaceGivesTheNumber) {
  struct Case {
    const char* text;
    std::optional<int> line;
  };
  const Case cases[] = {
      {"Line 42", 42},
      {"see LINE\t7 and line 9", 7},
      {"line\n  003", 3},
      {"lines 3-5", std::nullopt},
      {"inline 4", std::nullopt},
      {"line4", std::nullopt},
      {"no reference", std::nullopt},
      {"line 99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(QuizController::citedLineNumber(QString::fromUtf8(c.text)), c.line) << c.text;
}
