// The quiz modal and its question card, offscreen over the test's stores.
#include "QuizViewsFixture.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/views/CodeRecallPromptView.h"
#include "documents/views/CodeSyntaxText.h"
#include "quiz/views/QuizControlsColumn.h"
#include "quiz/views/QuizQuestionCard.h"
#include "quiz/views/QuizQuestionColumn.h"
#include "quiz/views/QuizSourcesPicker.h"
#include "quiz/views/QuizView.h"
#include "support/ManualAnimationDriver.h"

#include <QFontInfo>
#include <QImage>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Control = QuizControlsColumn::Control;

// Takes one view through its four contents in turn, changing only the stores. Flags set earlier
// stay set, which is how the order of precedence is proved.
TEST_F(QuizViewsTest, TheModalShowsTheFlashcardsTheReportNoQuizOrTheQuestion) {
  flashcards.setDueCount(2);
  flashcards.setTotalCount(5);
  QuizView& view = show(new QuizView(environment()));
  EXPECT_EQ(view.content(), QuizView::Content::empty);
  ASSERT_TRUE(view.emptyState() && view.emptyState()->isVisibleTo(&view));
  EXPECT_EQ(textOf(view.emptyState(), "emptyTitle"), "No active quiz");
  EXPECT_EQ(textOf(view.emptyState(), "emptyDescription"), "Create or resume a quiz from the Quiz panel.");
  EXPECT_TRUE(view.header()) << "the empty state keeps the header";
  EXPECT_FALSE(view.controlsColumn());

  startQuiz(numberedQuestions(2));
  quiz.setTitle("Fact Check · p.3");
  quiz.setRangeLabel("p.3");
  quiz.setSourceLabel("pages");
  quiz.setSourceItems({"Pages 3", "Artifact: Flow"});
  QCoreApplication::processEvents();
  EXPECT_EQ(view.content(), QuizView::Content::question);
  // Column and card exist only while a question is shown, so both are asserted before they are
  // used.
  ASSERT_TRUE(view.questionColumn() && view.questionColumn()->card());
  EXPECT_EQ(view.questionColumn()->card()->questionId(), "q1");
  ASSERT_TRUE(view.controlsColumn());
  EXPECT_EQ(view.controlsColumn()->width(), 205);
  EXPECT_EQ(view.titleLabel()->text(), "Fact Check · p.3");
  // Range and source label are joined with a middle dot. The source items are joined the same way
  // in the line, but stand one to a row in the tooltip.
  EXPECT_EQ(view.subtitleLabel()->text(), "p.3 · pages");
  EXPECT_EQ(view.sourceItemsLabel()->text(), "Pages 3 · Artifact: Flow");
  EXPECT_EQ(view.sourceItemsLabel()->toolTip(), "Pages 3\nArtifact: Flow");
  EXPECT_EQ(view.collapseButton()->toolTip(), "Return to the quiz panel (Esc)");
  EXPECT_LE(view.cardRect().width(), QuizView::maximumWidth);
  // A window larger than both limits makes the card take exactly its maximum size; at the first
  // size only the upper bound on the width is known.
  view.resize(1400, 1000);
  EXPECT_EQ(view.cardRect().size(), QSize(QuizView::maximumWidth, QuizView::maximumHeight));

  // The button sets the store's flag and the view follows at once, without events being run in
  // between.
  click(view.performanceButton());
  EXPECT_TRUE(quiz.showPerformanceReport());
  EXPECT_EQ(view.content(), QuizView::Content::report);
  EXPECT_TRUE(view.report());
  EXPECT_FALSE(view.header()) << "the report stands alone";

  // The report flag is still on and the questions are still loaded, so this switch shows that
  // study mode is looked at first.
  ui.setQuizStudyMode(QuizStudyMode::flashcards);
  EXPECT_EQ(view.content(), QuizView::Content::flashcards) << "flashcard mode comes before the report";
  ASSERT_TRUE(view.flashcardPanel());
  EXPECT_EQ(view.flashcardPanel()->objectName(), "flashcardPanelStandIn");
  EXPECT_EQ(view.titleLabel()->text(), "Flashcard Quiz");
  EXPECT_EQ(view.subtitleLabel()->text(), "2 due · 5 cards");
  // Changing the store alone must update the subtitle of the view already on screen.
  flashcards.setDueCount(1);
  EXPECT_EQ(view.subtitleLabel()->text(), "1 due · 5 cards");
  // In flashcard mode the parts that belong to a running quiz are absent, while the way back to
  // the panel remains.
  EXPECT_FALSE(view.timerLabel() || view.sourcesButton() || view.performanceButton() || view.sourceItemsLabel());
  EXPECT_TRUE(view.collapseButton());
}

