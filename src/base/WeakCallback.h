#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

// Callbacks that reach back into a long-lived object (the application state) without keeping it
// alive. Each call first checks that the object still exists; when it is gone the call does
// nothing and answers the fallback given when the callback was made. Main thread only, like the
// objects they reach.
//
//   weakCallback<bool(int)>(state, [](AppState& s, int n) { return s.act(n); }, false);
//   weakCallback<void()>(state, [](AppState& s) { s.refresh(); });

// What the assistant's reading-progress tools answer once the application state is gone.
inline QString appStateUnavailableJson() { return QStringLiteral(R"({"error":"App state unavailable."})"); }
// What a document tool run for a passage thread answers once the application state is gone.
inline QString toolUnavailableText() { return QStringLiteral("Tool unavailable."); }

template <typename Signature>
struct WeakCallback;

template <typename Result, typename... Args>
struct WeakCallback<Result(Args...)> {
  template <typename Owner, typename Body>
  static std::function<Result(Args...)> make(Owner& owner, Body body, Result fallback) {
    return [weak = QPointer<Owner>(&owner), body = std::move(body), fallback = std::move(fallback)](Args... args) {
      Owner* alive = weak.data();
      if (!alive) return Result(fallback);
      return Result(body(*alive, std::forward<Args>(args)...));
    };
  }
};

template <typename... Args>
struct WeakCallback<void(Args...)> {
  template <typename Owner, typename Body>
  static std::function<void(Args...)> make(Owner& owner, Body body) {
    return [weak = QPointer<Owner>(&owner), body = std::move(body)](Args... args) {
      if (Owner* alive = weak.data()) body(*alive, std::forward<Args>(args)...);
    };
  }
};

// A callback of the given signature that calls `body(owner, args...)` while `owner` exists and
// otherwise answers `fallback` (nothing for callbacks without a result).
template <typename Signature, typename Owner, typename Body, typename... Fallback>
std::function<Signature> weakCallback(Owner& owner, Body body, Fallback&&... fallback) {
  return WeakCallback<Signature>::make(owner, std::move(body), std::forward<Fallback>(fallback)...);
}
