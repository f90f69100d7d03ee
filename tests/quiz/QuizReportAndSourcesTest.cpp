// The knowledge report and the sources picker, offscreen over the test's stores.
#include "QuizViewsFixture.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "quiz/views/QuizPerformanceReportView.h"
#include "quiz/views/QuizSourcesPicker.h"
#include "quiz/views/QuizView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {
// Option 0 is the right one in quizTestQuestion, so a selectedIndex of 0 is a right answer, any
// other a wrong one, and none leaves the question open. pageIndex counts from 0, while the report
// shows pages from 1.
QuizQuestionState reportQuestion(const QString& id, const QString& prompt, int pageIndex, QuizQuestionType type,
                                 std::optional<int> selectedIndex = std::nullopt) {
  QuizQuestionState question = quizTestQuestion(prompt, selectedIndex);
  // quizTestQuestion uses the prompt as the id; replacing it lets two questions share a prompt and
  // still be told apart.
  question.id = id;
  question.pageIndex = pageIndex;
  question.questionType = type;
  return question;
}

// A press on the box itself, as the reader would.
void pressSourceBox(QCheckBox* box) {
  // A failed ASSERT in a helper returns from the helper only; the calling test runs on.
  ASSERT_TRUE(box);
  // Qt takes a press only on the box or its label, so the middle of a wide widget could miss. A
  // point near the left edge hits the box.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// The labels come out in the order of the enum, whatever order the boxes were switched on in.
QStringList checkedSources(const QuizSourcesPicker& picker) {
  QStringList on;
  for (const QuizContentSource source : allCases<QuizContentSource>()) {
    if (picker.sourceToggle(source)->isChecked()) on << picker.sourceToggle(source)->text();
  }
  return on;
}
}  // namespace

TEST_F(QuizViewsTest, AReportWithoutDataShowsDashesBothHeadingsAndNoGaps) {
  const QuizPerformanceReportView& report = show(new QuizPerformanceReportView(environment()));
  // Without attempts the two ratios have nothing to divide by and show a dash, while gaps are a
  // plain count and show 0.
  EXPECT_EQ(report.cardValue("ATTEMPT ACCURACY"), "—");
  EXPECT_EQ(report.cardValue("CURRENT MASTERY"), "—");
  EXPECT_EQ(report.cardValue("GAPS"), "0");
  QStringList headings;
  for (const QLabel* heading : report.findChildren<QLabel*>("sectionHeading")) headings << heading->text();
  EXPECT_EQ(headings, (QStringList{"PERFORMANCE BY QUESTION TYPE", "KNOWLEDGE GAPS"}));
  EXPECT_TRUE(report.typeLines().isEmpty());
  ASSERT_TRUE(report.noGapsLabel());
  EXPECT_EQ(textOf(report.noGapsLabel(), "noGapsText"), "No unresolved gaps in the questions assessed so far.");
  EXPECT_EQ(textOf(&report, "reportTitle"), "Knowledge & Performance");
  EXPECT_EQ(report.quizTitleLabel()->text(), "Quiz");
}

TEST_F(QuizViewsTest, ABankGapLeavesTheModalForItsPageWithTheQuizPanelOpen) {
  openDocument(QStringList(8, QStringLiteral("Text.")));
  quiz.continuousPageStart = 1;
  quiz.continuousPageEnd = 8;
  quiz.setTitle("Fact Check · p.1-8");
  // Option 0 is right and 2 is wrong, so the newest attempt failed and the question is a gap
  // despite the earlier success.
  recordAttempts(reportQuestion("m", "Which organelle?", 4, QuizQuestionType::multipleChoice), {0, 2});
  const QuizQuestionState fact = reportQuestion("f", "Which year?", 1, QuizQuestionType::fact);
  recordAttempts(fact, {0, 0, 0});
  ui.setActiveModal(ActiveModal::quiz);
  quiz.setShowPerformanceReport(true);
  const QuizPerformanceReportView& report = show(new QuizPerformanceReportView(environment()));
  EXPECT_EQ(report.quizTitleLabel()->text(), "Fact Check · p.1-8");
  // Accuracy counts attempts, 1 + 3 right of 2 + 3, or 80%. Mastery counts questions, and only the
  // fact question ends on a right answer, so 1 of 2.
  EXPECT_EQ(report.cardValue("ATTEMPT ACCURACY"), "80%");
  EXPECT_EQ(report.cardValue("CURRENT MASTERY"), "1/2");
  EXPECT_EQ(report.cardValue("GAPS"), "1");
  EXPECT_EQ(report.typeLines(), (QStringList{"Fact 3/3", "MCQ 1/2"}));
  const QList<ToneLabel*> figures = report.findChildren<ToneLabel*>("typeFigures");
  ASSERT_EQ(figures.size(), 2);
  EXPECT_EQ(figures[0]->currentColor(), Palette::systemGreen().current()) << "every attempt right";
  EXPECT_EQ(figures[1]->currentColor(), Palette::accent());

  ASSERT_EQ(report.gapRows().size(), 1);
  PlainContentButton* gap = report.gapRows().first();
  // Page index 4 is shown as page 5, and the viewer is sent to the same number.
  EXPECT_EQ(textOf(gap, "gapLine"), "Review p.5 · MCQ");
  // One click has to do it all: hide the report, close the modal that would cover the page, move
  // the viewer, open the quiz panel and refresh the viewport once.
  click(gap);
  EXPECT_FALSE(quiz.showPerformanceReport());
  EXPECT_FALSE(ui.activeModal());
  EXPECT_EQ(shownPages, QList<int>{5});
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz);
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(viewportRefreshes, 1);
}

