/*
 * Turns two media-clock stamps into a verdict on whether a recorder delivers audio, and the
 * failing verdicts into text for the user. CaptureTimestamp carries the time of the last buffer
 * between threads; CaptureWatchdog::health weighs it against the session's start and the current
 * time. No timer runs here: a verdict holds only for the `now` passed in, so a stall shows once
 * health is asked again.
 */
#include "live_core/CaptureHealth.h"

QString captureSourceLabel(CaptureSourceKind kind) {
  switch (kind) {
    case CaptureSourceKind::microphone: return QStringLiteral("Microphone");
    case CaptureSourceKind::deviceAudio: return QStringLiteral("Device audio");
  }
  return {};
}

void CaptureTimestamp::mark(double uptime) {
  const std::lock_guard guard(lock_);
  value_ = uptime;
}

void CaptureTimestamp::clear() {
  const std::lock_guard guard(lock_);
  value_.reset();
}

std::optional<double> CaptureTimestamp::uptime() const {
  const std::lock_guard guard(lock_);
  return value_;
}

CaptureHealth CaptureWatchdog::health(std::optional<double> startedAt, std::optional<double> lastBufferAt,
                                      double now) const {
  if (!startedAt) return CaptureHealth::stopped();
  // The negated <= also treats a NaN stamp as none. With a grace of 5 s, a start at 100 and a
  // stamp of 98, now = 104 gives starting and now = 106 neverDelivered.
  if (!lastBufferAt || !(*startedAt <= *lastBufferAt)) {
    return now - *startedAt > startupGrace ? CaptureHealth::neverDelivered() : CaptureHealth::starting();
  }
  const double quiet = now - *lastBufferAt;
  return quiet > stallTimeout ? CaptureHealth::stalled(quiet) : CaptureHealth::live();
}

std::optional<QString> CaptureWatchdog::message(const CaptureHealth& health, CaptureSourceKind source) {
  switch (health.state) {
    case CaptureHealth::State::stalled:
      return captureSourceLabel(source) + QStringLiteral(" went silent — the audio device may have changed");
    case CaptureHealth::State::neverDelivered:
      return captureSourceLabel(source) + QStringLiteral(" opened but no audio is arriving — check the input device");
    case CaptureHealth::State::stopped:
    case CaptureHealth::State::starting:
    case CaptureHealth::State::live: return std::nullopt;
  }
  return std::nullopt;
}
