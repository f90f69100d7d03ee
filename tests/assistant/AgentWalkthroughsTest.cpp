/*
 * Checks how an agent's reply text becomes the steps of a walkthrough. The first tests pass whole
 * replies with a fenced JSON block and look at the resulting steps and display text. The later
 * ones take the work apart: turning one beat into a step, removing what the beat's quote already
 * says, and the word comparison that decides what counts as a repeat. The functions are called
 * without an object, so no fixture is needed and each test stands alone.
 */
#include "assistant/AgentController.h"

#include <gtest/gtest.h>

namespace {

using Beat = AgentController::BeatPayload::Beat;

// Puts prose before and after the block, so the parser has to find it inside a reply rather than
// receive bare JSON.
QString fencedBlock(const QString& name, const QString& json) {
  return QStringLiteral("Let me walk you through it.\n```") + name + QStringLiteral("\n") + json +
         QStringLiteral("\n```\nThat is all.");
}

// The page and offsets are the same for each beat made here; only the texts and the quote matter
// to the tests that use it.
Beat beat(const QString& text, const QString& gloss, const QString& bridge, const QString& quote) {
  Beat made;
  made.text = text;
  made.gloss = gloss;
  made.bridge = bridge;
  made.source_anchor = AgentController::BeatPayload::SourceAnchor{2, 5, 40, quote};
  return made;
}

TEST(AgentWalkthroughsTest, AJsonFencedBlockIsReadAsBeatsElseAsAWalkthrough) {
  // Three beats: one complete with padded texts, one with an unknown audio status and no anchor,
  // and one whose texts are all blank. The display text counts the two that survive.
  const auto beats = AgentController::parseWalkthrough(
      fencedBlock(QStringLiteral("json"), QStringLiteral(R"({"title": " Osmosis ", "beats": [
          {"text": "Water moves toward salt.", "source_anchor": {"page": 4, "start_offset": 3, "end_offset": 30,
           "quote": " water crosses the membrane "}, "audio": {"status": "playing"}},
          {"text": "Cells swell.", "audio": {"status": "loud"}},
          {"text": " ", "gloss": "", "bridge": ""}]})")));
  ASSERT_TRUE(beats);
  EXPECT_EQ(beats->displayText, "**Osmosis**\n\nI broke this into 2 source-grounded beats.")
      << "a beat with nothing to say and no quote gives no step";
  ASSERT_EQ(beats->steps.size(), 2);
  const AgentWalkthroughStep& first = beats->steps[0];
  EXPECT_EQ(first.title, "Beat 1");
  EXPECT_EQ(first.say, "Water moves toward salt.");
  EXPECT_EQ(first.page, 4);
  // The trimmed quote doubles as the passage to show.
  EXPECT_EQ(first.show, QStringList{"water crosses the membrane"});
  ASSERT_TRUE(first.sourceAnchor);
  EXPECT_EQ(first.sourceAnchor->startOffset, 3);
  EXPECT_EQ(first.sourceAnchor->endOffset, 30);
  EXPECT_EQ(first.sourceAnchor->quote, "water crosses the membrane");
  EXPECT_EQ(first.audioStatus, AgentBeatAudioStatus::playing);
  // "loud" is no known status, so the step starts as pending instead of being rejected.
  EXPECT_EQ(beats->steps[1].audioStatus, AgentBeatAudioStatus::pending) << "a status that names none";
  // The page comes from the anchor, so a beat without one has no page either.
  EXPECT_FALSE(beats->steps[1].page);
  EXPECT_FALSE(beats->steps[1].sourceAnchor);

  // The same block name, but with "steps" in place of "beats". The first step has only a title,
  // the second only words to say, and the third is blank throughout and is dropped.
  const auto walkthrough = AgentController::parseWalkthrough(
      fencedBlock(QStringLiteral("json"), QStringLiteral(R"({"summary": " Three parts. ", "steps": [
          {"title": "Intro", "page": 1},
          {"say": "Then it splits", "page": 2, "show": [" two cells ", " "]},
          {"title": " ", "say": " "}]})")));
  ASSERT_TRUE(walkthrough);
  // There is no title, so a standard one is used; the given summary replaces the sentence that
  // counts the steps.
  EXPECT_EQ(walkthrough->displayText, "**Walkthrough**\n\nThree parts.");
  ASSERT_EQ(walkthrough->steps.size(), 2);
  EXPECT_EQ(walkthrough->steps[0].say, "");
  // A step that has something to say but no title gets this plain name.
  EXPECT_EQ(walkthrough->steps[1].title, "Step");
  // Shown passages are trimmed, and the blank one is dropped.
  EXPECT_EQ(walkthrough->steps[1].show, QStringList{"two cells"});
  EXPECT_EQ(walkthrough->steps[1].audioStatus, AgentBeatAudioStatus::pending);
  EXPECT_FALSE(walkthrough->steps[1].sourceAnchor);
}

TEST(AgentWalkthroughsTest, TitlesAndSummariesCountTheStepsTheyShow) {
  const auto threeBeats = AgentController::parseWalkthrough(fencedBlock(
      QStringLiteral("tarnwick_beats"),
      QStringLiteral(R"({"beats": [{"text": "One."}, {"title": "  ", "text": "Two."}, {"text": "Three."}]})")));
  ASSERT_TRUE(threeBeats);
  EXPECT_EQ(threeBeats->displayText, "**Guided explanation**\n\nI broke this into 3 source-grounded beats.");
  QStringList titles;
  for (const AgentWalkthroughStep& step : threeBeats->steps) titles << step.title;
  // Missing and blank titles alike are replaced by the beat's number, counted from 1.
  EXPECT_EQ(titles, (QStringList{"Beat 1", "Beat 2", "Beat 3"}));

  const auto oneStep = AgentController::parseWalkthrough(fencedBlock(
      QStringLiteral("tarnwick_walkthrough"), QStringLiteral(R"({"title": "  ", "steps": [{"say": "Go"}]})")));
  ASSERT_TRUE(oneStep);
  // One step is worded in the singular, unlike the three beats above.
  EXPECT_EQ(oneStep->displayText, "**Walkthrough**\n\nI broke this into 1 visual step.")
      << "a blank title is no title, not \"****\"";
}

TEST(AgentWalkthroughsTest, BlocksWithoutAUsableStepGiveNothingAndTheReplyShowsAsText) {
  // Neither an empty step nor one that names only a page has anything to tell, so no step is left.
  const QString empty =
      fencedBlock(QStringLiteral("json"), QStringLiteral(R"({"title": "T", "steps": [{}, {"page": 2}]})"));
  EXPECT_FALSE(AgentController::parseWalkthrough(empty));
  const AgentController::ParsedAgentResponse parsed = AgentController::parseResponse(empty);
  // The whole reply is shown, fences included, so the user still sees what the agent sent.
  EXPECT_EQ(parsed.displayText, empty);
  EXPECT_TRUE(parsed.steps.isEmpty());

  EXPECT_FALSE(AgentController::parseWalkthrough(QStringLiteral("No block here.")));
  // Valid JSON, but a list; the block has to hold an object.
  EXPECT_FALSE(AgentController::parseWalkthrough(fencedBlock(QStringLiteral("json"), QStringLiteral("[1, 2]"))));
  EXPECT_FALSE(
      AgentController::parseWalkthrough(fencedBlock(QStringLiteral("python"), QStringLiteral("{\"steps\": []}"))));
}

TEST(AgentWalkthroughsTest, ABeatSaysWhatItsQuoteDoesNot) {
  const QString quote = QStringLiteral("Osmosis moves water across membranes");
  // The gloss is preferred, the text stands in when the gloss repeats the quote, and nothing is
  // said when both do. In the second case the text shares osmosis, moves and water out of its four
  // words, 0.75, which is above the 0.62 that counts as a repeat.
  const struct {
    const char* name;
    Beat beat;
    QString say;
    QString gloss;
  } cases[] = {
      {"a gloss repeating its quote gives way to the text",
       beat(QStringLiteral("Pressure builds inside the cell."), QStringLiteral("Osmosis moves water across membranes."),
            QString(), quote),
       QStringLiteral("Pressure builds inside the cell."), QStringLiteral("Pressure builds inside the cell.")},
      {"unless the text repeats the quote as well",
       beat(QStringLiteral("Osmosis moves water quickly."), QStringLiteral("Osmosis moves water across membranes."),
            QString(), quote),
       QString(), QString()},
      {"a new gloss and a bridge are both said",
       beat(QStringLiteral("ignored"), QStringLiteral("Salt pulls it."), QStringLiteral("Next, pressure."), quote),
       QStringLiteral("Salt pulls it. Next, pressure."), QStringLiteral("Salt pulls it.")},
      {"accents and case do not hide a repeat",
       beat(QStringLiteral("Pressure builds."), QStringLiteral("ÓSMOSIS MOVES WATER ACROSS MEMBRANES"), QString(),
            quote),
       QStringLiteral("Pressure builds."), QStringLiteral("Pressure builds.")},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<AgentWalkthroughStep> step = AgentController::walkthroughStep(test.beat, 0);
    ASSERT_TRUE(step) << "a quote alone keeps the step";
    EXPECT_EQ(step->say, test.say);
    // The step's gloss holds whatever was chosen, so it can be the beat's text. A bridge is added
    // only to what is said.
    EXPECT_EQ(step->gloss, test.gloss);
  }

  EXPECT_FALSE(AgentController::walkthroughStep(Beat{}, 0)) << "no anchor, no text, no gloss, no bridge";
}

TEST(AgentWalkthroughsTest, ALongGlossThatPartlyRepeatsItsQuoteIsCutToItsFirstNovelSentence) {
  // Built so that one sentence repeats this quote almost word for word and the other shares
  // nothing with it; together they overlap only in part.
  const QString quote = QStringLiteral(
      "Plants absorb sunlight through chlorophyll pigments located inside chloroplast membranes, converting carbon "
      "dioxide and water into glucose molecules while releasing oxygen gas to the surrounding atmosphere every "
      "single day.");
  const QString repeat = QStringLiteral(
      "Plants absorb sunlight through chlorophyll in chloroplast membranes, converting carbon dioxide into glucose.");
  const QString novel = QStringLiteral("Farmers measure yield gains when greenhouse lighting extends short days");
  const QString gloss = repeat + QStringLiteral(" ") + novel + QStringLiteral(".");
  // These two checks guard the test's own texts: the gloss must be long enough to be cut, and its
  // overlap must stay under 0.62, or it would count as a repeat as a whole.
  ASSERT_GE(gloss.size(), 121);
  // 0.55 is 11 shared words over the 20 of the smaller set.
  ASSERT_DOUBLE_EQ(AgentController::overlapRatio(gloss, quote), 0.55);

  EXPECT_EQ(AgentController::deduplicated(gloss, quote), novel) << "without its full stop";
  // The novel sentence is found wherever it stands, here in front of the repeating one.
  EXPECT_EQ(AgentController::deduplicated(novel + QStringLiteral(". ") + repeat, quote), novel);
  // Apart from "in", each word of this sentence also stands in the quote, so nothing of it is
  // kept.
  EXPECT_EQ(AgentController::deduplicated(repeat, quote), "") << "0.62 or more repeats the quote";
  // Plants, sunlight and daily are shared, 3 of the quote's 5 words, or 0.6, just under 0.62.
  // "absorbing" does not match "absorb", because words are compared whole.
  EXPECT_EQ(AgentController::deduplicated(QStringLiteral(" Short and partly about plants absorbing sunlight daily. "),
                                          QStringLiteral("plants absorb sunlight daily water")),
            "Short and partly about plants absorbing sunlight daily.")
      << "under 121 characters a partial repeat is kept whole";
  // With a blank quote there is nothing to repeat, so the text is only trimmed.
  EXPECT_EQ(AgentController::deduplicated(QStringLiteral("  anything  "), QStringLiteral("  ")), "anything");
  // When each sentence repeats the quote there is no novel one, and the answer is empty rather
  // than a best guess.
  EXPECT_FALSE(AgentController::firstNovelSentence(repeat + QStringLiteral(" ") + repeat, quote));
}

TEST(AgentWalkthroughsTest, ContentWordsFoldAccentsAndLeaveOutStopWords) {
  // Case and accents are folded and the possessive ending is dropped, so "café's" gives "cafe".
  // Stop words match whole words only: "note" is left out while "notes" stays. Numbers count as
  // words.
  EXPECT_EQ(AgentController::contentWords(QStringLiteral("Résumé: THESE notes, about the café's 2024 plan, note it")),
            (QSet<QString>{"resume", "notes", "cafe", "2024", "plan"}));
  EXPECT_TRUE(AgentController::contentWords(QStringLiteral("this that with your youre a an")).isEmpty());
  EXPECT_DOUBLE_EQ(AgentController::overlapRatio(QStringLiteral("Résumé of the plan"), QStringLiteral("RESUME PLAN")),
                   1.0);
  // The sets have three and two words and share "cells": 1 over 2. Dividing by the smaller set
  // lets a short text count as a full repeat of a long one.
  EXPECT_DOUBLE_EQ(AgentController::overlapRatio(QStringLiteral("cells divide rapidly"), QStringLiteral("cells grow")),
                   0.5)
      << "shared words over the smaller set";
  // "it is" has no content words, so the smaller set is empty; the ratio is then 0 instead of a
  // division by zero.
  EXPECT_DOUBLE_EQ(AgentController::overlapRatio(QStringLiteral("it is"), QStringLiteral("cells grow")), 0.0);
}

}  // namespace
