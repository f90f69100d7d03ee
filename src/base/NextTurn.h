#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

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
