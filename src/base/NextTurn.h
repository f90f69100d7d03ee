#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

// Resumes a coroutine on a later turn of the main event loop: `NextTurn turn; co_await turn;`.
// A long flow yields with it so the user interface keeps running between its steps, and a step
// whose result is ready before it is awaited still resumes outside the call that started it.
struct NextTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};
