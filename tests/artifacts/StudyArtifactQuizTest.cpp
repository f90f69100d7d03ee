/*
 * Checks how study artifacts become multiple-choice questions and how a quiz is started from them.
 * Two helpers build artifacts with fixed artifact ids and with evidence derived from the position
 * or value, so that exact question ids, quotes and pages can be expected. The first tests call the
 * question builders directly, without a controller object. The fixture then passes startQuiz a
 * bundle of stores and a callback that records its arguments, and compares these with what the
 * builders give for the same artifact. Starting a quiz must also close the X-ray, whether or not
 * there are questions or a quiz engine.
 */
#include "app/state/UIStore.h"
#include "artifacts/StudyArtifactController.h"
#include "xray/XRayStore.h"

#include <gtest/gtest.h>

namespace {

// Step i quotes page i + 1, but its excerpt carries the 0-based i: in flowOf({"A", "B"}) step B
// has page 2 and "quote of step 1 here". These pages are not kept within pageStart and pageEnd.
StudyArtifact flowOf(const QStringList& labels) {
  StudyArtifact artifact;
  artifact.id = QUuid("{0b7c5e7a-1f2d-4c3b-9a8e-6d5f4c3b2a19}");
  artifact.title = "Cell Transport";
  artifact.kind = StudyArtifactKind::flow;
  artifact.pageStart = 3;
  artifact.pageEnd = 6;
  for (qsizetype i = 0; i < labels.size(); ++i) {
    artifact.steps.append({QUuid::createUuid(),
                           labels[i],
                           labels[i] + " happens.",
                           {int(i) + 1, QStringLiteral("quote of step %1 here").arg(i)}});
  }
  return artifact;
}

// A comparison of the items whose rows hold the given values, each value with evidence on page 4
// unless it is "Not stated".
StudyArtifact comparisonOf(const QStringList& items, const QList<QStringList>& rows) {
  StudyArtifact artifact;
  artifact.id = QUuid("{5e1d9c3a-7b2f-4e6d-8a1c-3f9e2d7b6c54}");
  artifact.title = "Organelles";
  artifact.kind = StudyArtifactKind::comparison;
  artifact.pageStart = 4;
  artifact.pageEnd = 4;
  artifact.comparisonItems = items;
  for (qsizetype r = 0; r < rows.size(); ++r) {
    StudyArtifactComparisonRow row{QUuid::createUuid(), QStringLiteral("Attribute %1").arg(r), rows[r], {}};
    for (const QString& value : rows[r]) {
      // Only the exact spelling goes without evidence, so "NOT STATED" does get an entry. A
      // question refused for that value is thus refused because of the value itself, not for lack
      // of evidence.
      row.evidence << (value == StudyArtifact::notStated()
                           ? std::nullopt
                           : std::optional<StudyArtifactEvidence>({4, "says " + value}));
    }
    artifact.comparisonRows.append(row);
  }
  return artifact;
}

// Reads only where the right option stands in each question, in question order.
QList<int> correctIndices(const QList<QuizQuestionState>& questions) {
  QList<int> result;
  for (const QuizQuestionState& question : questions) result << question.correctIndex;
  return result;
}

}  // namespace

TEST(StudyArtifactQuizTest, AFlowAsksWhichStepFollowsEachStep) {
  const StudyArtifact artifact = flowOf({"A", "B"});
  const QList<QuizQuestionState> questions = StudyArtifactController::quizQuestions(artifact);
  // The last step has no successor, so two steps give one question and a single step gives none.
  ASSERT_EQ(questions.size(), 1);
  const QuizQuestionState& question = questions.front();
  EXPECT_EQ(question.id, "artifact-0B7C5E7A-1F2D-4C3B-9A8E-6D5F4C3B2A19-flow-0");
  EXPECT_EQ(question.prompt, "Which step comes immediately after \u201cA\u201d?");
  EXPECT_EQ(question.options, (QStringList{"B", "A"}));
  EXPECT_EQ(question.correctIndex, 0);
  EXPECT_EQ(question.explanation, "B follows A in the artifact\u2019s ordered flow.");
  // Quote and page come from the step that is the answer, not from the one named in the prompt: B
  // is step 1 on page 2, which is index 1.
  EXPECT_EQ(question.sourceExcerpt, "quote of step 1 here");
  EXPECT_EQ(question.pageIndex, 1) << "the next step's page, 0-based";
  EXPECT_EQ(question.origin, QuizQuestionOrigin::deep);
  EXPECT_EQ(question.questionType, QuizQuestionType::multipleChoice);
  EXPECT_FALSE(question.selectedIndex);

  EXPECT_TRUE(StudyArtifactController::quizQuestions(flowOf({"Alone"})).isEmpty());
}

