/*
 * Checks how a model's reply text is turned into what the reader sees: display text, callout,
 * quote, page jump, highlights, suggestions and walkthrough steps. parseResponse looks for a
 * response envelope first, then for a walkthrough or beats block, and otherwise shows the text
 * unchanged. The opposite direction is covered too: tool arguments are built into an envelope,
 * which is parsed again to show that nothing is lost or misread. The last tests call the passage
 * and block extraction directly.
 */
#include "assistant/AgentController.h"

#include <gtest/gtest.h>

namespace {

using Parsed = AgentController::ParsedAgentResponse;

// Puts the JSON on lines of its own between the fences, so a test can choose the block name that
// decides how it is read.
QString fenced(const QString& name, const QString& json) {
  return QStringLiteral("```") + name + QStringLiteral("\n") + json + QStringLiteral("\n```");
}

TEST(AgentReplyEnvelopeTest, AFencedOrBareEnvelopeGivesTheAnswerAndItsParts) {
  // Blank space is removed twice here, around the object and around the answer inside it.
  const Parsed bare = AgentController::parseResponse(QStringLiteral("  {\"answer\": \"  Cells divide.  \"}\n"));
  EXPECT_EQ(bare.displayText, "Cells divide.");
  EXPECT_TRUE(bare.steps.isEmpty());

  // The sentence before the block does not reach the display text once the envelope decodes. Blank
  // entries are dropped from both lists, and the entries kept are trimmed.
  const Parsed full = AgentController::parseResponse(
      QStringLiteral("Here you go.\n") +
      fenced(QStringLiteral("tarnwick_response"),
             QStringLiteral(R"({"answer": "It splits.\n\n> Each daughter cell receives a full copy.",
                 "callout": " Two cells ", "quote": "  ", "jump_to_page": 7,
                 "highlights": [" daughter cell ", "", "  "], "suggestions": ["", " What next? "]})")));
  EXPECT_EQ(full.displayText, "It splits.\n\n> Each daughter cell receives a full copy.");
  EXPECT_EQ(full.callout, "Two cells");
  EXPECT_FALSE(full.quote) << "a blank quote is none";
  EXPECT_EQ(full.jumpToPage, 7);
  EXPECT_EQ(full.highlights, QStringList{"daughter cell"});
  EXPECT_EQ(full.suggestions, QStringList{"What next?"});
  // With no usable quote, the passage comes from the answer's "> " line, without its marker.
  EXPECT_EQ(full.sourcePassage, "Each daughter cell receives a full copy.") << "read from the answer";

  // A blank answer and a missing one both end as "Done.", so the reader never gets an empty reply.
  for (const char* answer : {R"({"answer": "  \n "})", R"({"callout": "Key point"})"}) {
    EXPECT_EQ(AgentController::parseResponse(fenced(QStringLiteral("tarnwick_response"), QString::fromUtf8(answer)))
                  .displayText,
              "Done.")
        << answer;
  }
}

TEST(AgentReplyEnvelopeTest, FillerCalloutsAreDroppedAndOthersKeptAsWritten) {
  // The opening words are compared without regard to case or leading blanks. A callout that passes
  // is only trimmed, so its capitals and accents stay.
  const struct {
    const char* callout;
    std::optional<QString> kept;
  } cases[] = {
      {"Sure, here it is", std::nullopt},
      {"CERTAINLY worth a look", std::nullopt},
      {"  Based on page 4, yes", std::nullopt},
      {"Here's what I found", std::nullopt},
      {"I'll explain", std::nullopt},
      {"   ", std::nullopt},
      {"The key idea", QStringLiteral("The key idea")},
      {"  Résumé of the ARGUMENT ", QStringLiteral("Résumé of the ARGUMENT")},
      {"ÉTAT: the state", QStringLiteral("ÉTAT: the state")},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(AgentController::cleanCallout(QString::fromUtf8(test.callout)), test.kept) << test.callout;
  }
}

TEST(AgentReplyEnvelopeTest, EnvelopeStepsNeedTextAndAQuoteAnchorsThemOnTheirPage) {
  const Parsed parsed = AgentController::parseResponse(
      fenced(QStringLiteral("tarnwick_response"), QStringLiteral(R"({"answer": "A", "steps": [
          {"title": "No text", "page": 2, "quote": "ignored"},
          {"title": " Cells ", "say": " Look here ", "page": 3, "quote": " they divide "},
          {"say": "Then this", "quote": ""},
          {"say": "Plain"}]})")));
  // Must stop the test on a mismatch, since the lines below index into the list.
  ASSERT_EQ(parsed.steps.size(), 3) << "the step without say is dropped";
  const AgentWalkthroughStep& quoted = parsed.steps[0];
  EXPECT_EQ(quoted.title, "Cells");
  EXPECT_EQ(quoted.say, "Look here");
  EXPECT_EQ(quoted.page, 3);
  EXPECT_EQ(quoted.audioStatus, AgentBeatAudioStatus::done);
  // Title and say are trimmed, but the quote is not: it goes with its blanks into both show and
  // the anchor.
  EXPECT_EQ(quoted.show, QStringList{" they divide "});
  ASSERT_TRUE(quoted.sourceAnchor);
  EXPECT_EQ(quoted.sourceAnchor->page, 3);
  EXPECT_FALSE(quoted.sourceAnchor->startOffset || quoted.sourceAnchor->endOffset);
  EXPECT_EQ(quoted.sourceAnchor->quote, " they divide ") << "the quote as written";

  // Whether the quote member is present decides if there is an anchor, not whether it holds text.
  // The step with "" gets an anchor without a page, and the step with no quote member gets none.
  ASSERT_TRUE(parsed.steps[1].sourceAnchor) << "an empty quote is still a quote";
  EXPECT_FALSE(parsed.steps[1].sourceAnchor->page);
  EXPECT_EQ(parsed.steps[1].title, "");
  EXPECT_FALSE(parsed.steps[2].sourceAnchor);
  EXPECT_TRUE(parsed.steps[2].show.isEmpty());
  // Steps carry no id in the JSON, so each must be given its own for them to be told apart.
  EXPECT_NE(parsed.steps[0].id, parsed.steps[2].id);
}

TEST(AgentReplyEnvelopeTest, ToolArgumentsBecomeAnEnvelopeWithWhatReads) {
  // Tool arguments arrive as text, so steps and page have to be read out of strings. One that does
  // not read is left out while the answer survives. A page must be a whole signed number from end
  // to end: "+12" gives 12, but "5 " and "p. 5" give none, and twenty nines exceed the 64-bit
  // limit of 9223372036854775807.
  const struct {
    const char* name;
    QMap<QString, QString> input;
    bool hasSteps;
    std::optional<qint64> page;
  } cases[] = {
      {"steps that are not JSON", {{"answer", "A"}, {"steps", "[{\"say\": \"one\""}, {"jump_to_page", "5"}}, false, 5},
      {"steps as JSON", {{"answer", "A"}, {"steps", R"([{"say": "one"}])"}}, true, std::nullopt},
      {"a page with a prefix", {{"answer", "A"}, {"jump_to_page", "p. 5"}}, false, std::nullopt},
      {"a page with a trailing space", {{"answer", "A"}, {"jump_to_page", "5 "}}, false, std::nullopt},
      {"a signed page", {{"answer", "A"}, {"jump_to_page", "+12"}}, false, 12},
      {"a page beyond 64 bits", {{"answer", "A"}, {"jump_to_page", "99999999999999999999"}}, false, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const QString envelope = AgentController::responseEnvelope(test.input);
    // Pins the exact opening and closing, because the parser finds the envelope by its block name
    // and fences.
    ASSERT_TRUE(envelope.startsWith(QStringLiteral("```tarnwick_response\n{")));
    ASSERT_TRUE(envelope.endsWith(QStringLiteral("}\n```")));
    const Parsed parsed = AgentController::parseResponse(envelope);
    EXPECT_EQ(parsed.displayText, "A");
    EXPECT_EQ(parsed.steps.size(), test.hasSteps ? 1 : 0);
    EXPECT_EQ(parsed.jumpToPage, test.page);
  }

  // Highlights come as the text of a JSON array and must leave as a real array; the blanks around
  // y go when the envelope is parsed.
  const Parsed highlighted = AgentController::parseResponse(AgentController::responseEnvelope(
      {{"callout", "Look"}, {"answer", "B"}, {"highlights", R"(["x", " y "])"}, {"quote", "not copied"}}));
  EXPECT_EQ(highlighted.callout, "Look");
  EXPECT_EQ(highlighted.highlights, (QStringList{"x", "y"}));
  EXPECT_FALSE(highlighted.quote) << "the tool's quote is not part of the envelope";
}

// The envelope written by hand once carried its texts unescaped: a quotation mark ended them. And a
// code block in an answer ended the fenced envelope early, so the reply showed as raw JSON.
TEST(AgentReplyEnvelopeTest, AnEnvelopeKeepsItsTextsWhateverTheyHold) {
  const QString callout = QStringLiteral("The \"key\" idea");
  // Holds what could break an envelope: line breaks, quotation marks, a backslash, a fenced block
  // and single backticks.
  const QString answer = QStringLiteral("Line one\nsays \"hi\" \\ bye\n\n```python\nprint(\"x\")\n```\nEnd `code`.");
  // Both ways of building an envelope must give the same texts back after parsing.
  for (const QString& envelope : {AgentController::minimalResponseEnvelope(callout, answer),
                                  AgentController::responseEnvelope({{"callout", callout}, {"answer", answer}})}) {
    const Parsed parsed = AgentController::parseResponse(envelope);
    EXPECT_EQ(parsed.callout, callout) << envelope.toStdString();
    EXPECT_EQ(parsed.displayText, answer);
  }
}

TEST(AgentReplyEnvelopeTest, AnEnvelopeThatFailsFallsBackToTheWalkthroughThenTheText) {
  // The page is text instead of a number, which fails the whole envelope, so its valid answer "A"
  // is not used either.
  const QString badEnvelope = fenced(QStringLiteral("tarnwick_response"),
                                     QStringLiteral(R"({"answer": "A", "steps": [{"say": "x", "page": "2"}]})"));
  const Parsed plain = AgentController::parseResponse(QStringLiteral("  Intro\n") + badEnvelope);
  EXPECT_EQ(plain.displayText, QStringLiteral("  Intro\n") + badEnvelope) << "as it came, untrimmed";
  EXPECT_TRUE(plain.steps.isEmpty());
  EXPECT_FALSE(plain.callout);

  // The failed envelope does not end the search: the walkthrough block after it is still found.
  // Its title becomes a bold heading and its step count the sentence below, in the singular for
  // one step.
  const Parsed walkthrough = AgentController::parseResponse(
      badEnvelope + QStringLiteral("\n") +
      fenced(QStringLiteral("tarnwick_walkthrough"), QStringLiteral(R"({"title": "Tour", "steps": [{"say": "Go"}]})")));
  EXPECT_EQ(walkthrough.displayText, "**Tour**\n\nI broke this into 1 visual step.");
  EXPECT_EQ(walkthrough.steps.size(), 1);
  EXPECT_FALSE(walkthrough.jumpToPage || walkthrough.callout || walkthrough.quote);
}

// A bare object without an answer decoded as an empty envelope and showed "Done.", so a bare beats
// or walkthrough block was never read as one.
TEST(AgentReplyEnvelopeTest, ABareBlockWithoutAnAnswerIsReadAsItsWalkthrough) {
  // The beat has no page of its own; the step takes page 2 from the source anchor. Without a title
  // the heading falls back to "Guided explanation".
  const Parsed beats = AgentController::parseResponse(
      QStringLiteral(R"({"beats": [{"text": "Water moves in.", "source_anchor": {"page": 2, "quote": "osmosis"}}]})"));
  EXPECT_EQ(beats.displayText, "**Guided explanation**\n\nI broke this into 1 source-grounded beat.");
  ASSERT_EQ(beats.steps.size(), 1);
  EXPECT_EQ(beats.steps[0].page, 2);

  const Parsed unrelated = AgentController::parseResponse(QStringLiteral(R"({"mood": "calm"})"));
  EXPECT_EQ(unrelated.displayText, "Done.") << "anything else still reads as an envelope";
  // An answer makes the object an envelope even when it also has a beats list.
  const Parsed answered = AgentController::parseResponse(QStringLiteral(R"({"answer": "Yes", "beats": []})"));
  EXPECT_EQ(answered.displayText, "Yes");
}

TEST(AgentReplyEnvelopeTest, TheSourcePassageIsTheQuotedLinesOrALongQuotation) {
  // Lines starting with "> " are trimmed, joined by one space and preferred if long enough;
  // otherwise a long enough text in quotation marks is taken. Here 9 quoted characters are too few
  // and 26 enough, while a quotation fails at 14 and passes at 25. The carriage return and the tab
  // in the second case must not reach the passage.
  const struct {
    const char* name;
    const char* text;
    std::optional<QString> passage;
  } cases[] = {
      {"a quoted line of 36 characters", "Answer.\n> Mitochondria supply the cell energy.\nDone",
       QStringLiteral("Mitochondria supply the cell energy.")},
      {"quoted lines joined", "> Cells grow\r\n>   and then divide\t\nend",
       QStringLiteral("Cells grow and then divide")},
      {"a short quoted line, no long quotation", "> Ten chars\nShe said \"short\".", std::nullopt},
      {"a short quoted line, then a quotation", "> Ten chars\nIt says \"cells divide in two steps\" here.",
       QStringLiteral("cells divide in two steps")},
      {"a quotation of 14 characters", "It says \"fourteen chars\".", std::nullopt},
      {"no quotation", "Plain text", std::nullopt},
      {"a marker without its space", ">No space between the marker and text", std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(AgentController::extractSourcePassage(QString::fromUtf8(test.text)), test.passage) << test.name;
  }
}

TEST(AgentReplyEnvelopeTest, FencedJsonIsTheFirstBlockOrABareObject) {
  const QStringList names = {QStringLiteral("tarnwick_response")};
  // Blanks can stand in for the line break after the name, and the second block is ignored.
  EXPECT_EQ(AgentController::extractFencedJSON(
                QStringLiteral("a ```tarnwick_response  {\"x\": 1}  ``` b ```tarnwick_response {} ```"), names),
            "{\"x\": 1}");
  // A fence under a name not in the list gives nothing, even though it holds valid JSON.
  EXPECT_FALSE(AgentController::extractFencedJSON(QStringLiteral("```json\n{}\n```"), names));
  // A bare object must be the entire text apart from blanks around it; one trailing word rules it
  // out.
  EXPECT_FALSE(AgentController::extractFencedJSON(QStringLiteral("{\"x\": 1} trailing"), names));
  EXPECT_EQ(AgentController::extractFencedJSON(QStringLiteral("\n {\"x\": 1}\n"), names), "{\"x\": 1}");
}

}  // namespace
