#pragma once

#include "ai/LocalModel.h"
#include "base/Clock.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// An on-device model that answers from a script and keeps what it was asked. With `delay` set,
// each answer waits that long on the shared clock first (a manual clock in tests).
class ScriptedLocalModel final : public LocalModel {
 public:
  std::optional<QString> reason;
  Result<QString> reply = QString();
  std::optional<Clock::Duration> delay;
  QString instructions;
  QString prompt;
  QStringList prompts;
  int calls = 0;

  std::optional<QString> unavailableReason() const override { return reason; }
  QCoro::Task<Result<QString>> respond(QString givenInstructions, QString givenPrompt,
                                       QPointer<HttpCancellation> = {}) override {
    instructions = givenInstructions;
    prompt = givenPrompt;
    prompts << givenPrompt;
    ++calls;
    Result<QString> copy = reply;  // a named member would be moved out of by the task
    if (delay) {
      auto pause = Clock::shared().sleep(*delay);
      co_await pause;
    }
    co_return copy;
  }
};
