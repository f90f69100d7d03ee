#pragma once

#include "base/Error.h"

#include <QString>

#include <expected>
#include <optional>

// Classes of live-session failures the service reports; the live transcriber reacts to each.
enum class ModelServiceErrorCode { liveSessionInactive, liveSessionSuperseded };

QString rawValue(ModelServiceErrorCode code);
std::optional<ModelServiceErrorCode> modelServiceErrorCode(const QString& raw);

// The error of every failed exchange with the model service and of the shared client.
// `retryable` says whether relaunching the service and sending once more may help; `code` is set
// only for failures the service itself reported.
struct ClientError {
  QString message;
  bool retryable = true;
  std::optional<ModelServiceErrorCode> code;

  Error toError() const { return Error{message}; }
  // For log lines: every field, readable.
  QString debugDescription() const;

  bool operator==(const ClientError&) const = default;
};

template <typename T>
using ClientResult = std::expected<T, ClientError>;

inline std::unexpected<ClientError> clientFailure(const QString& message, bool retryable = true,
                                                  std::optional<ModelServiceErrorCode> code = std::nullopt) {
  return std::unexpected(ClientError{message, retryable, code});
}
