/*
 * Checks the JSON written for Gemini requests and the reading of its replies. Requests are built
 * from contents made of parts, with an optional generation config and tool list, and compared by
 * structure with literal text. Replies go through decode(), after which firstCandidateParts()
 * hands out the parts that the tests inspect, including function calls and their arguments.
 */
#include "ai/GeminiRecords.h"
#include "ai/JsonTestSupport.h"

namespace {

TEST(GeminiRecordsTest, RequestLayouts) {
  GeminiRequest text;
  // Each text becomes a content of its own with one part, so the turn and the prompt are not
  // merged. Neither generationConfig nor tools is set, and neither key appears.
  text.contents = {GeminiRequest::textContent("turn"), GeminiRequest::textContent("prompt")};
  EXPECT_JSON_EQ(text.toJson(), R"({"contents":[{"parts":[{"text":"turn"}]},{"parts":[{"text":"prompt"}]}]})");

  GeminiRequest jsonMode;
  jsonMode.contents = {GeminiRequest::textContent("quiz")};
  jsonMode.generationConfig = GeminiRequest::Config{"application/json"};
  EXPECT_JSON_EQ(
      jsonMode.toJson(),
      R"({"contents":[{"parts":[{"text":"quiz"}]}],"generationConfig":{"responseMimeType":"application/json"}})");

  GeminiRequest tools;
  GeminiRequest::Content content;
  GeminiRequest::Content::Part image;
  image.inlineData = GeminiRequest::Content::Part::InlineData{"image/jpeg", "AAEC"};
  GeminiRequest::Content::Part both;
  // Text and image data are independent members, so one part can carry both; the image-only part
  // must not gain a "text" key.
  both.text = "caption";
  both.inlineData = GeminiRequest::Content::Part::InlineData{"image/png", "BBB="};
  content.parts = {image, both};
  tools.contents = {content};
  ToolSchema schema;
  schema.properties.insert("ids", {"array", "Identifiers.", ToolSchema::Property::ArrayItem{"string"}});
  // From the outside in, the braces open the list of specs, one spec, its list of declarations and
  // the tool itself.
  tools.tools = QList<GeminiRequest::ToolSpec>{{{{"lookup", "Looks up.", schema}}}};
  EXPECT_JSON_EQ(tools.toJson(), R"({"contents":[{"parts":[
        {"inline_data":{"mime_type":"image/jpeg","data":"AAEC"}},
        {"text":"caption","inline_data":{"mime_type":"image/png","data":"BBB="}}]}],
      "tools":[{"function_declarations":[{"name":"lookup","description":"Looks up.","parameters":{
        "type":"object","properties":{"ids":{"type":"array","description":"Identifiers.","items":{"type":"string"}}},
        "required":[]}}]}]})");
  // A search of the raw bytes, valid because none of the texts used above contains the word.
  EXPECT_FALSE(tools.encode().contains("role"));
}

TEST(GeminiRecordsTest, ResponseDecoding) {
  // Missing candidates, null content and missing parts all count as zero parts, not as failures.
  // Only the first candidate is read: the row with two candidates expects 2 parts, not 3. Members
  // of the wrong type fail the whole body, such as args given as an array.
  const struct {
    const char* body;
    bool ok;
    int parts;
  } cases[] = {
      {"{}", true, 0},
      {R"({"candidates":[{"content":null}]})", true, 0},
      {R"({"candidates":[{"content":{"role":"model"}}]})", true, 0},
      {R"({"candidates":[{"content":{"parts":[{"text":"a"},{"text":"b"}]}},{"content":{"parts":[{"text":"c"}]}}]})",
       true, 2},
      {R"({"candidates":{}})", false, 0},
      {R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"x","args":[]}}]}}]})", false, 0},
      {R"({"candidates":[{"content":{"parts":[{"text":1}]}}]})", false, 0},
      {R"({"candidates":[1]})", false, 0},
  };
  for (const auto& c : cases) {
    const Result<GeminiResponse> response = GeminiResponse::decode(c.body);
    ASSERT_EQ(response.has_value(), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(response->firstCandidateParts().size(), c.parts) << c.body;
    }
  }

  // The last part spells its key function_call, and decoding must accept it just like
  // functionCall.
  const Result<GeminiResponse> calls = GeminiResponse::decode(R"({"candidates":[{"content":{"parts":[
      {"text":"thinking","functionCall":{"name":"find_pages","args":{"query":"entropy","max_pages":3}}},
      {"functionCall":{"name":"get_reading_progress"}},
      {"functionCall":{"name":"extract_pages","args":null}},
      {"function_call":{"name":"search_global","args":{"query":"x"}}}]}}]})");
  ASSERT_TRUE(calls);
  const QList<GeminiResponse::Part> parts = calls->firstCandidateParts();
  // Stops the test on a wrong count, since the lines below index parts 0 to 3.
  ASSERT_EQ(parts.size(), 4);
  EXPECT_EQ(parts[0].text, "thinking");
  EXPECT_EQ(parts[0].functionCall->name, "find_pages");
  EXPECT_EQ(stringArguments(*parts[0].functionCall->args),
            (QMap<QString, QString>{{"query", "entropy"}, {"max_pages", "3"}}));
  // Absent args and null args both end up unset, so code that reads them has to check before
  // dereferencing.
  EXPECT_EQ(parts[1].functionCall->args, std::nullopt);
  EXPECT_EQ(parts[2].functionCall->args, std::nullopt);
  EXPECT_EQ(parts[3].functionCall->name, "search_global");

  // The extra code member is ignored and the message is still read.
  const auto error = GeminiResponse::ErrorPayload::decode(R"({"error":{"code":400,"message":"API key not valid"}})");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error->message, "API key not valid");
}

}  // namespace
