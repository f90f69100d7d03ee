/*
 * Turns a request into compact JSON and back. Outgoing, encode() serialises what toJson() builds;
 * incoming, decode() parses the bytes, insists on an object and leaves the fields to fromJson().
 * Both directions share one table of operation names, indexed by the enum. Failures come back as
 * Result errors, and the first one ends the reading, so a caller gets a whole request or none.
 */
#include "model_service/ModelServiceRequest.h"

#include "model_service/ModelServiceJson.h"

#include <QJsonDocument>

#include <array>

namespace {
// The position of a name is the numeric value of its enumerator: "warmParakeet" stands at index 7
// because Operation::warmParakeet is 7. Names and enum must keep the same order, since a swapped
// pair still compiles but sends the wrong operation.
constexpr std::array operationNames{
    "ping",
    "warmKokoro",
    "setKokoroContinuousActive",
    "synthesizeKokoro",
    "warmSupertonic",
    "setSupertonicContinuousActive",
    "synthesizeSupertonic",
    "warmParakeet",
    "startParakeet",
    "processParakeet",
    "finishParakeet",
    "releaseParakeet",
    "shutdown",
};
// shutdown is 12, so 13 names are needed. This checks the count, not the order, and holds only
// while shutdown stays the last enumerator.
static_assert(operationNames.size() == static_cast<size_t>(ModelServiceRequest::Operation::shutdown) + 1);
}  // namespace

QString ModelServiceRequest::rawValue(Operation operation) {
  return QString::fromLatin1(operationNames[static_cast<size_t>(operation)]);
}

std::optional<ModelServiceRequest::Operation> ModelServiceRequest::operationFromRawValue(const QString& raw) {
  for (size_t i = 0; i < operationNames.size(); ++i) {
    if (raw == QLatin1String(operationNames[i])) return static_cast<Operation>(i);
  }
  return std::nullopt;
}

QJsonObject ModelServiceRequest::toJson() const {
  QJsonObject json{{QStringLiteral("version"), version_}, {QStringLiteral("operation"), rawValue(operation)}};
  if (text) json.insert(QStringLiteral("text"), *text);
  if (voice) json.insert(QStringLiteral("voice"), *voice);
  if (language) json.insert(QStringLiteral("language"), *language);
  if (totalSteps) json.insert(QStringLiteral("totalSteps"), *totalSteps);
  if (speed) json.insert(QStringLiteral("speed"), static_cast<double>(*speed));
  if (outputPath) json.insert(QStringLiteral("outputPath"), *outputPath);
  // QUuid::fromString() in fromJson() reads this form back, with or without braces and in either
  // letter case.
  if (sessionID) json.insert(QStringLiteral("sessionID"), sessionID->toString(QUuid::WithoutBraces).toUpper());
  if (sampleRate) json.insert(QStringLiteral("sampleRate"), *sampleRate);
  if (channelCount) json.insert(QStringLiteral("channelCount"), *channelCount);
  if (active) json.insert(QStringLiteral("active"), *active);
  if (languageModel) json.insert(QStringLiteral("languageModel"), *languageModel);
  return json;
}

QByteArray ModelServiceRequest::encode() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

Result<ModelServiceRequest> ModelServiceRequest::fromJson(const QJsonObject& json) {
  using namespace ModelServiceJson;
  const auto version = required(optionalInteger(json, QStringLiteral("version")), QStringLiteral("version"));
  if (!version) return std::unexpected(version.error());
  const auto operationName = required(optionalString(json, QStringLiteral("operation")), QStringLiteral("operation"));
  if (!operationName) return std::unexpected(operationName.error());
  const auto operation = operationFromRawValue(*operationName);
  if (!operation) return fail(QStringLiteral("unknown operation \"%1\"").arg(*operationName));

  ModelServiceRequest request(*operation);
  // Replaces the version set by the constructor with the one received, which is not judged here:
  // the server compares it and can then answer with a mismatch.
  request.version_ = *version;
  // Moves one read result into its field. The outer layer of `read` is an error, the inner one an
  // optional, so an absent key is no failure and leaves the field empty.
  auto take = [&](auto read, auto& field) -> std::optional<Error> {
    if (!read) return read.error();
    field = *read;
    return std::nullopt;
  };
  std::optional<double> speed;
  std::optional<QString> session;
  // The whole list is evaluated, left to right, before the loop body first runs. Later keys are
  // therefore read even after a bad one, and the error returned is the first in this order.
  for (auto error : {
           take(optionalString(json, QStringLiteral("text")), request.text),
           take(optionalString(json, QStringLiteral("voice")), request.voice),
           take(optionalString(json, QStringLiteral("language")), request.language),
           take(optionalInteger(json, QStringLiteral("totalSteps")), request.totalSteps),
           take(optionalNumber(json, QStringLiteral("speed")), speed),
           take(optionalString(json, QStringLiteral("outputPath")), request.outputPath),
           take(optionalString(json, QStringLiteral("sessionID")), session),
           take(optionalNumber(json, QStringLiteral("sampleRate")), request.sampleRate),
           take(optionalInteger(json, QStringLiteral("channelCount")), request.channelCount),
           take(optionalBool(json, QStringLiteral("active")), request.active),
           take(optionalString(json, QStringLiteral("languageModel")), request.languageModel),
       }) {
    if (error) return std::unexpected(*error);
  }
  if (speed) request.speed = static_cast<float>(*speed);
  if (session) {
    const QUuid uuid = QUuid::fromString(*session);
    // Malformed text parses to the null UUID, so a session ID made only of zeros is refused as
    // well.
    if (uuid.isNull()) return fail(QStringLiteral("\"sessionID\" is not a UUID"));
    request.sessionID = uuid;
  }
  return request;
}

Result<ModelServiceRequest> ModelServiceRequest::decode(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) return fail(error.errorString());
  if (!document.isObject()) return fail(QStringLiteral("the request is not a JSON object"));
  return fromJson(document.object());
}
