/*
 * Checks how a language model's reply becomes up to three question chips for a page. The first two
 * tests call static helpers that clean a reply and build the prompt. The last one runs generate()
 * from end to end against a scripted model, then reads back the prompt that model received and the
 * lines printed to standard output. Its runs share one model and one generator, so the step that
 * makes the model unavailable has to come last.
 */
#include "progress/QuestionGenerator.h"
#include "support/ScriptedLocalModel.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// The expected groundings rest on this wording: a question is matched to the sentence it shares
// words with, so rewording a sentence can change or empty a grounding below.
const QString page =
    "Osmosis moves water across the cell membrane toward the side with more solutes. "
    "Plant cells swell when water flows into their central vacuole. "
    "Red blood cells burst in pure water because nothing stops them swelling.";

QStringList generatedTitles(const std::optional<QList<GeneratedChip>>& chips) {
  QStringList result;
  // A missing result counts as an empty list, so a failed run shows up as a title mismatch instead
  // of an access to an empty optional.
  for (const GeneratedChip& chip : chips.value_or(QList<GeneratedChip>())) result << chip.title;
  return result;
}

}  // namespace

TEST(QuestionGenerator, RepliesAreCleanedAndFiltered) {
  // 119 letters and the mark make 120 characters, the longest question kept here; 120 letters and
  // the mark make 121 and are dropped. At the short end "Why?" (4) goes and "Why now?" (8) stays.
  const QString q120 = QString(119, 'x') + "?";
  const struct {
    const char* name;
    QString response;
    QStringList expected;
  } cases[] = {
      {"numbered lines",
       "1. Why do plant cells swell?\n2) What bursts red cells?\n3. Where does water flow?",
       {"Why do plant cells swell?", "What bursts red cells?", "Where does water flow?"}},
      {"one line of three",
       "Why do plant cells swell? What bursts red cells? Where does water go?",
       {"Why do plant cells swell?", "What bursts red cells?", "Where does water go?"}},
      {"bullets and doubled marks",
       "- Why do cells swell??\n\u2022 What bursts red cells? ?\n  Where does water flow?  ",
       {"Why do cells swell?", "What bursts red cells?", "Where does water flow?"}},
      {"lengths at the edges",
       "Why?\nWhy now?\n" + q120 + "\n" + QString(120, 'y') + "?\nNo question here",
       {"Why now?", q120}},
      {"a lone mark and short pieces", "Why do plant cells swell? Ok? ?", {"Why do plant cells swell?"}},
  };
  for (const auto& c : cases) EXPECT_EQ(QuestionGenerator::questions(c.response), c.expected) << c.name;
}

TEST(QuestionGenerator, ThePromptShortensBothPagesAndLeavesOutAMissingOne) {
  const QString exact = QString(699, 'a') + "b";
  EXPECT_EQ(QuestionGenerator::shortened(exact, 700), exact);
  // A plain cut at 700 would leave "abcdefghi", a fragment of the ten-letter word. The cut goes
  // back to the space instead, so the 690 letters remain and the ellipsis follows them directly.
  const QString longer = QString(690, 'a') + " abcdefghi" + "j";  // 701 characters, the last word whole at 700
  EXPECT_EQ(QuestionGenerator::shortened(longer, 700), QString(690, 'a') + "\u2026");

  const QString rules =
      "\n\nWrite exactly 3 questions a thoughtful reader would ask about the current page.\nRules: under 8 words "
      "each, specific to the names/events/ideas above (never generic), end with ?, one per line, no numbers or "
      "bullets.";
  EXPECT_EQ(QuestionGenerator::prompt("Cells swell.", ""), "Current page:\nCells swell." + rules);
  EXPECT_EQ(QuestionGenerator::prompt("Cells swell.", "Water moves."),
            "Prior context:\nWater moves.\n\nCurrent page:\nCells swell." + rules);
  // 395 letters, a space and eight more make 404 characters. That is already too long for the
  // previous page, so its limit is tighter than the 700 used above.
  const QString previous = QString(395, 'p') + " qqqqqqqq";
  EXPECT_TRUE(
      QuestionGenerator::prompt("x", previous).startsWith("Prior context:\n" + QString(395, 'p') + "\u2026\n\n"));
}

TEST(QuestionGenerator, ChipsCarryTheirGroundingAndFailuresSayWhy) {
  ScriptedLocalModel model;
  QuestionGenerator generator(model);
  // Waits for the coroutine to finish, so the captured output and the model's recorded prompt are
  // complete when a run returns.
  const auto run = [&](const QString& previous = {}) { return QCoro::waitFor(generator.generate(page, previous, 5)); };

  model.reply = QString(
      "Why do plant cells swell with water?\nWhat bursts red blood cells?\nIs it good?\n"
      "Where do solutes go?\nWhat is a vacuole?");
  // GoogleTest allows one stdout capture at a time, so each one is closed by GetCapturedStdout()
  // before the next begins.
  testing::internal::CaptureStdout();
  const std::optional<QList<GeneratedChip>> chips = run();
  EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()),
            "[QuestionGenerator] generate() called for page=5\n");
  EXPECT_EQ(generatedTitles(chips),
            (QStringList{"Why do plant cells swell with water?", "What bursts red blood cells?", "Is it good?"}))
      << "five usable questions give the first three";
  ASSERT_TRUE(chips);
  EXPECT_EQ((*chips)[0].grounding, "Plant cells swell when water flows into their central vacuole.");
  EXPECT_EQ((*chips)[1].grounding, "Red blood cells burst in pure water because nothing stops them swelling.");
  EXPECT_EQ((*chips)[2].grounding, "") << "no sentence shares two words with it";
  EXPECT_TRUE(model.prompt.startsWith("Current page:\n")) << "no previous page, no prior context";
  EXPECT_EQ(model.instructions, "");

  // "Ok?" is too short to count, which leaves one usable question. The whole result is then given
  // up, and the raw reply is printed with its line break.
  model.reply = QString("Why do plant cells swell?\nOk?");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(run("Earlier text."));
  EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()),
            "[QuestionGenerator] generate() called for page=5\n"
            "[QuestionGenerator] Not enough valid questions: Why do plant cells swell?\nOk?\n");
  EXPECT_TRUE(model.prompt.startsWith("Prior context:\nEarlier text.\n\nCurrent page:\n"));

  model.reply = fail("the session ended");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(run());
  EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()),
            "[QuestionGenerator] generate() called for page=5\n[QuestionGenerator] Error: the session ended\n");

  model.reason = "no model here";
  // The count is taken after the earlier runs, so the check at the end sees only whether this run
  // reached the model.
  const int calls = model.calls;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(run());
  EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()),
            "[QuestionGenerator] generate() called for page=5\n"
            "[QuestionGenerator] On-device model unavailable: no model here\n");
  EXPECT_EQ(model.calls, calls) << "an unavailable model is not asked";
}
