#pragma once

#include "base/Error.h"
#include "platform/net/HttpClient.h"

#include <QPointer>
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
  // The model's whole reply to `prompt` under `instructions`, without tools; or its failure. A
  // cancelled call ends at once, failed.
  virtual QCoro::Task<Result<QString>> respond(QString instructions, QString prompt,
                                               QPointer<HttpCancellation> cancellation = {}) = 0;

  // The model of this computer: a local model server (LocalServerModel).
  static LocalModel& system();
};