TEST_F(QuizViewsTest, TheTimerCountsFromTheSessionStartWithoutCappingTheMinutes) {
  startQuiz(numberedQuestions(1));
  QuizView& view = show(new QuizView(environment()));
  EXPECT_EQ(view.timerLabel()->text(), "00:00");
  clock.advance(5s);
  EXPECT_EQ(view.timerLabel()->text(), "00:00") << "a quiz without a start does not advance";
  // Setting the id stamps the start at the present clock time, so the five seconds already passed
  // do not count.
  quiz.setSessionId(QStringLiteral("session-1"));
  // 75 minutes and 3 seconds read "75:03": minutes run past 59 and are not carried into hours.
  clock.advance(75min + 3s);
  EXPECT_EQ(view.timerLabel()->text(), "75:03");
  // The second time is 30 seconds before the first, as after a clock set back, and the result is
  // held at zero.
  EXPECT_EQ(QuizView::elapsedText(clock.wallNow(), clock.wallNow().addSecs(-30)), "00:00") << "never negative";
}

TEST_F(QuizViewsTest, TheControlsFollowTheQuestionAndTheQuiz) {
  openDocument(QStringList(6, QStringLiteral("Text.")));
  startQuiz(numberedQuestions(3));
  QuizView& view = show(new QuizView(environment()));
  // This pointer is used to the end of the test, so the column must live through answers, moves
  // and a retry and update its buttons in place.
  QuizControlsColumn* controls = view.controlsColumn();
  ASSERT_TRUE(controls);
  const auto button = [controls](Control control) { return controls->button(control); };

  EXPECT_EQ(button(Control::next)->text(), "Skip question");
  EXPECT_EQ(button(Control::next)->icon(), "forward.end");
  EXPECT_TRUE(button(Control::next)->isPrimary());
  EXPECT_FALSE(button(Control::previous)->isEnabled());
  EXPECT_EQ(button(Control::previous)->rowOpacity(), 0.4);
  click(button(Control::previous));
  EXPECT_EQ(quiz.index(), 0) << "a disabled row does nothing";
  EXPECT_FALSE(button(Control::jump)->isEnabled()) << "nothing to jump to before an answer";
  EXPECT_EQ(controls->footerText(), "Choose with 1–4");
  EXPECT_EQ(button(Control::readAloud)->hint(), "Click");
  // A new store has continuous practice on, so it has been switched off for this quiz before the
  // check.
  EXPECT_EQ(button(Control::continuous)->text(), "Continuous: Off");

  // One answer changes several controls together: next stops being a skip, the jump opens, the
  // source is shown and the footer changes.
  click(view.questionColumn()->card()->optionRows().at(1));
  EXPECT_EQ(button(Control::next)->text(), "Next question");
  EXPECT_EQ(button(Control::next)->icon(), "arrow.right");
  EXPECT_TRUE(button(Control::jump)->isEnabled());
  EXPECT_EQ(button(Control::source)->text(), "Hide source") << "an answer shows the source";
  EXPECT_EQ(controls->footerText(), "Press Enter to continue");
  click(button(Control::jump));
  // One click on the jump shows page 2 once and refreshes the viewport once.
  EXPECT_EQ(shownPages, QList<int>{2});
  EXPECT_EQ(viewportRefreshes, 1);

  click(button(Control::next));
  EXPECT_EQ(quiz.index(), 1);
  EXPECT_TRUE(button(Control::previous)->isEnabled());
  click(button(Control::hint));
  EXPECT_FALSE(quiz.hintText().isEmpty());
  click(button(Control::continuous));
  EXPECT_TRUE(quiz.continuousPracticeEnabled());
  EXPECT_EQ(button(Control::continuous)->text(), "Continuous: On");
  EXPECT_EQ(button(Control::continuous)->icon(), "infinity.circle.fill");

  // More practice being made for the last question holds the quiz there.
  quiz.setContinuousGenerating(true);
  EXPECT_EQ(button(Control::next)->text(), "Skip question") << "not the last question";
  // Index 2 is the last of three questions. Only there does generation block the next button; at
  // index 1 there was still a question to go to.
  quiz.setIndex(2);
  EXPECT_EQ(button(Control::next)->text(), "Generating…");
  EXPECT_FALSE(button(Control::next)->isEnabled());
  quiz.setContinuousGenerating(false);

  // Loading disables the button and shows its spinner, while playback enables it again, because
  // the same button then stops the voice.
  quiz.setQuestionAudioLoading(true);
  EXPECT_EQ(button(Control::readAloud)->text(), "Loading voice…");
  EXPECT_EQ(button(Control::readAloud)->icon(), "progress");
  EXPECT_TRUE(button(Control::readAloud)->spinner()->isVisibleTo(controls));
  EXPECT_FALSE(button(Control::readAloud)->isEnabled());
  quiz.setQuestionAudioLoading(false);
  quiz.setLiveAudioPlaying(true);
  EXPECT_EQ(button(Control::readAloud)->text(), "Stop");
  EXPECT_FALSE(button(Control::readAloud)->spinner()->isVisibleTo(controls));
  EXPECT_TRUE(button(Control::readAloud)->isEnabled());

  // The quiz stands at index 2 and its first question was answered earlier, so both the index and
  // the answer have to be cleared.
  click(button(Control::retry));
  EXPECT_EQ(quiz.index(), 0);
  EXPECT_FALSE(quiz.questions().first().isAnswered());
}

