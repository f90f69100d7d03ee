#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The error body the Anthropic and Gemini endpoints send with a failed request:
// {"error": {"message": ...}}; both levels may be missing.
struct ProviderErrorPayload {
  struct Info {
    std::optional<QString> message;
  };
  std::optional<Info> error;

  static Result<ProviderErrorPayload> decode(const QByteArray& body);
};
