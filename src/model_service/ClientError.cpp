/*
 * Turns failure codes into their text form and back, and renders a ClientError for logs through
 * the same text.
 */
#include "model_service/ClientError.h"

QString rawValue(ModelServiceErrorCode code) {
  switch (code) {
    case ModelServiceErrorCode::liveSessionInactive: return QStringLiteral("liveSessionInactive");
    case ModelServiceErrorCode::liveSessionSuperseded: return QStringLiteral("liveSessionSuperseded");
  }
  return {};
}

std::optional<ModelServiceErrorCode> modelServiceErrorCode(const QString& raw) {
  // Reading back compares with rawValue(), so a new enumerator must join this list too, or its
  // text yields nullopt.
  for (auto code : {ModelServiceErrorCode::liveSessionInactive, ModelServiceErrorCode::liveSessionSuperseded}) {
    if (rawValue(code) == raw) return code;
  }
  return std::nullopt;
}

QString ClientError::debugDescription() const {
  return QStringLiteral("ClientError(message: \"%1\", retryable: %2, code: %3)")
      .arg(message, retryable ? QStringLiteral("true") : QStringLiteral("false"),
           code ? rawValue(*code) : QStringLiteral("none"));
}