TEST_F(QuizViewsTest, ASessionGapSelectsTheLatestQuestionOfItsPromptAndJumpsToItsSource) {
  // No document: the session in memory is the report's.
  quiz.setQuestions({reportQuestion("early", "Why  blue?", 2, QuizQuestionType::fact, 1),
                     reportQuestion("other", "Other?", 3, QuizQuestionType::cloze, 0),
                     reportQuestion("late", "why blue?", 6, QuizQuestionType::fact, 2)});
  // The current question is neither of the two candidates, so the move to index 2 can only come
  // from the click.
  quiz.setIndex(1);
  // Weak keys are stored in the normalized form, lower case with single spaces, not as the prompt
  // was written.
  quiz.continuousWeakKeys = {"why blue?"};
  quiz.setShowPerformanceReport(true);
  const QuizPerformanceReportView& report = show(new QuizPerformanceReportView(environment()));
  // One of three answers is right, 33%. Mastery goes by prompt: "other" is mastered and "why
  // blue?" is not, so 1 of 2.
  EXPECT_EQ(report.cardValue("ATTEMPT ACCURACY"), "33%");
  EXPECT_EQ(report.cardValue("CURRENT MASTERY"), "1/2");
  ASSERT_EQ(report.gapRows().size(), 1);
  EXPECT_EQ(textOf(report.gapRows().first(), "gapLine"), "Review p.7 · Fact");
  click(report.gapRows().first());
  EXPECT_FALSE(quiz.showPerformanceReport());
  EXPECT_EQ(quiz.index(), 2) << "the later of the two questions with that prompt";
  EXPECT_EQ(shownPages, QList<int>{7});
  EXPECT_EQ(viewportRefreshes, 1);

  // A gap whose question has left the session jumps from the current question.
  quiz.setShowPerformanceReport(true);
  QuizPerformanceReportView& again = show(new QuizPerformanceReportView(environment()));
  // Makes "other" current, with page index 3. The viewer must then go to page 4, not to page 1,
  // where the lost question came from.
  quiz.setIndex(1);
  again.openSessionGap(reportQuestion("gone", "Gone?", 0, QuizQuestionType::fact));
  EXPECT_EQ(quiz.index(), 1);
  EXPECT_EQ(shownPages.last(), 4);
}

TEST_F(QuizViewsTest, DoneOnlyHidesTheReport) {
  quiz.setQuestions(
      {reportQuestion("a", "A?", 2, QuizQuestionType::fact, 1), reportQuestion("b", "B?", 3, QuizQuestionType::fact)});
  quiz.setIndex(1);
  // Set before the view is built, so the view opens on the report.
  quiz.setShowPerformanceReport(true);
  ui.setActiveModal(ActiveModal::quiz);
  // A copy taken beforehand, to show that closing the report changes no question or answer.
  const QList<QuizQuestionState> questions = quiz.questions();
  QuizView& view = show(new QuizView(environment()));
  ASSERT_EQ(view.content(), QuizView::Content::report);
  click(view.report()->doneButton());
  EXPECT_FALSE(quiz.showPerformanceReport());
  EXPECT_EQ(view.content(), QuizView::Content::question);
  EXPECT_EQ(quiz.questions(), questions);
  EXPECT_EQ(quiz.index(), 1);
  EXPECT_EQ(ui.activeModal(), ActiveModal::quiz);
  // Unlike a click on a gap, Done opens no panel, moves no page and refreshes nothing.
  EXPECT_FALSE(ui.showAgentPanel());
  EXPECT_TRUE(shownPages.isEmpty());
  EXPECT_EQ(viewportRefreshes, 0);
}

