#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/RootViewSlots.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "assistant/views/panel/AgentPanelView.h"
#include "assistant/views/panel/QuizKeyBadge.h"
#include "assistant/views/panel/QuizPanelCard.h"
#include "assistant/views/panel/QuizPanelSection.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/views/CodeRecallPromptView.h"
#include "documents/views/CodeSyntaxText.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "support/ManualClockFixture.h"
#include "support/TextPagesDriver.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quiz_panel {

QuizQuestionState question(const QString& id, QuizQuestionType type = QuizQuestionType::multipleChoice) {
  QuizQuestionState made;
  made.id = id;
  made.prompt = "Which phase comes first?";
  made.options = {"Prophase", "Anaphase", "Telophase", "Metaphase"};
  made.correctIndex = 0;
  made.explanation = "Prophase opens mitosis.";
  made.sourceExcerpt = "Mitosis begins with prophase.";
  made.questionType = type;
  return made;
}

PersistedQuizSession session(const QString& id, const QString& docId, int start, int end, int answered, int total,
                             bool done, std::optional<double> score) {
  PersistedQuizSession made;
  made.id = id;
  made.docId = docId;
  made.docTitle = "Biology";
  made.quizTitle = "Quiz " + id;
  made.pageStart = start;
  made.pageEnd = end;
  made.answerCount = answered;
  made.questions.resize(total);
  if (done) made.completedAt = QDateTime::currentDateTimeUtc();
  made.scorePercent = score;
  return made;
}

// The quiz section of the study panel over a real application state, its stores set by hand.
class QuizPanelTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    StudyPanelEnvironment environment = StudyPanelEnvironment::forState(*state, quizViewEnvironment(*state));
    environment.showPage = [this](int pageIndex) { shownPages << pageIndex; };
    section = std::make_unique<QuizPanelSection>(environment);
    section->resize(316, 900);
    section->show();
  }
  void TearDown() override {
    section.reset();
    state.reset();
    ManualClockTest::TearDown();
  }
  // The section is drawn again on the turn after a change.
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void load(QList<QuizQuestionState> questions, int index = 0) {
    state->quiz->setTitle("Mitosis");
    state->quiz->setRangeLabel("p.3-7");
    state->quiz->setSourceLabel("pages");
    state->quiz->setQuestions(questions);
    state->quiz->setIndex(index);
    settle();
  }
  QuizPanelCard& card() const { return *section->questionCard(); }
  QString badgeTextOf(PlainContentButton* button) const { return button->findChild<QuizKeyBadge*>()->text(); }
  void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }

  std::unique_ptr<AppState> state;
  std::unique_ptr<QuizPanelSection> section;
  QList<int> shownPages;
};

TEST_F(QuizPanelTest, TheRecentListShowsTheOpenDocumentsEightNewestSessions) {
  state->documents->setDriver(std::make_shared<TextPagesDriver>(QStringList{"one", "two"}, "Biology"));
  const QString mine = state->documents->currentDocumentId();
  state->quiz->setHistoryRows({session("other", "another-document", 1, 1, 0, 4, false, std::nullopt)});
  settle();
  EXPECT_TRUE(section->startCard());
  EXPECT_FALSE(section->recentDivider()) << "no session of the open document: no divider, RECENT or Clear Stored";
  EXPECT_FALSE(section->clearStoredButton());

  QList<PersistedQuizSession> rows;
  rows << session("s0", mine, 12, 12, 4, 10, false, 80.0) << session("s1", mine, 3, 7, 10, 10, true, 66.5)
       << session("s2", mine, 3, 3, 2, 2, true, std::nullopt) << session("x", "another-document", 1, 2, 1, 1, true, 10);
  for (int i = 3; i < 10; ++i) rows << session(QStringLiteral("s%1").arg(i), mine, 1, 2, 1, 5, false, std::nullopt);
  state->quiz->setHistoryRows(rows);
  settle();
  ASSERT_TRUE(section->recentDivider());
  ASSERT_TRUE(section->clearStoredButton());
  ASSERT_EQ(section->recentRows().size(), 8);
  QStringList titles;
  for (PlainContentButton* row : section->recentRows()) titles << row->text();
  EXPECT_EQ(titles,
            (QStringList{"Quiz s0", "Quiz s1", "Quiz s2", "Quiz s3", "Quiz s4", "Quiz s5", "Quiz s6", "Quiz s7"}))
      << "newest first, the other document's never";

  const auto details = [this](int row) {
    QStringList texts;
    for (ToneLabel* label : section->recentRows()[row]->findChildren<ToneLabel*>("recentDetail"))
      texts << label->text();
    return texts;
  };
  EXPECT_EQ(details(0), (QStringList{"·", "p.12", "·", "4/10", "·", "in progress"})) << "unfinished: no score";
  EXPECT_EQ(details(1), (QStringList{"·", "p.3-7", "·", "10/10", "·", "done", "·", "67%"}));
  EXPECT_EQ(details(2), (QStringList{"·", "p.3", "·", "2/2", "·", "done"})) << "done without a score";
  const auto offer = [this](int row) {
    return section->recentRows()[row]->findChild<ToneLabel*>("resumeText")->text();
  };
  EXPECT_EQ(offer(0), "Resume");
  EXPECT_EQ(offer(1), "Review") << "a finished quiz has nothing to resume";
}

