#pragma once

#include "assistant/ActiveSTTConsumer.h"

#include <QPointer>

#include <functional>
#include <optional>

class StatusStore;

// What the shared listening session works with, built afresh for every call
// (AppState::liveVoiceSessionRuntime()) and never kept. The accessors reach the application
// state's speech-input owner without keeping the state alive: once it is gone they read none and
// write nothing, as the default-made ones do.
struct LiveVoiceSessionRuntime {
  QPointer<StatusStore> status;
  std::function<std::optional<ActiveSTTConsumer>()> activeSTTConsumer = [] {
    return std::optional<ActiveSTTConsumer>();
  };
  std::function<void(std::optional<ActiveSTTConsumer>)> setActiveSTTConsumer = [](std::optional<ActiveSTTConsumer>) {};
};
