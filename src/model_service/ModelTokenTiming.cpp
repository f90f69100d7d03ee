/*
 * Converts one token timing to a JSON object and back, as used for the entries of an answer's
 * "timings" array. All three keys are required when reading, and the first that is missing or
 * unreadable gives the error.
 */
#include "model_service/ModelTokenTiming.h"

#include "model_service/ModelServiceJson.h"

QJsonObject ModelTokenTiming::toJson() const {
  return QJsonObject{
      {QStringLiteral("token"), token}, {QStringLiteral("startTime"), startTime}, {QStringLiteral("endTime"), endTime}};
}

Result<ModelTokenTiming> ModelTokenTiming::fromJson(const QJsonObject& json) {
  using namespace ModelServiceJson;
  // optionalString() accepts an absent key; required() turns that absence into an error naming it.
  const auto token = required(optionalString(json, QStringLiteral("token")), QStringLiteral("token"));
  if (!token) return std::unexpected(token.error());
  const auto start = required(optionalNumber(json, QStringLiteral("startTime")), QStringLiteral("startTime"));
  if (!start) return std::unexpected(start.error());
  const auto end = required(optionalNumber(json, QStringLiteral("endTime")), QStringLiteral("endTime"));
  if (!end) return std::unexpected(end.error());
  return ModelTokenTiming{*token, *start, *end};
}
