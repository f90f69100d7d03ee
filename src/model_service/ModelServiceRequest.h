#pragma once

#include "base/Error.h"
#include "model_service/TarnwickModelServiceProtocol.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One request to the local model service. Every field but `version` and `operation` is written only
// when present; the version is fixed by the protocol and cannot be chosen by callers.
class ModelServiceRequest {
 public:
  enum class Operation {
    ping,
    warmKokoro,
    setKokoroContinuousActive,
    synthesizeKokoro,
    warmSupertonic,
    setSupertonicContinuousActive,
    synthesizeSupertonic,
    warmParakeet,
    startParakeet,
    processParakeet,
    finishParakeet,
    releaseParakeet,
    shutdown,
  };

  explicit ModelServiceRequest(Operation operation = Operation::ping)
      : operation(operation), version_(TarnwickModelServiceProtocol::version) {}

  qint64 version() const { return version_; }

  Operation operation;
  std::optional<QString> text;
  std::optional<QString> voice;
  std::optional<QString> language;
  std::optional<qint64> totalSteps;
  std::optional<float> speed;
  std::optional<QString> outputPath;
  std::optional<QUuid> sessionID;
  std::optional<double> sampleRate;
  std::optional<qint64> channelCount;
  std::optional<bool> active;
  // Live transcription: the ARPA file of the open document's words, which the recogniser weighs
  // beside its general model (a file in ModelServicePaths::documentLanguageModelFolder()).
  std::optional<QString> languageModel;

  QJsonObject toJson() const;
  // Compact UTF-8 JSON, as it travels in a frame.
  QByteArray encode() const;
  // The service's side: `version` and `operation` are required, an unknown operation fails,
  // every other key is optional and unknown keys are ignored.
  static Result<ModelServiceRequest> fromJson(const QJsonObject& json);
  static Result<ModelServiceRequest> decode(const QByteArray& bytes);

  static QString rawValue(Operation operation);
  static std::optional<Operation> operationFromRawValue(const QString& raw);

  bool operator==(const ModelServiceRequest&) const = default;

 private:
  qint64 version_;
};
