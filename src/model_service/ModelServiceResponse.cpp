/*
 * Turns an answer into compact JSON and back, the counterpart of the request code. encode() wraps
 * toJson(); decode() parses the bytes, requires an object and hands it to fromJson(), which stops
 * at the first bad key. Each timing converts itself, and one that cannot be read fails the whole
 * answer.
 */
#include "model_service/ModelServiceResponse.h"

#include "model_service/ModelServiceJson.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject ModelServiceResponse::toJson() const {
  QJsonArray timingArray;
  // With no timings this still writes an empty array, which fromJson() needs: it refuses an answer
  // without the key.
  for (const auto& timing : timings) timingArray.append(timing.toJson());
  QJsonObject json{{QStringLiteral("version"), version},
                   {QStringLiteral("success"), success},
                   {QStringLiteral("timings"), timingArray}};
  if (message) json.insert(QStringLiteral("message"), *message);
  if (errorCode) json.insert(QStringLiteral("errorCode"), rawValue(*errorCode));
  if (outputPath) json.insert(QStringLiteral("outputPath"), *outputPath);
  if (transcript) json.insert(QStringLiteral("transcript"), *transcript);
  return json;
}

QByteArray ModelServiceResponse::encode() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

Result<ModelServiceResponse> ModelServiceResponse::fromJson(const QJsonObject& json) {
  using namespace ModelServiceJson;
  ModelServiceResponse response;
  const auto version = required(optionalInteger(json, QStringLiteral("version")), QStringLiteral("version"));
  if (!version) return std::unexpected(version.error());
  // Only stored: a version other than this side's own does not fail the reading.
  response.version = *version;
  const auto success = required(optionalBool(json, QStringLiteral("success")), QStringLiteral("success"));
  if (!success) return std::unexpected(success.error());
  response.success = *success;

  // The result has two layers: the outer one fails when the key cannot be read as a string, the
  // inner one is empty when the key is absent. The keys below follow the same pattern.
  const auto message = optionalString(json, QStringLiteral("message"));
  if (!message) return std::unexpected(message.error());
  response.message = *message;
  const auto code = optionalString(json, QStringLiteral("errorCode"));
  if (!code) return std::unexpected(code.error());
  if (*code) {
    // The first star opens the Result, the second the optional. An absent code skips this block
    // and leaves errorCode empty.
    response.errorCode = modelServiceErrorCode(**code);
    if (!response.errorCode) return fail(QStringLiteral("unknown error code \"%1\"").arg(**code));
  }
  const auto outputPath = optionalString(json, QStringLiteral("outputPath"));
  if (!outputPath) return std::unexpected(outputPath.error());
  response.outputPath = *outputPath;
  const auto transcript = optionalString(json, QStringLiteral("transcript"));
  if (!transcript) return std::unexpected(transcript.error());
  response.transcript = *transcript;

  const QJsonValue timings = json.value(QStringLiteral("timings"));
  // value() gives an undefined value for an absent key, so this one test catches both a missing
  // key and a value of another type. An empty array passes.
  if (!timings.isArray()) return fail(QStringLiteral("\"timings\" is missing"));
  for (const QJsonValue& item : timings.toArray()) {
    if (!item.isObject()) return fail(QStringLiteral("a timing is not an object"));
    auto timing = ModelTokenTiming::fromJson(item.toObject());
    if (!timing) return std::unexpected(timing.error());
    response.timings.append(*timing);
  }
  return response;
}

Result<ModelServiceResponse> ModelServiceResponse::decode(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) return fail(error.errorString());
  if (!document.isObject()) return fail(QStringLiteral("the answer is not a JSON object"));
  return fromJson(document.object());
}