TEST_F(QuizViewsTest, ThePickerOpensWithWhatTheQuizUses) {
  startQuiz({quizTestQuestion("Q?")});
  QuizView& view = show(new QuizView(environment()));
  QuizSourcesPicker* picker = view.sourcesPicker();
  click(view.sourcesButton());
  ASSERT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->panel()->width(), 390);
  EXPECT_EQ(checkedSources(*picker), QStringList{"Selected pages"}) << "a fresh store";
  EXPECT_EQ(picker->rangeField()->text(), "1");
  EXPECT_EQ(picker->rangeField()->placeholderText(), "currentpage or 12-18");
  EXPECT_TRUE(picker->generatorButton("auto")->isChecked());
  EXPECT_TRUE(picker->includedLines().isEmpty());
  click(view.sourcesButton());
  EXPECT_FALSE(picker->isVisible()) << "a second press closes it";

  // A label is split at the plus signs, ignoring case and outer spaces, and names it doesn't know
  // are dropped. "artifact" is not "artifacts", so nothing is left of it and the pages become the
  // default.
  const struct {
    const char* label;
    QStringList shown;
  } labels[] = {
      {"live + pages", {"Selected pages", "Current Live"}},
      {" Workspace+ bogus +ARTIFACTS ", {"Artifacts", "Workspace documents"}},
      {"artifact", {"Selected pages"}},
  };
  quiz.continuousPageStart = 12;
  quiz.continuousPageEnd = 18;
  quiz.continuousGenerationProvider = "llm";
  // Seven items against the six lines expected below: the list stops after the sixth.
  quiz.setSourceItems({"a", "b", "c", "d", "e", "f", "g"});
  for (const auto& test : labels) {
    SCOPED_TRACE(test.label);
    // The label changes while the picker is closed, so the boxes are right only if each opening
    // reads the quiz afresh.
    quiz.setSourceLabel(QString::fromUtf8(test.label));
    click(view.sourcesButton());
    EXPECT_EQ(checkedSources(*picker), test.shown);
    EXPECT_EQ(picker->rangeField()->text(), "12-18");
    EXPECT_TRUE(picker->generatorButton("llm")->isChecked());
    EXPECT_EQ(picker->includedLines(), (QStringList{"• a", "• b", "• c", "• d", "• e", "• f"}));
    // The sources button toggles, so without this the next round's click would close the picker
    // instead of opening it.
    picker->cancel();
  }
}

TEST_F(QuizViewsTest, ApplyRunsTheQuizCommandOfTheDraftAndCancelLeavesTheQuiz) {
  // Twenty pages, so that the range 12-18 applied below lies within the document.
  openDocument(QStringList(20, QStringLiteral("Ribosomes assemble proteins from amino acids in every living cell.")));
  // The page in view differs from the quiz's own page 1, so the p.3 at the end can come only from
  // the viewer.
  viewerPage = 3;
  startQuiz({quizTestQuestion("Running?")});
  quiz.setTitle("Running quiz");
  QuizView& view = show(new QuizView(environment()));
  QuizSourcesPicker* picker = view.sourcesPicker();

  // Cancel after edits: nothing reaches the quiz, and the next opening shows the quiz again.
  click(view.sourcesButton());
  // These edits touch only the picker's draft until Apply is pressed.
  pressSourceBox(picker->sourceToggle(QuizContentSource::live));
  QTest::keyClicks(picker->rangeField(), "-9");
  click(picker->cancelButton());
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(quiz.title(), "Running quiz");
  EXPECT_EQ(quiz.questions().first().prompt, "Running?");
  click(view.sourcesButton());
  EXPECT_EQ(checkedSources(*picker), QStringList{"Selected pages"});
  EXPECT_EQ(picker->rangeField()->text(), "1");

  // Every source off: nothing to apply.
  pressSourceBox(picker->sourceToggle(QuizContentSource::pages));
  // Pages was the only source on, so switching it off leaves none and locks Apply.
  EXPECT_FALSE(picker->applyButton()->isEnabled());
  pressSourceBox(picker->sourceToggle(QuizContentSource::workspace));
  pressSourceBox(picker->sourceToggle(QuizContentSource::pages));
  EXPECT_TRUE(picker->applyButton()->isEnabled());
  EXPECT_EQ(picker->draft().commandText(), "--pages 1 --source pages,workspace --generator auto")
      << "the sources in their own order, whatever order they were switched on in";

  picker->sourceToggle(QuizContentSource::workspace)->setChecked(false);
  picker->sourceToggle(QuizContentSource::live)->setChecked(true);
  // Typed keys are added to what the field holds, so the old "1" has to go first.
  picker->rangeField()->clear();
  QTest::keyClicks(picker->rangeField(), "12-18");
  click(picker->generatorButton("llm"));
  click(picker->applyButton());
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(quiz.rangeLabel(), "p.12-18");
  // The quiz's label has an order of its own: live stands first here, while the command text puts
  // pages first.
  EXPECT_EQ(quiz.sourceLabel(), "live + pages");
  EXPECT_EQ(quiz.continuousGenerationProvider, "llm");
  EXPECT_NE(quiz.title(), "Running quiz");

  // A blank range is the page in view.
  click(view.sourcesButton());
  picker->rangeField()->clear();
  QTest::keyClicks(picker->rangeField(), "   ");
  // Spaces alone count as blank. The sources and the generator are those applied before, since the
  // picker took them from the quiz when it reopened.
  EXPECT_EQ(picker->draft().commandText(), "--pages currentpage --source pages,live --generator llm");
  click(picker->applyButton());
  EXPECT_EQ(quiz.rangeLabel(), "p.3");
}