TEST_F(QuizViewsTest, CollapseReturnsToTheQuizPanelAndExitLeavesItEmpty) {
  startQuiz(numberedQuestions(2));
  QuizView& view = show(new QuizView(environment()));
  ui.expandQuizToModal();
  // Checks that the modal is open and the panel hidden; without this the panel could have been
  // visible all along and the later checks would prove nothing.
  ASSERT_EQ(ui.activeModal(), ActiveModal::quiz);
  ASSERT_FALSE(ui.showAgentPanel());
  click(view.collapseButton());
  EXPECT_FALSE(ui.activeModal());
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz);
  EXPECT_EQ(quiz.questions().size(), 2) << "the quiz goes on in the panel";

  // Another tab is chosen first, so ending on the quiz tab must be the work of the exit and not
  // left over from the collapse.
  ui.setSidePanelTab(SidePanelTab::progress);
  ui.expandQuizToModal();
  click(view.controlsColumn()->button(Control::exit));
  EXPECT_FALSE(ui.activeModal());
  // The exit also clears the wish to restore the panel, even though it opens the panel itself.
  EXPECT_FALSE(ui.restoreQuizPanelAfterModal());
  EXPECT_TRUE(quiz.questions().isEmpty());
  EXPECT_EQ(status.current(), "Exited quiz");
  ASSERT_TRUE(status.latestEvent());
  EXPECT_EQ(status.latestEvent()->message, "Exited quiz");
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz);
}

TEST_F(QuizViewsTest, TheCardNumbersTheQuestionAndItsOptions) {
  // Two options are added to the usual four, because only the first four have number keys; the
  // fifth and sixth rows get a dash as their badge.
  QList<QuizQuestionState> questions = numberedQuestions(3);
  questions[1].questionType = QuizQuestionType::supportedStatement;
  questions[1].options << "E"
                       << "F";
  startQuiz(questions);
  quiz.setIndex(1);
  const QuizQuestionCard& card = show(new QuizQuestionCard(environment(), "q2"));
  EXPECT_EQ(card.counterLabel()->text(), "QUESTION 2 OF 3");
  EXPECT_EQ(card.typeBadge()->text(), "SUPPORTED STATEMENT");
  QStringList badges;
  for (const QuizOptionRow* row : card.optionRows()) badges << row->badgeText();
  EXPECT_EQ(badges, (QStringList{"1", "2", "3", "4", "–", "–"}));
  // Continuous practice drops the total from the counter text, but the bar keeps the number of
  // questions loaded as its maximum.
  quiz.setContinuousPracticeEnabled(true);
  EXPECT_EQ(card.counterLabel()->text(), "QUESTION 2 · CONTINUOUS");
  EXPECT_EQ(card.progressBar()->maximum(), 3);
  // The bar counts answers, not position: the second question is showing, yet nothing has been
  // answered.
  EXPECT_EQ(card.progressBar()->value(), 0);

  startQuiz(numberedQuestions(1));
  const QuizQuestionCard& single = show(new QuizQuestionCard(environment(), "q1"));
  EXPECT_EQ(single.progressBar()->maximum(), 1);
  EXPECT_EQ(textOf(&single, "prompt"), "Question 1?");
}