TEST_F(QuizPanelTest, TheHeaderSwapsItsButtonsForTheRangeAndGeneratingWithoutADocumentSaysSo) {
  load({question("q1"), question("q2")});
  EXPECT_EQ(section->titleLabel()->text(), "Mitosis");
  ASSERT_TRUE(section->expandButton() && section->reportButton());
  EXPECT_EQ(section->expandButton()->toolTip(), "Expand quiz");
  EXPECT_FALSE(section->rangeLabel());
  EXPECT_EQ(section->contextLine()->text(), "p.3-7 · pages");
  EXPECT_FALSE(section->sourcesLine()) << "no source items, no sources line";
  state->quiz->setSourceItems({"Pages 3-7", "Live session"});
  settle();
  ASSERT_TRUE(section->sourcesLine());
  EXPECT_EQ(section->sourcesLine()->text(), "Pages 3-7 · Live session");
  EXPECT_EQ(section->sourcesLine()->toolTip(), "Pages 3-7\nLive session");

  click(section->reportButton());
  EXPECT_TRUE(state->quiz->showPerformanceReport());
  click(section->expandButton());
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::quiz);
  EXPECT_FALSE(state->ui->showAgentPanel());
  EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::quiz);

  state->quiz->setQuestions({});
  settle();
  EXPECT_FALSE(section->expandButton());
  EXPECT_FALSE(section->reportButton());
  ASSERT_TRUE(section->rangeLabel());
  EXPECT_EQ(section->rangeLabel()->text(), "p.3-7");
  EXPECT_EQ(section->titleLabel()->text(), "QUIZ");

  click(section->generateButton());
  EXPECT_EQ(state->statusStore->current(), "Open a document first");
  EXPECT_TRUE(section->startCard()) << "still no quiz";
}

TEST_F(QuizPanelTest, TheCardCountsTypesAndDimsPreviousAtTheFirstQuestion) {
  QList<QuizQuestionState> ten;
  for (int i = 0; i < 10; ++i) ten << question(QStringLiteral("q%1").arg(i));
  state->quiz->setContinuousPracticeEnabled(false);
  load(ten, 2);
  EXPECT_EQ(card().counterLabel()->text(), "Q3/10");
  EXPECT_TRUE(card().previousChevron()->isEnabled());
  state->quiz->setContinuousPracticeEnabled(true);
  settle();
  EXPECT_EQ(card().counterLabel()->text(), "Q3 · ∞");
  state->quiz->setIndex(0);
  settle();
  EXPECT_FALSE(card().previousChevron()->isEnabled());
  EXPECT_NEAR(card().chevronSymbol()->currentColor().alphaF(), 0.35, 0.01);
  EXPECT_FALSE(card().toolButton(QuizPanelCard::Tool::previous)->isEnabled());

  const struct {
    QuizQuestionType type;
    const char* chip;
  } types[] = {{QuizQuestionType::supportedStatement, "SUPPORTED STATEMENT"},
               {QuizQuestionType::multipleChoice, "MCQ"},
               {QuizQuestionType::codeRecall, "CODE RECALL"},
               {QuizQuestionType::cloze, "CLOZE"}};
  for (const auto& c : types) {
    load({question("t", c.type)});
    EXPECT_EQ(card().typeChip()->text(), c.chip);
  }
  load({question("code", QuizQuestionType::codeRecall)});
  EXPECT_TRUE(qobject_cast<CodeRecallPromptView*>(card().promptView()));
  CodeSyntaxText* code = card().optionButtons().first()->findChild<CodeSyntaxText*>();
  ASSERT_TRUE(code);
  EXPECT_EQ(code->font().pixelSize(), 11);
}