TEST(StudyArtifactQuizTest, TheRightOptionMovesAndEachLabelIsOfferedOnce) {
  const QList<QuizQuestionState> five = StudyArtifactController::quizQuestions(flowOf({"A", "B", "C", "D", "E"}));
  EXPECT_EQ(correctIndices(five), (QList<int>{0, 1, 2, 3}));
  // Question 1 asks what follows B. The wrong answers are the first three other labels, A, B and
  // D, and the answer C is inserted at index 1; E no longer fits into four options.
  EXPECT_EQ(five[1].options, (QStringList{"A", "C", "B", "D"}));

  struct Case {
    const char* name;
    QStringList labels;
    int index;
    QStringList options;
  };
  // Each case asks about the step at index, so the answer is the label at index + 1. In the last
  // case only one wrong label is left, and the answer stands at 0, which is 2 modulo the two
  // options.
  const QList<Case> cases = {
      // The next label also names an earlier step: no copy of it is a wrong answer.
      {"repeated next label", {"A", "B", "C", "B", "D"}, 2, {"A", "C", "B", "D"}},
      // Two steps of one name give one option, and the three wrong answers stay distinct.
      {"equal step labels", {"A", "A", "B", "C", "D"}, 1, {"A", "B", "C", "D"}},
      {"all but the answer equal", {"X", "X", "X", "Y"}, 2, {"Y", "X"}},
  };
  for (const Case& c : cases) {
    const StudyArtifact artifact = flowOf(c.labels);
    const QuizQuestionState question =
        StudyArtifactController::flowQuestion(c.index, artifact.steps[c.index], artifact);
    EXPECT_EQ(question.options, c.options) << c.name;
    // Ties correctIndex to the label itself, so that a right list of options with a wrong index
    // still fails.
    EXPECT_EQ(question.options.at(question.correctIndex), artifact.steps[c.index + 1].label) << c.name;
  }
}

TEST(StudyArtifactQuizTest, AComparisonAsksForValuesThatTellTheItemsApart) {
  struct Case {
    const char* name;
    QList<QStringList> rows;
    qsizetype questions;
  };
  // A value shared by both items would leave two right answers, so it gives no question. Two
  // distinct values give one question per cell, hence 2.
  const QList<Case> cases = {
      {"shared value in any case", {{"yes", "YES"}}, 0},
      {"distinct values", {{"yes", "no"}}, 2},
      {"not stated", {{"Not stated", "NOT STATED"}}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StudyArtifactController::quizQuestions(comparisonOf({"Frog", "Toad"}, c.rows)).size(), c.questions)
        << c.name;
  }

  const StudyArtifact wide = comparisonOf(
      {"A", "B", "C", "D"}, {{"a1", "b1", "c1", "d1"}, {"a2", "b2", "c2", "d2"}, {"a3", "b3", "c3", "d3"}});
  const QList<QuizQuestionState> questions = StudyArtifactController::quizQuestions(wide);
  ASSERT_EQ(questions.size(), 8) << "the first 8 of 12";
  // Three rows of four items would give 12 questions. They run row by row, and the right option is
  // the item's own column, so the index starts again at 0 with the second row.
  EXPECT_EQ(correctIndices(questions), (QList<int>{0, 1, 2, 3, 0, 1, 2, 3}));
  // Index 5 is row 1, item 1, as 5 = 1 * 4 + 1: the value b2 of item B. The id therefore ends in
  // the row's id and the item index 1.
  const QuizQuestionState& question = questions[5];
  const StudyArtifactComparisonRow& row = wide.comparisonRows[1];
  EXPECT_EQ(question.id, "artifact-5E1D9C3A-7B2F-4E6D-8A1C-3F9E2D7B6C54-comparison-" +
                             row.id.toString(QUuid::WithoutBraces).toUpper() + "-1");
  EXPECT_EQ(question.prompt, "Which item has \u201cAttribute 1\u201d described as \u201cb2\u201d?");
  EXPECT_EQ(question.options, (QStringList{"A", "B", "C", "D"}));
  EXPECT_EQ(question.explanation, "The artifact records b2 for B under Attribute 1.");
  EXPECT_EQ(question.sourceExcerpt, "says b2");
  EXPECT_EQ(question.pageIndex, 3);

  StudyArtifact unsupported = comparisonOf({"Frog", "Toad"}, {{"green", "brown"}});
  // The value "brown" stays in the row and only its evidence goes, which leaves "green" as the one
  // question.
  unsupported.comparisonRows[0].evidence[1].reset();
  EXPECT_EQ(StudyArtifactController::quizQuestions(unsupported).size(), 1) << "a value without evidence is not asked";
}

