/*
 * Checks how the Anthropic request records turn into JSON and how reply bodies turn back into
 * records. On the way out, records are built by hand and their toJson() result is compared by
 * structure with literal text, while encode() is searched as raw bytes. On the way in, tables of
 * bodies go through the static decode() functions, whose Result holds either a record or an error.
 * The last test covers the step after decoding, where a JSON value becomes plain text for tool
 * arguments.
 */
#include "ai/AnthropicRecords.h"
#include "ai/JsonTestSupport.h"

#include <QJsonDocument>

namespace {

TEST(AnthropicRecordsTest, RequestLeavesOutAbsentMembers) {
  AgentRequest request;
  request.model = "claude-sonnet-4-6";
  request.max_tokens = 4096;
  // An empty system prompt is still a present member and is written as "system":"", whereas tools
  // and tool_choice, not yet set here, leave no key at all.
  request.system = "";
  request.messages = {{"user", QString("Hi")}};
  EXPECT_JSON_EQ(
      request.toJson(),
      R"({"model":"claude-sonnet-4-6","max_tokens":4096,"system":"","messages":[{"role":"user","content":"Hi"}]})");
  // This searches the encoded bytes, so it works only while no text in the request itself contains
  // the word null.
  EXPECT_FALSE(request.encode().contains("null"));
  // A line break inside a JSON string is escaped, so a raw one could only come from indented
  // output.
  EXPECT_FALSE(request.encode().contains('\n')) << "compact";

  ToolSchema schema;
  schema.properties.insert("ids", {"array", "Identifiers.", ToolSchema::Property::ArrayItem{"string"}});
  schema.properties.insert("q", {"string", "Query.", std::nullopt});
  // The same request is extended, so the earlier members must come out unchanged beside the new
  // ones. The second tool has an empty schema, which still writes "properties":{} and
  // "required":[] instead of dropping them.
  request.tools = QList<AgentTool>{{"lookup", "Looks up.", schema}, {"noop", "Nothing.", ToolSchema{}}};
  request.tool_choice = ToolChoice{"tool", QString("lookup")};
  EXPECT_JSON_EQ(request.toJson(), R"({"model":"claude-sonnet-4-6","max_tokens":4096,"system":"",
      "messages":[{"role":"user","content":"Hi"}],
      "tools":[{"name":"lookup","description":"Looks up.","input_schema":{"type":"object","properties":{
                  "ids":{"type":"array","description":"Identifiers.","items":{"type":"string"}},
                  "q":{"type":"string","description":"Query."}},"required":[]}},
               {"name":"noop","description":"Nothing.","input_schema":{"type":"object","properties":{},"required":[]}}],
      "tool_choice":{"type":"tool","name":"lookup"}})");
  // The extra parentheses are needed because the preprocessor splits macro arguments at commas
  // inside braces. With no tool name, only the type is written.
  EXPECT_JSON_EQ((ToolChoice{"auto", std::nullopt}.toJson()), R"({"type":"auto"})");
}

TEST(AnthropicRecordsTest, FlexContentIsABareStringOrBlockArray) {
  AgentFlexMessage text{"assistant", QString("plain")};
  EXPECT_JSON_EQ(text.toJson(), R"({"role":"assistant","content":"plain"})");

  // Image takes the data first and the media type second, and the JSON nests both under "source".
  // Block order is part of the check, since arrays compare in order: the caption must stay ahead
  // of its image.
  AgentFlexMessage blocks{"user", QList<AgentContentBlock>{{AgentContentBlock::Text{"Figure 1:"}},
                                                           {AgentContentBlock::Image{"AAEC", "image/jpeg"}},
                                                           {AgentContentBlock::Text{"question"}}}};
  EXPECT_JSON_EQ(blocks.toJson(), R"({"role":"user","content":[
      {"type":"text","text":"Figure 1:"},
      {"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"AAEC"}},
      {"type":"text","text":"question"}]})");
  EXPECT_JSON_EQ((AgentMessageSimple{"user", "q"}.toJson()), R"({"role":"user","content":"q"})");

  Req req{"m", 4096, "You are a quiz generator.", {{"user", "prompt"}}};
  EXPECT_JSON_EQ(
      req.toJson(),
      R"({"model":"m","max_tokens":4096,"system":"You are a quiz generator.","messages":[{"role":"user","content":"prompt"}]})");
}

