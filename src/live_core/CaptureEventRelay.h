#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

// Carries work from the sound server's thread to the thread of `target` (the main thread, or a
// recorder's control thread). After disconnect() nothing more is posted, even from a handler that
// is already running on the server's thread, so a recorder may go away while events arrive.
class CaptureEventRelay {
 public:
  explicit CaptureEventRelay(QObject* target) : state_(std::make_shared<State>(target)) {}
  ~CaptureEventRelay() { disconnect(); }
  CaptureEventRelay(const CaptureEventRelay&) = delete;
  CaptureEventRelay& operator=(const CaptureEventRelay&) = delete;

  // A callable that posts `work` to the target; safe to keep after the relay is gone.
  std::function<void()> poster(std::function<void()> work) const {
    return [state = state_, work = std::move(work)] {
      std::lock_guard lock(state->mutex);
      if (state->target) QMetaObject::invokeMethod(state->target, work, Qt::QueuedConnection);
    };
  }

  void disconnect() {
    std::lock_guard lock(state_->mutex);
    state_->target = nullptr;
  }

 private:
  struct State {
    explicit State(QObject* t) : target(t) {}
    std::mutex mutex;
    QObject* target;
  };
  std::shared_ptr<State> state_;
};
