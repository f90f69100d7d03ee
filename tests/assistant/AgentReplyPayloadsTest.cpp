/*
 * Checks the step that turns a reply's JSON into typed records, before any text is trimmed or
 * shown. A response envelope can lack every member, while walkthroughs and beats need their list.
 * Unknown members are ignored, but a known member of the wrong type makes decode return an error
 * instead of a partly filled record. That strictness is what lets the reply parser move on to
 * another reading of the same text.
 */
#include "assistant/AgentController.h"

#include <gtest/gtest.h>

namespace {

using Response = AgentController::TarnwickResponsePayload;
using Walkthrough = AgentController::WalkthroughPayload;
using Beats = AgentController::BeatPayload;

TEST(AgentReplyPayloadsTest, AnEnvelopeReadsWhatIsThereAndIgnoresTheRest) {
  // The unknown member mood is a number, yet it does no harm: only known members have their types
  // checked.
  const Result<Response> answerOnly = Response::decode(R"({"answer": "Cells divide.", "mood": 3})");
  ASSERT_TRUE(answerOnly) << answerOnly.error().message.toStdString();
  EXPECT_EQ(answerOnly->answer, "Cells divide.");
  EXPECT_FALSE(answerOnly->callout || answerOnly->quote || answerOnly->steps || answerOnly->highlights ||
               answerOnly->jump_to_page || answerOnly->suggestions);

  const Result<Response> empty = Response::decode("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->answer || empty->steps || empty->jump_to_page);

  // Unknown members sit at two levels here, in the step and in the envelope, and neither stops the
  // decoding.
  const Result<Response> full = Response::decode(R"({"answer": "A", "callout": "C", "quote": "Q", "jump_to_page": 5,
      "steps": [{"title": "T", "say": "S", "page": 2, "quote": "q", "extra": true}],
      "highlights": ["h1", "h2"], "suggestions": ["why?"], "callout_style": "loud"})");
  ASSERT_TRUE(full) << full.error().message.toStdString();
  EXPECT_EQ(full->jump_to_page, 5);
  // Both halves are needed before first() below: the optional must hold a list, and the list must
  // have an element.
  ASSERT_TRUE(full->steps && full->steps->size() == 1);
  EXPECT_EQ(full->steps->first().page, 2);
  EXPECT_EQ(full->steps->first().quote, "q");
  EXPECT_EQ(full->highlights, (QStringList{"h1", "h2"}));
  EXPECT_EQ(full->suggestions, QStringList{"why?"});

  const Result<Response> nulls = Response::decode(R"({"answer": null, "jump_to_page": null, "steps": null})");
  ASSERT_TRUE(nulls) << "null is the same as missing";
  EXPECT_FALSE(nulls->answer || nulls->jump_to_page || nulls->steps);
}

// Any member of the wrong JSON type, at any depth, fails the whole record.
TEST(AgentReplyPayloadsTest, OneMemberOfTheWrongTypeFailsTheWholeRecord) {
  // A page must be a whole number that fits 64 bits. 5.0 passes because its value is 5, 5.5 has a
  // fraction, and 1e30 is far above the limit of about 9.2e18. In the list cases one bad element
  // fails the record although its neighbour is valid.
  const struct {
    const char* name;
    const char* json;
    bool decodes;
  } cases[] = {
      {"jump page as a number", R"({"jump_to_page": 5})", true},
      {"jump page as 5.0, which JSON does not tell from 5", R"({"jump_to_page": 5.0})", true},
      {"jump page as text", R"({"answer": "A", "jump_to_page": "5"})", false},
      {"jump page with a fraction", R"({"jump_to_page": 5.5})", false},
      {"jump page beyond 64 bits", R"({"jump_to_page": 1e30})", false},
      {"answer as a number", R"({"answer": 42})", false},
      {"steps as an object", R"({"steps": {"say": "x"}})", false},
      {"a step that is not an object", R"({"steps": [{"say": "x"}, "y"]})", false},
      {"one step's page as text", R"({"steps": [{"say": "x", "page": 1}, {"say": "y", "page": "2"}]})", false},
      {"a highlight that is not text", R"({"highlights": ["a", 1]})", false},
      {"a suggestion that is an object", R"({"suggestions": [{}]})", false},
      {"an array at the top", R"([{"answer": "A"}])", false},
      {"not JSON", R"({"answer": "A")", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(Response::decode(test.json).has_value(), test.decodes);
  }
}

TEST(AgentReplyPayloadsTest, WalkthroughsAndBeatsNeedTheirList) {
  // Unlike the envelope, whose steps may be absent, a walkthrough without its list is an error.
  EXPECT_FALSE(Walkthrough::decode(R"({"title": "How it works"})"));
  EXPECT_FALSE(Walkthrough::decode(R"({"steps": null})")) << "null is no list";
  // An empty list still counts as present, so needing the list does not mean needing a step.
  const Result<Walkthrough> none = Walkthrough::decode(R"({"steps": []})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->steps.isEmpty());
  const Result<Walkthrough> shown =
      Walkthrough::decode(R"({"title": "T", "steps": [{"say": "Look", "page": 3, "show": ["a", "b"]}]})");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->steps.first().show, (QStringList{"a", "b"}));
  EXPECT_FALSE(Walkthrough::decode(R"({"steps": [{"show": "a"}]})")) << "show must be a list";

  // Steps do not stand in for beats, so the two kinds of block cannot be mistaken for each other.
  EXPECT_FALSE(Beats::decode(R"({"title": "T", "steps": []})"));
  // The beats list is valid here; the index written as text is what fails the record.
  EXPECT_FALSE(Beats::decode(R"({"beats": [], "current_beat": "1"})"));
  EXPECT_FALSE(Beats::decode(R"({"beats": [{"source_anchor": {"start_offset": "4"}}]})")) << "nested three deep";
  EXPECT_FALSE(Beats::decode(R"({"beats": [{"audio": "ready"}]})")) << "audio must be an object";
}

TEST(AgentReplyPayloadsTest, ABeatKeepsItsAnchorAndAnyAudioStatusText) {
  // The first beat fills each member and the second only some, so both full and sparse beats are
  // read from one list.
  const Result<Beats> beats = Beats::decode(R"({"title": "Osmosis", "current_beat": 0, "beats": [
      {"id": "b1", "title": "Water", "text": "Water moves.", "gloss": "g", "bridge": "b",
       "source_anchor": {"page": 4, "start_offset": 10, "end_offset": 42, "quote": "water moves across"},
       "audio": {"status": "ready"}},
      {"text": "Then salt.", "audio": {"status": "Finished"}, "colour": "red"}]})");
  ASSERT_TRUE(beats) << beats.error().message.toStdString();
  ASSERT_EQ(beats->beats.size(), 2);
  const Beats::Beat& first = beats->beats[0];
  EXPECT_EQ(first.id, "b1");
  // Guards the dereferences below, since the anchor is optional.
  ASSERT_TRUE(first.source_anchor);
  EXPECT_EQ(first.source_anchor->page, 4);
  EXPECT_EQ(first.source_anchor->start_offset, 10);
  EXPECT_EQ(first.source_anchor->end_offset, 42);
  EXPECT_EQ(first.audio->status, "ready");
  EXPECT_EQ(beats->beats[1].audio->status, "Finished") << "mapped to a status later, not refused here";
  EXPECT_FALSE(beats->beats[1].source_anchor);
  // Zero is a real index and must stay distinct from unset: an empty optional would not compare
  // equal to 0.
  EXPECT_EQ(beats->current_beat, 0);
}

}  // namespace