TEST_F(QuizPanelTest, AWrongAnswerColoursTheChosenRedAndTheRightGreenAndTurnsSkipIntoNext) {
  load({question("q1"), question("q2")});
  PlainContentButton* next = card().nextButton();
  EXPECT_EQ(next->text(), "Skip Question");
  EXPECT_EQ(next->look().outline->light, withOpacity(Palette::mutedInk(), 1).light);
  EXPECT_FALSE(card().toolButton(QuizPanelCard::Tool::jump)->isEnabled()) << "nothing to jump to before an answer";
  EXPECT_FALSE(card().feedbackLine());

  click(card().optionButtons()[2]);
  const QList<PlainContentButton*>& options = card().optionButtons();
  ASSERT_EQ(options.size(), 4);
  const PlainContentButton::Look chosen = options[2]->look();
  EXPECT_DOUBLE_EQ(chosen.fillOpacity, 0.12);
  EXPECT_DOUBLE_EQ(chosen.outlineOpacity, 0.7);
  EXPECT_EQ(chosen.fill->dark, Palette::systemRed().dark);
  EXPECT_TRUE(card().optionBadges()[2]->isSelected());
  const PlainContentButton::Look right = options[0]->look();
  EXPECT_DOUBLE_EQ(right.fillOpacity, 0.14);
  EXPECT_DOUBLE_EQ(right.outlineOpacity, 0.75);
  EXPECT_EQ(right.fill->dark, Palette::systemGreen().dark);
  EXPECT_FALSE(card().optionBadges()[0]->isSelected()) << "the right one was not chosen";
  EXPECT_EQ(options[1]->look().fill->dark, Palette::surface().dark);
  EXPECT_EQ(options[1]->findChild<ToneLabel*>("quizOptionText")->currentColor(), Palette::mutedInk().current());
  for (PlainContentButton* option : options) EXPECT_FALSE(option->isEnabled()) << "an answer stays";
  ASSERT_TRUE(card().feedbackLine());
  EXPECT_EQ(card().feedbackLine()->text(), "Incorrect.");
  EXPECT_EQ(card().feedbackLine()->currentColor(), Palette::systemRed().current());
  EXPECT_TRUE(card().answeredJumpButton());
  EXPECT_EQ(card().nextButton()->text(), "Next Question");
  EXPECT_EQ(card().nextButton()->look().outline->light, Palette::accent());
  EXPECT_TRUE(card().toolButton(QuizPanelCard::Tool::jump)->isEnabled());
}

TEST_F(QuizPanelTest, TheCardsStatusSpeechAndGeneratingStates) {
  load({question("q1")});
  EXPECT_FALSE(card().statusRow()) << "no status line, nothing loading";
  state->quiz->setLoadingDeeperQuestions(true);
  settle();
  ASSERT_TRUE(card().statusRow());
  EXPECT_EQ(card().statusRow()->findChild<ToneLabel*>("quizStatusLine")->text(), "Generating more questions…");
  EXPECT_EQ(card().statusRow()->findChild<ToneLabel*>("quizOriginChip")->text(), "QUICK");

  state->settings->setQuizReadAloudEnabled(false);
  settle();
  EXPECT_FALSE(card().speakButton()->isEnabled());
  EXPECT_EQ(card().speakButton()->toolTip(), "Speak question");
  EXPECT_NEAR(card().speakSymbol()->currentColor().alphaF(), 0.35, 0.01);
  state->settings->setQuizReadAloudEnabled(true);
  state->quiz->setQuestionAudioLoading(true);
  settle();
  EXPECT_FALSE(card().speakButton()->isEnabled());
  EXPECT_TRUE(card().speakSpinner());
  EXPECT_EQ(card().speakButton()->toolTip(), "Loading voice");
  state->quiz->setQuestionAudioLoading(false);
  state->quiz->setLiveAudioPlaying(true);
  settle();
  EXPECT_TRUE(card().speakButton()->isEnabled());
  EXPECT_EQ(card().speakSymbol()->symbol(), "stop.fill");
  EXPECT_EQ(card().speakButton()->toolTip(), "Stop speaking");

  state->quiz->setContinuousGenerating(true);
  settle();
  EXPECT_EQ(card().nextButton()->text(), "Generating…");
  EXPECT_FALSE(card().nextButton()->isEnabled());
}

TEST_F(QuizPanelTest, TheSourceBoxGoesToItsPageAndExitEndsTheQuiz) {
  load({question("q1")});
  state->quiz->setShowSource(true);
  settle();
  ASSERT_TRUE(card().sourceBox());
  EXPECT_EQ(card().toolButton(QuizPanelCard::Tool::source)->text(), "Hide Source");
  EXPECT_EQ(card().sourcePageButton()->text(), "p.1") << "page index 0";
  click(card().sourcePageButton());
  EXPECT_EQ(shownPages, QList<int>{0});

  click(card().toolButton(QuizPanelCard::Tool::exit));
  EXPECT_EQ(state->statusStore->current(), "Exited quiz");
  EXPECT_FALSE(section->questionCard());
  EXPECT_TRUE(section->startCard());
}

}  // namespace quiz_panel