TEST_F(QuizViewsTest, AnAnswerTintsTheRightAndTheChosenRowAndShowsTheVerdict) {
  openDocument(QStringList(6, QStringLiteral("Text.")));
  using Tint = QuizOptionRow::Tint;
  const auto tints = [](const QuizQuestionCard& card) {
    QList<Tint> shown;
    for (const QuizOptionRow* row : card.optionRows()) shown << row->tint();
    return shown;
  };
  // The right answer is at position 0. Choosing 2 tints row 0 green and row 2 red; choosing 0
  // tints only that row.
  const struct {
    const char* name;
    int choice;
    QList<Tint> tints;
    const char* verdict;
    const DynamicColor& tone;
  } cases[] = {
      {"wrong", 2, {Tint::green, Tint::clear, Tint::red, Tint::clear}, "Incorrect.", Palette::systemRed()},
      {"right", 0, {Tint::green, Tint::clear, Tint::clear, Tint::clear}, "Correct.", Palette::systemGreen()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The quiz starts afresh on each pass, since an answered question would refuse the second
    // choice.
    startQuiz(numberedQuestions(2));
    const QuizQuestionCard& card = show(new QuizQuestionCard(environment(), "q1"));
    // Before an answer no row may be tinted, or the card would give the solution away.
    EXPECT_EQ(tints(card), QList<Tint>(4, Tint::clear));
    EXPECT_FALSE(card.feedbackBlock());
    click(card.optionRows().at(test.choice));
    EXPECT_EQ(tints(card), test.tints);
    for (const QuizOptionRow* row : card.optionRows()) {
      // The check mark follows the right answer, not the choice, so it is on row 0 in both cases.
      EXPECT_EQ(row->showsCheckmark(), row->position() == 0);
      EXPECT_FALSE(row->isEnabled()) << "an answered question takes no other answer";
    }
    ASSERT_TRUE(card.feedbackBlock());
    const auto* verdict = card.feedbackBlock()->findChild<ToneLabel*>("feedback");
    EXPECT_EQ(verdict->text(), test.verdict);
    EXPECT_EQ(verdict->currentColor(), test.tone.current());
    EXPECT_EQ(textOf(card.feedbackBlock(), "explanation"), "Because 1.");
    EXPECT_EQ(card.progressBar()->value(), 1);
    click(card.feedbackBlock()->findChild<QAbstractButton*>("jumpToSourceButton"));
    // Taking the page off the list makes the next pass depend on its own jump and not on this one.
    EXPECT_EQ(shownPages.takeLast(), 2);
  }
}

TEST_F(QuizViewsTest, TheHintAndTheSourceComeAndGoWithTheStore) {
  startQuiz(numberedQuestions(1));
  const QuizQuestionCard& card = show(new QuizQuestionCard(environment(), "q1"));
  // Both blocks are absent, not merely hidden, until the store has something for them, so callers
  // must test the pointers.
  EXPECT_FALSE(card.hintLine() || card.sourceBlock());
  quiz.setHintText("Hint: look for this idea.");
  ASSERT_TRUE(card.hintLine());
  EXPECT_EQ(textOf(card.hintLine(), "hint"), "Hint: look for this idea.");
  quiz.setShowSource(true);
  ASSERT_TRUE(card.sourceBlock());
  EXPECT_EQ(textOf(card.sourceBlock(), "sourceHeading"), "SOURCE · p.2");
  EXPECT_EQ(textOf(card.sourceBlock(), "sourceExcerpt"), "Excerpt 1.");
  EXPECT_TRUE(card.sourceBlock()->findChild<QLabel*>("sourceExcerpt")->textInteractionFlags() &
              Qt::TextSelectableByMouse);
  quiz.setHintText(QString());
  quiz.setShowSource(false);
  // The blocks appeared as soon as the store changed; their removal is checked only after queued
  // events have run.
  QCoreApplication::processEvents();
  EXPECT_FALSE(card.hintLine() || card.sourceBlock());
}

TEST_F(QuizViewsTest, ACodeRecallQuestionShowsItsCodeInCodeFaces) {
  // The prompt is the fixed question text followed directly by the code, and the card shows it in
  // its own code prompt view.
  QuizQuestionState question = quizTestQuestion(CodeRecallPromptView::questionText() + "def f():\n    ____\n");
  question.id = "code";
  question.questionType = QuizQuestionType::codeRecall;
  question.options = {"return 1", "return 2", "pass", "yield 1"};
  startQuiz({question});
  const QuizQuestionCard& card = show(new QuizQuestionCard(environment(), "code"));
  EXPECT_TRUE(qobject_cast<CodeRecallPromptView*>(card.promptView()));
  EXPECT_EQ(card.typeBadge()->text(), "CODE RECALL");
  for (const QuizOptionRow* row : card.optionRows()) {
    // Options of a code recall question are code as well, so each row must hold a code text whose
    // source is the option unchanged.
    const auto* code = qobject_cast<CodeSyntaxText*>(row->optionText());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->source(), question.options.at(row->position()));
    EXPECT_EQ(code->font().pixelSize(), 14) << "13.5 as the font tokens round it";
  }
}

