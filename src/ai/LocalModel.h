#pragma once

#include "base/Error.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// A language model that runs on this computer. The assistant's "local" provider asks it when it
// is available; nothing in the application requires one.
class LocalModel {
 public:
  virtual ~LocalModel() = default;

  // None when the model can answer now; otherwise a sentence that says why it cannot.
  virtual std::optional<QString> unavailableReason() const = 0;
  // The model's whole reply to `prompt` under `instructions`, without tools; or its failure.
  virtual QCoro::Task<Result<QString>> respond(QString instructions, QString prompt) = 0;

  // The model of this system: none is installed on Linux, so it always reports itself unavailable.
  static LocalModel& system();
};

// The model of a system that has none.
class UnavailableLocalModel final : public LocalModel {
 public:
  static const QString reason;

  std::optional<QString> unavailableReason() const override { return reason; }
  QCoro::Task<Result<QString>> respond(QString instructions, QString prompt) override;
};
