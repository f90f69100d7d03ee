#pragma once

#include "base/Error.h"
#include "model_service/ClientError.h"
#include "model_service/ModelTokenTiming.h"
#include "model_service/TarnwickModelServiceProtocol.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The service's answer to one request. `version`, `success` and `timings` are always written and
// required when read; an unknown error code fails the whole answer.
struct ModelServiceResponse {
  qint64 version = TarnwickModelServiceProtocol::version;
  bool success = false;
  std::optional<QString> message;
  std::optional<ModelServiceErrorCode> errorCode;
  std::optional<QString> outputPath;
  std::optional<QString> transcript;
  QList<ModelTokenTiming> timings;

  static ModelServiceResponse succeeded() { return ModelServiceResponse{.success = true}; }
  static ModelServiceResponse failed(const QString& message, std::optional<ModelServiceErrorCode> code = std::nullopt) {
    return ModelServiceResponse{.success = false, .message = message, .errorCode = code};
  }

  QJsonObject toJson() const;
  QByteArray encode() const;
  static Result<ModelServiceResponse> fromJson(const QJsonObject& json);
  static Result<ModelServiceResponse> decode(const QByteArray& bytes);

  bool operator==(const ModelServiceResponse&) const = default;
};