TEST(AnthropicRecordsTest, ResponseDecoding) {
  // The blocks column counts only where ok is true. A null or missing content decodes to no list
  // (-1), which differs from an empty list (0). One bad block fails the whole body, as with a
  // missing type or a numeric text, but unknown block types and extra members pass. A tool input
  // may be null, yet not an array.
  const struct {
    const char* body;
    bool ok;
    int blocks;  // -1: no content
  } cases[] = {
      {R"({"content":null})", true, -1},
      {R"({})", true, -1},
      {R"({"content":[],"stop_reason":"end_turn","usage":{"x":1}})", true, 0},
      {R"({"content":[{"type":"thinking"}]})", true, 1},
      {R"({"content":[{"text":"no type"}]})", false, 0},
      {R"({"content":[{"type":"text","text":5}]})", false, 0},
      {R"({"content":"text"})", false, 0},
      {R"({"content":[{"type":"tool_use","input":[1]}]})", false, 0},
      {R"({"content":[{"type":"tool_use","input":null}]})", true, 1},
      {R"([1,2])", false, 0},
      {"not json", false, 0},
  };
  for (const auto& c : cases) {
    const Result<AgentResponse> response = AgentResponse::decode(c.body);
    // ASSERT stops the test here, because the lines below read the value or the error that c.ok
    // promises.
    ASSERT_EQ(response.has_value(), c.ok) << c.body;
    if (!c.ok) {
      EXPECT_FALSE(response.error().message.isEmpty());
      continue;
    }
    EXPECT_EQ(response->content ? int(response->content->size()) : -1, c.blocks) << c.body;
  }

  const Result<AgentResponse> toolUse = AgentResponse::decode(R"({"content":[
      {"type":"text","text":"Let me look."},
      {"type":"tool_use","id":"tu_1","name":"find_pages","input":{"query":"entropy","max_pages":3,"scale":2.5,
        "deep":true,"none":null,"nested":{"a":[1,2]},"list":[1,2],"neg":-7,"whole":6.0}}],"stop_reason":"tool_use"})");
  ASSERT_TRUE(toolUse);
  EXPECT_EQ(toolUse->stop_reason, "tool_use");
  // Index 1 is the tool call, as the text block comes first. The reference points into toolUse,
  // which must outlive it.
  const AgentResponse::ContentBlock& block = toolUse->content->at(1);
  EXPECT_EQ(block.id, "tu_1");
  EXPECT_EQ(block.name, "find_pages");
  // Argument values are flattened to text: 6.0 loses its fraction and becomes "6", nested objects
  // and lists become compact JSON, and null keeps its key with an empty text. Comparing whole maps
  // also catches missing or extra keys.
  const QMap<QString, QString> expected = {{"query", "entropy"}, {"max_pages", "3"}, {"scale", "2.5"},
                                           {"deep", "true"},     {"none", ""},       {"nested", R"({"a":[1,2]})"},
                                           {"list", "[1,2]"},    {"neg", "-7"},      {"whole", "6"}};
  EXPECT_EQ(stringArguments(*block.input), expected);
}

TEST(AnthropicRecordsTest, ErrorPayloadAndPlainReply) {
  // A body can decode well and still carry no error: {"other":1} gives ok without info, while
  // {"error":{}} gives info without a message. Callers therefore have two levels to check before
  // reading the message.
  const struct {
    const char* body;
    bool ok;
    bool hasInfo;
    std::optional<QString> message;
  } cases[] = {
      {R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", true, true, "Overloaded"},
      {R"({"error":{}})", true, true, std::nullopt},
      {R"({"other":1})", true, false, std::nullopt},
      {R"({"error":"text"})", false, false, std::nullopt},
      {R"({"error":{"message":404}})", false, false, std::nullopt},
      {"", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto payload = AgentResponse::ErrorPayload::decode(c.body);
    ASSERT_EQ(payload.has_value(), c.ok) << c.body;
    if (!c.ok) continue;
    // Must hold before the message is read through payload->error below.
    ASSERT_EQ(payload->error.has_value(), c.hasInfo) << c.body;
    if (c.hasInfo) {
      EXPECT_EQ(payload->error->message, c.message) << c.body;
    }
  }

  const Result<Resp> resp = Resp::decode(R"({"content":[{"type":"tool_use","id":"x"},{"type":"text","text":"{}"}]})");
  ASSERT_TRUE(resp);
  ASSERT_EQ(resp->content->size(), 2);
  // A block without text keeps its place in the list with an unset text, so positions match the
  // reply. The second block's "{}" stays a string and is not parsed.
  EXPECT_EQ(resp->content->at(0).text, std::nullopt);
  EXPECT_EQ(resp->content->at(1).text, "{}");
  EXPECT_FALSE(Resp::decode(R"({"content":[{"text":"x"}]})"));
}

TEST(JSONValueTest, TextForms) {
  // Each value sits in an array so that the document has an array at its top level, and the loop
  // takes element 0. Whole numbers print without a fraction, even 9007199254740992 (2 to the power
  // 53), but 1e20, too large for a 64-bit integer, prints as "1e+20".
  const struct {
    const char* json;  // one value inside an array
    const char* text;
  } cases[] = {
      {R"(["entropy"])", "entropy"},
      {"[3]", "3"},
      {"[6.0]", "6"},
      {"[2.5]", "2.5"},
      {"[-7]", "-7"},
      {"[0.1]", "0.1"},
      {"[1e20]", "1e+20"},
      {"[true]", "true"},
      {"[false]", "false"},
      {"[null]", ""},
      {R"([{"b":[1, 2]}])", R"({"b":[1,2]})"},
      {"[[1, 2]]", "[1,2]"},
      {"[9007199254740992]", "9007199254740992"},
  };
  for (const auto& c : cases) {
    const QJsonValue value = QJsonDocument::fromJson(c.json).array().at(0);
    EXPECT_EQ(JSONValue::fromJson(value).stringValue(), c.text) << c.json;
  }
  // Undefined cannot be written as JSON text, so it is built directly here; it has to come back as
  // Null.
  EXPECT_EQ(JSONValue::fromJson(QJsonValue(QJsonValue::Undefined)).json(), QJsonValue(QJsonValue::Null));
}

}  // namespace
