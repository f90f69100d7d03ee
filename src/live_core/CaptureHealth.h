#pragma once

#include "base/StoredEnum.h"

#include <QString>

#include <mutex>
#include <optional>

// Which recorder a health judgement is about.
enum class CaptureSourceKind { microphone, deviceAudio };

template <>
struct StoredEnumCases<CaptureSourceKind> {
  static constexpr std::array<std::pair<CaptureSourceKind, std::string_view>, 2> cases{{
      {CaptureSourceKind::microphone, "microphone"},
      {CaptureSourceKind::deviceAudio, "deviceAudio"},
  }};
};

// The name users see: "Microphone" or "Device audio".
QString captureSourceLabel(CaptureSourceKind kind);

// The media-clock time of a recorder's last buffer. Stamped on the audio thread, read on the main
// thread; each call takes the lock for its one read or write.
class CaptureTimestamp {
 public:
  void mark(double uptime);
  void clear();
  std::optional<double> uptime() const;

 private:
  mutable std::mutex lock_;
  std::optional<double> value_;
};

// Whether a running capture delivers audio.
struct CaptureHealth {
  enum class State { stalled, stopped, starting, live, neverDelivered };
  State state = State::stopped;
  double quietFor = 0;  // seconds since the last buffer; only for stalled

  static CaptureHealth stalled(double quietFor) { return {State::stalled, quietFor}; }
  static CaptureHealth stopped() { return {State::stopped, 0}; }
  static CaptureHealth starting() { return {State::starting, 0}; }
  static CaptureHealth live() { return {State::live, 0}; }
  static CaptureHealth neverDelivered() { return {State::neverDelivered, 0}; }

  bool isFailing() const { return state == State::stalled || state == State::neverDelivered; }

  bool operator==(const CaptureHealth& other) const {
    return state == other.state && (state != State::stalled || quietFor == other.quietFor);
  }
};

// The stall rule: after the start, a source gets `startupGrace` seconds to deliver its first
// buffer, and may then fall quiet for at most `stallTimeout` seconds. Times are media-clock seconds.
struct CaptureWatchdog {
  double startupGrace;
  double stallTimeout;

  // startedAt: the session's start, none when no session runs. lastBufferAt: the recorder's stamp;
  // one older than the start is left over from before it and counts as none.
  CaptureHealth health(std::optional<double> startedAt, std::optional<double> lastBufferAt, double now) const;

  // What to tell the user about a failing source; none while it is not failing.
  static std::optional<QString> message(const CaptureHealth& health, CaptureSourceKind source);
};
