/*
 * Builds the JSON bodies of Anthropic requests and reads the replies back into records. Encoding
 * runs downwards: `encode` calls `toJson`, which calls the `toJson` of every nested record, and
 * `compactJson` turns the finished object into bytes. Decoding runs the other way: the body is
 * parsed to a root object, `readBlocks` walks its "content" array, and a lambda turns each element
 * into a block. The first error is passed straight up, so a caller receives either a whole reply
 * or a failure.
 */
#include "ai/AnthropicRecords.h"

#include "base/JsonFields.h"

#include <QJsonArray>

QJsonObject AgentTool::toJson() const {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("description"), description},
          {QStringLiteral("input_schema"), input_schema.toJson()}};
}

QJsonObject ToolChoice::toJson() const {
  QJsonObject object{{QStringLiteral("type"), type}};
  // A choice without a name is written as an object with "type" alone; no null placeholder is
  // sent.
  if (name) object.insert(QStringLiteral("name"), *name);
  return object;
}

QJsonObject AgentContentBlock::toJson() const {
  if (const auto* text = std::get_if<Text>(&kind)) {
    return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text->text}};
  }
  // `std::get` cannot throw here because `Text` was ruled out above and `Image` is the only other
  // alternative. A third alternative in `kind` would need its own branch before this line, or it
  // would end in `std::bad_variant_access`.
  const auto& image = std::get<Image>(kind);
  return {{QStringLiteral("type"), QStringLiteral("image")},
          {QStringLiteral("source"), QJsonObject{{QStringLiteral("type"), QStringLiteral("base64")},
                                                 {QStringLiteral("media_type"), image.mediaType},
                                                 {QStringLiteral("data"), image.base64}}}};
}

QJsonObject AgentFlexMessage::toJson() const {
  QJsonObject object{{QStringLiteral("role"), role}};
  // The variant decides the JSON type of "content": a `QString` becomes a bare string, a list
  // becomes an array, and an empty list still becomes `[]`.
  if (const auto* text = std::get_if<QString>(&content)) {
    object.insert(QStringLiteral("content"), *text);
  } else {
    QJsonArray blocks;
    for (const AgentContentBlock& block : std::get<QList<AgentContentBlock>>(content)) blocks.append(block.toJson());
    object.insert(QStringLiteral("content"), blocks);
  }
  return object;
}

QJsonObject AgentMessageSimple::toJson() const {
  return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

QJsonObject AgentRequest::toJson() const {
  QJsonArray messageArray;
  for (const AgentFlexMessage& message : messages) messageArray.append(message.toJson());
  // These four keys are written whatever their values, so a request whose `max_tokens` was not set
  // sends 0.
  QJsonObject object{{QStringLiteral("model"), model},
                     {QStringLiteral("max_tokens"), max_tokens},
                     {QStringLiteral("system"), system},
                     {QStringLiteral("messages"), messageArray}};
  // Only an unset optional drops the key; a list that is set but empty is written as `"tools":
  // []`.
  if (tools) {
    QJsonArray toolArray;
    for (const AgentTool& tool : *tools) toolArray.append(tool.toJson());
    object.insert(QStringLiteral("tools"), toolArray);
  }
  if (tool_choice) object.insert(QStringLiteral("tool_choice"), tool_choice->toJson());
  return object;
}

QByteArray AgentRequest::encode() const { return compactJson(toJson()); }

namespace {

// Shared by both replies: "content" as a list of objects, each read by `read`.
template <typename Block, typename Read>
Result<std::optional<QList<Block>>> readBlocks(const QJsonObject& root, Read read) {
  const auto array = JsonFields::optionalArray(root, QStringLiteral("content"));
  if (!array) return std::unexpected(array.error());
  // The result has two layers: the outer one reports failure, the inner one absence. A missing or
  // null "content" is therefore a success without a value, while `[]` gives a list with no blocks.
  if (!*array) return std::optional<QList<Block>>();
  QList<Block> blocks;
  for (const QJsonValue& value : **array) {
    // One element that is not an object rejects the whole reply instead of being skipped.
    if (!value.isObject()) return JsonFields::wrongType(QStringLiteral("content"), "an array of objects");
    Result<Block> block = read(value.toObject());
    if (!block) return std::unexpected(block.error());
    blocks.append(*block);
  }
  return std::optional<QList<Block>>(blocks);
}

}  // namespace

Result<AgentResponse> AgentResponse::decode(const QByteArray& body) {
  const Result<QJsonObject> root = JsonFields::object(body);
  if (!root) return std::unexpected(root.error());
  AgentResponse response;
  auto blocks = readBlocks<ContentBlock>(*root, [](const QJsonObject& object) -> Result<ContentBlock> {
    ContentBlock block;
    auto type = JsonFields::requiredString(object, QStringLiteral("type"));
    if (!type) return std::unexpected(type.error());
    block.type = *type;
    // The three optional strings share one reading path. Each pair holds a key and the address of
    // its member in `block`, so the assignment through `field` fills the block itself although the
    // pair is a copy.
    for (auto [key, field] :
         {std::pair{QStringLiteral("text"), &block.text}, std::pair{QStringLiteral("id"), &block.id},
          std::pair{QStringLiteral("name"), &block.name}}) {
      auto value = JsonFields::optionalString(object, key);
      if (!value) return std::unexpected(value.error());
      *field = *value;
    }
    auto input = JsonFields::optionalObject(object, QStringLiteral("input"));
    if (!input) return std::unexpected(input.error());
    // An absent "input" leaves the optional empty, whereas `{}` stores an empty map, so a caller
    // can tell the two apart.
    if (*input) {
      JSONArguments arguments;
      for (auto it = (*input)->constBegin(); it != (*input)->constEnd(); ++it) {
        // Only "input" itself is type-checked; its values may be of any JSON type, because
        // `fromJson` has no failure path.
        arguments.insert(it.key(), JSONValue::fromJson(it.value()));
      }
      block.input = arguments;
    }
    return block;
  });
  if (!blocks) return std::unexpected(blocks.error());
  response.content = *blocks;
  auto stop = JsonFields::optionalString(*root, QStringLiteral("stop_reason"));
  if (!stop) return std::unexpected(stop.error());
  response.stop_reason = *stop;
  return response;
}

QJsonObject Msg::toJson() const { return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}}; }

QJsonObject Req::toJson() const {
  QJsonArray messageArray;
  for (const Msg& message : messages) messageArray.append(message.toJson());
  return {{QStringLiteral("model"), model},
          {QStringLiteral("max_tokens"), max_tokens},
          {QStringLiteral("system"), system},
          {QStringLiteral("messages"), messageArray}};
}

QByteArray Req::encode() const { return compactJson(toJson()); }

Result<Resp> Resp::decode(const QByteArray& body) {
  const Result<QJsonObject> root = JsonFields::object(body);
  if (!root) return std::unexpected(root.error());
  // Reads just the two members this reply needs. `{"type":"text","text":"Hi"}` becomes a block
  // with both set; without "text" the block is kept with an empty optional, but without "type" the
  // whole decode fails.
  auto blocks = readBlocks<Block>(*root, [](const QJsonObject& object) -> Result<Block> {
    auto type = JsonFields::requiredString(object, QStringLiteral("type"));
    if (!type) return std::unexpected(type.error());
    auto text = JsonFields::optionalString(object, QStringLiteral("text"));
    if (!text) return std::unexpected(text.error());
    return Block{*type, *text};
  });
  if (!blocks) return std::unexpected(blocks.error());
  return Resp{*blocks};
}