// Members live for one test, so each test starts with fresh stores and an empty record of started
// quizzes.
class StudyArtifactQuizStartTest : public ::testing::Test {
 protected:
  struct Started {
    QString title;
    QList<QuizQuestionState> questions;
    int pageStart;
    int pageEnd;
    QString rangeLabel;
    QString sourceText;
  };

  // The bundle points into this fixture and its callback captures this, so it must not outlive the
  // test. Without a quiz engine startPreparedQuiz stays unset, and startQuiz has to cope with
  // that.
  StudyArtifactRuntime runtime(bool withQuizEngine) {
    StudyArtifactRuntime bundle;
    bundle.xray = &xray;
    bundle.ui = &ui;
    if (withQuizEngine) {
      bundle.startPreparedQuiz = [this](const QString& title, const QList<QuizQuestionState>& questions, int pageStart,
                                        int pageEnd, const QString& rangeLabel, const QString& sourceText) {
        started.append({title, questions, pageStart, pageEnd, rangeLabel, sourceText});
      };
    }
    return bundle;
  }

  // Sets both the X-ray store and the active modal, because the tests expect both to be cleared.
  // It must run again before a second startQuiz, since the first one has closed the X-ray.
  void showXRay() {
    xray.show(QString("ann"));
    ui.setActiveModal(ActiveModal::xray);
  }

  XRayStore xray;
  UIStore ui;
  StudyArtifactController controller;
  QList<Started> started;
};

TEST_F(StudyArtifactQuizStartTest, TheQuizGoesToTheQuizEngineAndTheXRayCloses) {
  const StudyArtifact artifact = flowOf({"Diffusion", "Osmosis", "Active transport"});
  showXRay();
  controller.startQuiz(artifact, runtime(true));
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started[0].title, "Cell Transport Quiz");
  // Comparing with a second call works because question ids are built from the artifact's ids and
  // positions, so equal input gives equal questions.
  EXPECT_EQ(started[0].questions, StudyArtifactController::quizQuestions(artifact));
  EXPECT_EQ(started[0].pageStart, 3);
  EXPECT_EQ(started[0].pageEnd, 6);
  EXPECT_EQ(started[0].rangeLabel, "p.3\u20136");
  EXPECT_EQ(started[0].sourceText, artifact.plainText());
  EXPECT_FALSE(xray.isVisible());
  EXPECT_EQ(xray.filterQuery(), "");
  EXPECT_FALSE(ui.activeModal());
}

TEST_F(StudyArtifactQuizStartTest, TheXRayClosesAlsoWithoutQuestionsOrQuizEngine) {
  showXRay();
  controller.startQuiz(comparisonOf({"Frog", "Toad"}, {{"Not stated", "Not stated"}, {"Not stated", "Not stated"}}),
                       runtime(true));
  // An artifact that yields no question still reaches the quiz engine once, with an empty list.
  ASSERT_EQ(started.size(), 1);
  EXPECT_TRUE(started[0].questions.isEmpty()) << "the quiz engine says there is not enough structure";
  EXPECT_FALSE(xray.isVisible());
  EXPECT_FALSE(ui.activeModal());

  showXRay();
  controller.startQuiz(flowOf({"A", "B"}), runtime(false));
  // Still the one entry from the call above: without an engine nothing more is recorded, yet the
  // X-ray closes.
  EXPECT_EQ(started.size(), 1);
  EXPECT_FALSE(xray.isVisible());
  EXPECT_FALSE(ui.activeModal());
}
