/*
 * Writes Gemini request bodies and reads the replies. A request is assembled from nested `toJson`
 * calls in which optional members without a value leave no key behind, and `encode` makes the
 * bytes. `decode` descends from candidates to content to parts, using `objectList` for the arrays
 * and `readPart` for the leaves, and stops at the first member of the wrong type. Absence is not
 * an error at any of these levels; `firstCandidateParts` later folds it into an empty list.
 */
#include "ai/GeminiRecords.h"

#include "base/JsonFields.h"

#include <QJsonArray>

QJsonObject GeminiRequest::Content::Part::toJson() const {
  // The two members are independent: a part with both set writes both keys, and one with neither
  // becomes `{}`.
  QJsonObject object;
  if (text) object.insert(QStringLiteral("text"), *text);
  if (inlineData) {
    object.insert(QStringLiteral("inline_data"), QJsonObject{{QStringLiteral("mime_type"), inlineData->mimeType},
                                                             {QStringLiteral("data"), inlineData->data}});
  }
  return object;
}

QJsonObject GeminiRequest::Content::toJson() const {
  QJsonArray array;
  for (const Part& part : parts) array.append(part.toJson());
  QJsonObject object{{QStringLiteral("parts"), array}};
  if (role) object.insert(QStringLiteral("role"), *role);
  return object;
}

QJsonObject GeminiRequest::ToolSpec::Declaration::toJson() const {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("description"), description},
          {QStringLiteral("parameters"), parameters.toJson()}};
}

QJsonObject GeminiRequest::ToolSpec::toJson() const {
  QJsonArray array;
  for (const Declaration& declaration : functionDeclarations) array.append(declaration.toJson());
  // The array is written even when there are no declarations.
  return {{QStringLiteral("function_declarations"), array}};
}

QJsonObject GeminiRequest::toJson() const {
  QJsonArray contentArray;
  for (const Content& content : contents) contentArray.append(content.toJson());
  QJsonObject object{{QStringLiteral("contents"), contentArray}};
  // The instruction is an ordinary `Content`, so `textContent` can build it; its role is written
  // only if someone set one.
  if (systemInstruction) object.insert(QStringLiteral("systemInstruction"), systemInstruction->toJson());
  // An unset optional omits "tools", while an empty list is sent as `[]`.
  if (tools) {
    QJsonArray toolArray;
    for (const ToolSpec& tool : *tools) toolArray.append(tool.toJson());
    object.insert(QStringLiteral("tools"), toolArray);
  }
  if (generationConfig) {
    object.insert(QStringLiteral("generationConfig"),
                  QJsonObject{{QStringLiteral("responseMimeType"), generationConfig->responseMimeType}});
  }
  return object;
}

QByteArray GeminiRequest::encode() const { return compactJson(toJson()); }

// The role is left unset, so a caller that sends a conversation has to set "user" or "model" on
// the returned content.
GeminiRequest::Content GeminiRequest::textContent(const QString& text) {
  Content content;
  Content::Part part;
  part.text = text;
  content.parts.append(part);
  return content;
}

namespace {

// Every element of an optional array member, as objects.
Result<std::optional<QList<QJsonObject>>> objectList(const QJsonObject& object, const QString& key) {
  const auto array = JsonFields::optionalArray(object, key);
  if (!array) return std::unexpected(array.error());
  // Absence is a success without a value, distinct from the empty list that `[]` produces.
  if (!*array) return std::optional<QList<QJsonObject>>();
  QList<QJsonObject> objects;
  for (const QJsonValue& value : **array) {
    // A single element of another type fails the list, and the message names the array's key
    // because an element has none of its own.
    if (!value.isObject()) return JsonFields::wrongType(key, "an array of objects");
    objects.append(value.toObject());
  }
  return std::optional<QList<QJsonObject>>(objects);
}

Result<GeminiResponse::Part> readPart(const QJsonObject& object) {
  GeminiResponse::Part part;
  auto text = JsonFields::optionalString(object, QStringLiteral("text"));
  if (!text) return std::unexpected(text.error());
  part.text = *text;
  const QString camelKey = QStringLiteral("functionCall");
  // The camelCase key wins whenever it is present, even with a null value; the snake_case key is
  // looked up only when the other is not there at all. The chosen key also appears in the message
  // if the member is not an object.
  const QString callKey = object.contains(camelKey) ? camelKey : QStringLiteral("function_call");
  auto call = JsonFields::optionalObject(object, callKey);
  if (!call) return std::unexpected(call.error());
  if (*call) {
    GeminiResponse::FunctionCall functionCall;
    // A call without a name is still recorded as a call, so users of `functionCall` must check
    // `name` before relying on it.
    auto name = JsonFields::optionalString(**call, QStringLiteral("name"));
    if (!name) return std::unexpected(name.error());
    functionCall.name = *name;
    auto args = JsonFields::optionalObject(**call, QStringLiteral("args"));
    if (!args) return std::unexpected(args.error());
    // Missing "args" leaves the optional empty, while `{}` yields an empty map. The argument
    // values can be of any JSON type.
    if (*args) {
      JSONArguments arguments;
      for (auto it = (*args)->constBegin(); it != (*args)->constEnd(); ++it) {
        arguments.insert(it.key(), JSONValue::fromJson(it.value()));
      }
      functionCall.args = arguments;
    }
    part.functionCall = functionCall;
  }
  return part;
}

}  // namespace

Result<GeminiResponse> GeminiResponse::decode(const QByteArray& body) {
  const Result<QJsonObject> root = JsonFields::object(body);
  if (!root) return std::unexpected(root.error());
  GeminiResponse response;
  auto candidates = objectList(*root, QStringLiteral("candidates"));
  if (!candidates) return std::unexpected(candidates.error());
  // A reply without candidates, such as `{}`, decodes successfully and leaves `candidates` unset.
  if (!*candidates) return response;
  QList<Candidate> list;
  for (const QJsonObject& candidateObject : **candidates) {
    Candidate candidate;
    auto content = JsonFields::optionalObject(candidateObject, QStringLiteral("content"));
    if (!content) return std::unexpected(content.error());
    // A candidate without content is still appended, so positions in the list match those in the
    // reply.
    if (*content) {
      Candidate::Content candidateContent;
      auto parts = objectList(**content, QStringLiteral("parts"));
      if (!parts) return std::unexpected(parts.error());
      if (*parts) {
        QList<Part> partList;
        for (const QJsonObject& partObject : **parts) {
          Result<Part> part = readPart(partObject);
          if (!part) return std::unexpected(part.error());
          partList.append(*part);
        }
        candidateContent.parts = partList;
      }
      candidate.content = candidateContent;
    }
    list.append(candidate);
  }
  response.candidates = list;
  return response;
}

QList<GeminiResponse::Part> GeminiResponse::firstCandidateParts() const {
  // The emptiness test has to come before `first()`, which must not be called on an empty list.
  // Candidates after the first are ignored, and the caller cannot tell a missing level from an
  // empty parts list.
  if (!candidates || candidates->isEmpty()) return {};
  const Candidate& first = candidates->first();
  if (!first.content || !first.content->parts) return {};
  return *first.content->parts;
}
