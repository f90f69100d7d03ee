#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <functional>

// Resumes a coroutine on a later turn of the event loop, on the main thread:
//   const NextTurn turn;
//   co_await turn;
// A step awaited this way never runs inside the call that started the coroutine, even when what
// it waits for was ready at once. The coroutine's owner must check its QPointer after the await.
struct NextTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

// Runs a function once on a later turn of the event loop, however often it is asked for before
// then: a burst of changes comes to one redraw or one run. A member of its context object;
// nothing runs once the context is gone or after cancel().
class NextTurnCall {
 public:
  NextTurnCall(QObject* context, std::function<void()> run) : context_(context), run_(std::move(run)) {}

  bool isScheduled() const { return scheduled_; }
  void schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        context_,
        [this] {
          if (!scheduled_) return;
          scheduled_ = false;
          run_();
        },
        Qt::QueuedConnection);
  }
  // Drops a scheduled run, as when the work was done at once.
  void cancel() { scheduled_ = false; }

 private:
  QObject* context_;
  std::function<void()> run_;
  bool scheduled_ = false;
};
