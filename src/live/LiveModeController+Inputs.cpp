/*
 * Switches the microphone and device audio on or off. Without a session a toggle only changes the
 * preference in the store; during one, switching off happens at once while switching on runs in
 * enableCaptureSource. captureSwitchTask_ allows one such start at a time and carries its
 * cancellation, and captureSwitchSource_ tells which input it is for. The store shows an input as
 * enabled only after it has really started, which is also when its part joins audioParts_.
 */
#include "app/state/StatusStore.h"
#include "base/NextTurn.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "narration/NarrationTask.h"

namespace {
QString inputName(LiveModeStore::CaptureSource source) {
  return source == LiveModeStore::CaptureSource::microphone ? QStringLiteral("microphone")
                                                            : QStringLiteral("device audio");
}
}  // namespace

void LiveModeController::toggleCaptureSource(LiveModeStore::CaptureSource source) {
  QPointer<LiveModeStore> store = store_;
  if (!store) return;
  const bool device = source == LiveModeStore::CaptureSource::systemAudio;
  const bool wasOn = device ? store->systemAudioEnabled() : store->microphoneEnabled();
  if (!activeSessionID_) {
    // Only a preference until the next start.
    if (device) {
      store->setSystemAudioEnabled(!wasOn);
    } else {
      store->setMicrophoneEnabled(!wasOn);
    }
    return;
  }
  if (wasOn) {
    if (device) {
      store->setSystemAudioEnabled(false);
      // A device-audio start still on its way finds itself cancelled and stops what it started.
      if (captureSwitchTask_ && captureSwitchSource_ == LiveModeStore::CaptureSource::systemAudio) {
        captureSwitchTask_->cancel();
      }
      parts_.deviceAudio->stop();
      parts_.deviceAudio->setOnBuffer(nullptr);
    } else {
      parts_.microphone->stop();
      parts_.microphone->setOnBuffer(nullptr);
      store->setMicrophoneEnabled(false);
    }
    // The session, its clock and its parts go on; the stopped input's part stays in the list.
    store->setSourceLabel(store->inputsLabel());
    store->setStatusLine(store->enabledCaptureSources().isEmpty() ? QStringLiteral("All inputs muted")
                                                                  : QStringLiteral("Listening…"));
    return;
  }
  // The start needs the session's store and its buffer handler. While another start is pending the
  // toggle is dropped, not queued, and the input stays off.
  if (!sessionStore_ || !capturedBufferHandler_ || captureSwitchTask_) return;
  auto url = newPartURL();
  // Read at the toggle, not once the input has opened: a toggle 12000 ms into the session gives a
  // part that begins at 12000.
  const qint64 startMs = sessionElapsedMs();
  captureSwitchTask_ = std::make_shared<NarrationCancellation>();
  captureSwitchSource_ = source;
  enableCaptureSource(source, std::move(url), capturedBufferHandler_, *activeSessionID_, startMs, captureSwitchTask_);
}

// The url may hold an error instead of a path. It is passed on as it is, so that a failed path is
// reported here in the same way as a failed start.
QCoro::Task<> LiveModeController::enableCaptureSource(LiveModeStore::CaptureSource source, Result<QUrl> url,
                                                      std::function<void(const CapturedAudio&)> handler,
                                                      QUuid sessionID, qint64 startMs,
                                                      std::shared_ptr<NarrationCancellation> task) {
  QPointer<LiveModeController> self(this);
  // A later turn, as for any start: the toggle answers at once and a second toggle finds this one.
  const NextTurn turn;
  co_await turn;
  if (!self) co_return;
  const bool device = source == LiveModeStore::CaptureSource::systemAudio;
  // Begins as a success or as the url's error. A cancel or a bad url skips both branches that
  // would open an input.
  Result<void> started = url ? Result<void>{} : std::unexpected(url.error());
  if (task->isCancelled()) {
    started = std::unexpected(NarrationCancellation::error());
  } else if (url && device) {
    // The handler and callbacks are in place before the start, so the first buffers already have
    // somewhere to go.
    parts_.deviceAudio->setOnBuffer(handler);
    installDeviceAudioCallbacks(sessionID);
    auto starting = parts_.deviceAudio->start(*url);
    started = co_await starting;
    if (!self) co_return;
  } else if (url) {
    parts_.microphone->setOnBuffer(handler);
    installMicrophoneCallbacks(sessionID);
    started = parts_.microphone->start(*url);
  }
  // Clears the member only if it still refers to this start, since another one may have taken its
  // place during the wait.
  if (captureSwitchTask_ == task) captureSwitchTask_.reset();

  QPointer<LiveModeStore> store = store_;
  const auto stopInput = [this, device] {
    if (device) {
      parts_.deviceAudio->stop();
      parts_.deviceAudio->setOnBuffer(nullptr);
    } else {
      parts_.microphone->stop();
      parts_.microphone->setOnBuffer(nullptr);
    }
  };
  // Comparing the ids also catches a new session that began during the wait: this input was opened
  // for the old one and must not record into the new.
  if (started && (task->isCancelled() || activeSessionID_ != sessionID || !store)) {
    // Turned off meanwhile, or its session has ended: nothing may record without a session.
    stopInput();
    co_return;
  }
  if (!started) {
    // A cancelled start ends without a message, because the cancel was asked for.
    if (task->isCancelled() || !store) co_return;
    store->setStatusLine(QStringLiteral("Couldn't enable ") + inputName(source) + QStringLiteral(": ") +
                         started.error().message);
    report(device ? deviceAudioHint : QStringLiteral("Couldn't enable microphone"));
    co_return;
  }
  if (device) {
    store->setSystemAudioEnabled(true);
  } else {
    store->setMicrophoneEnabled(true);
  }
  // The url surely holds a value here, since an error in it would have made `started` a failure.
  audioParts_.append(RecordedAudioPart{*url, startMs});
  store->setSourceLabel(store->inputsLabel());
  store->setStatusLine(QStringLiteral("Listening…"));
}