// The new question's card at the place of the counter, part of the way through the change: with
// motion both cards are away to the sides; with reduced motion both fade where they stand.
TEST_F(QuizViewsTest, ANewQuestionSlidesInUnlessMotionIsReduced) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "motion");
    // Set before the column is built and the question changed, so the whole pass runs under one
    // motion setting.
    env.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), reduced ? QStringLiteral("1") : QStringLiteral("0"));
    ManualAnimationDriver animations;
    startQuiz(numberedQuestions(2));
    QuizQuestionColumn& column = show(new QuizQuestionColumn(environment()), QSize(600, 500));
    // Counts lit pixels in a 40 by 12 patch where the counter text starts. Only child widgets are
    // drawn, over black, so the count comes from the cards; a grey level of 8 or less is taken as
    // unlit.
    const auto counterInk = [&column] {
      QImage image(column.size(), QImage::Format_ARGB32);
      image.fill(Qt::black);
      column.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      int lit = 0;
      for (int y = QuizQuestionCard::padding; y < QuizQuestionCard::padding + 12; ++y) {
        for (int x = QuizQuestionCard::padding; x < QuizQuestionCard::padding + 40; ++x)
          lit += qGray(image.pixel(x, y)) > 8;
      }
      return lit;
    };
    // Proves the patch sees the text at rest; without it a count of zero during the slide could
    // mean the wrong place was measured.
    ASSERT_GT(counterInk(), 0);
    controller.nextQuestion(runtime());
    ASSERT_EQ(column.card()->questionId(), "q2");
    // The manual driver moves time only here: a step of zero, then 60, which leaves the change
    // unfinished.
    animations.advance(0);
    animations.advance(60);
    if (reduced) {
      EXPECT_GT(counterInk(), 0);
    } else {
      EXPECT_EQ(counterInk(), 0);
    }
    animations.advance(2000);
    // Qt holds back deferred deletes until control returns to an event loop, which this test never
    // enters, so they are delivered by hand. Otherwise the old card could still be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_GT(counterInk(), 0) << "at rest where it belongs";
    EXPECT_EQ(column.findChildren<QuizQuestionCard*>().size(), 1) << "the old card is gone";
    // Lets go of the shown column while this pass's animation driver still exists; the driver is
    // destroyed when the loop body ends.
    shown.reset();
  }
}
