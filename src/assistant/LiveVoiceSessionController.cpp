/*
 * Hands one listening session to one consumer at a time, keeping its own owner in step with the
 * active consumer that the runtime reads and writes.
 */
#include "assistant/LiveVoiceSessionController.h"

LiveVoiceSessionController::LiveVoiceSessionController(QObject* parent) : QObject(parent) {}

LiveVoiceSessionController::~LiveVoiceSessionController() = default;

Result<void> LiveVoiceSessionController::claim(ActiveSTTConsumer consumer, const LiveVoiceSessionRuntime& runtime) {
  const std::optional<ActiveSTTConsumer> active = runtime.activeSTTConsumer();
  if (active && *active != consumer) {
    return fail(errorDomain, busyCode, QStringLiteral("Microphone is already in use"));
  }
  // Has to come before the two writes below, because release clears both the owner and this
  // consumer's active mark.
  release(consumer, runtime);
  runtime.setActiveSTTConsumer(consumer);
  owner_ = consumer;
  return {};
}

void LiveVoiceSessionController::release(ActiveSTTConsumer consumer, const LiveVoiceSessionRuntime& runtime) {
  if (owner_ && *owner_ != consumer) return;
  listenID_ = QUuid::createUuid();
  silenceTask_.reset();
  listenStartedAt.reset();
  firstPartialAt.reset();
  lastTranscript.clear();
  transcriber.latestTranscript.clear();
  owner_.reset();
  if (runtime.activeSTTConsumer() == consumer) runtime.setActiveSTTConsumer(std::nullopt);
}

void LiveVoiceSessionController::scheduleSilenceTask(Clock& clock, Clock::Duration delay, std::function<void()> check) {
  // Replacing the context object destroys the old one, and the clock's check tied to it goes too,
  // so at most one is pending.
  silenceTask_ = std::make_unique<QObject>();
  clock.schedule(delay, silenceTask_.get(), std::move(check));
}
