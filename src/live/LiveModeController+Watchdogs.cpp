/*
 * Watches a running session through two repeating timers. The session tick publishes the elapsed
 * time, gives the session store a heartbeat, checks that the inputs deliver buffers, and warns
 * about and finally ends a session whose transcript has stopped growing. The performance timer
 * records the load of the process beside the backlog of audio waiting to be transcribed. Warnings
 * and faults are remembered once told, so that a lasting condition is not reported again at every
 * tick.
 */
#include "app/state/StatusStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "platform/PerformanceProbe.h"

#include <algorithm>
#include <cmath>

void LiveModeController::startElapsedTimer() {
  elapsedTimer_.reset();
  elapsedTimer_ = clock_.startRepeating(sessionTickInterval, this, [this] { sessionTick(); });
}

void LiveModeController::startPerformanceTimer() {
  performanceTimer_.reset();
  previousCPUSample_.reset();
  // Taken at once and without a predecessor, so this first sample records 0 percent CPU; the next
  // one, an interval later, has a difference to work from.
  samplePerformance();
  performanceTimer_ = clock_.startRepeating(performanceInterval, this, [this] { samplePerformance(); });
}

void LiveModeController::sessionTick() {
  if (!activeSessionID_) return;
  const qint64 elapsed = elapsedSinceStartMs();
  if (store_) store_->setElapsedMs(elapsed);
  if (sessionStore_) sessionStore_->heartbeat(elapsed);
  checkCaptureHealth();

  // Quiet is the time since the transcript last reached a new greatest length, whatever the inputs
  // pick up meanwhile.
  const Clock::Duration quiet = clock_.now() - lastTranscriptActivityAt_;
  if (quiet >= silenceStopAfter) {
    // On the next turn: the stop ends the timer that is calling this.
    QMetaObject::invokeMethod(
        this,
        [this, session = *activeSessionID_] {
          // Another stop or a new session may come before this runs, and several ticks may have
          // queued one; only the session that went quiet is ended.
          if (activeSessionID_ == session) stop(inactivityStopMessage);
        },
        Qt::QueuedConnection);
  } else if (quiet >= silenceWarningAfter) {
    if (!silenceWarningShown_) {
      silenceWarningShown_ = true;
      report(inactivityWarning);
    }
  } else {
    // The transcript grew again: a later silent stretch warns again.
    silenceWarningShown_ = false;
  }
}

void LiveModeController::checkCaptureHealth() {
  QPointer<LiveModeStore> store = store_;
  if (!store) return;
  const double now = parts_.mediaClock();
  std::optional<double> sessionStart;
  // Buffer times are on the media clock but the start is on clock_, so the start is restated on
  // the media clock: at 500.0 with 12 s elapsed it is 488.0.
  if (startedAt_) sessionStart = now - std::chrono::duration<double>(clock_.now() - *startedAt_).count();

  auto judge = [&](bool enabled, bool recording, std::optional<double> lastBuffer,
                   CaptureSourceKind source) -> std::optional<QString> {
    if (!enabled || !recording) return std::nullopt;
    return CaptureWatchdog::message(captureWatchdog_.health(sessionStart, lastBuffer, now), source);
  };
  // The microphone is judged first; while it fails, device audio waits its turn.
  std::optional<QString> fault = judge(store->microphoneEnabled(), parts_.microphone->isRecording(),
                                       parts_.microphone->lastBufferUptime(), CaptureSourceKind::microphone);
  if (!fault) {
    fault = judge(store->systemAudioEnabled(), parts_.deviceAudio->isRecording(),
                  parts_.deviceAudio->lastBufferUptime(), CaptureSourceKind::deviceAudio);
  }
  if (!fault) {
    // A fault that comes back later is news again.
    reportedCaptureFault_.reset();
    return;
  }
  if (fault == reportedCaptureFault_) return;
  reportedCaptureFault_ = fault;
  store->setStatusLine(*fault);
  report(*fault);
}

void LiveModeController::samplePerformance() {
  QPointer<LiveModeStore> store = store_;
  if (!store || !sessionStore_ || !activeSessionID_) return;
  const LiveProcessMetrics& metrics = parts_.metrics;
  const double wall = metrics.uptimeSeconds();
  const double cpu = metrics.processCPUSeconds();
  double cpuPercent = 0;
  if (previousCPUSample_) {
    // CPU seconds used per wall second: 0.5 s over 2 s is 25, and several busy cores can pass 100.
    // The floor of 0.001 s keeps two samples at the same instant from dividing by zero.
    cpuPercent = (cpu - previousCPUSample_->cpu) / std::max(wall - previousCPUSample_->wall, 0.001) * 100.0;
    if (!(cpuPercent >= 0)) cpuPercent = 0;  // negative, or not a number
  }
  previousCPUSample_ = CPUSample{wall, cpu};
  const PendingChunks::Counts counts = pending_.counts();

  LivePerformanceSample sample;
  sample.timestamp = clock_.wallNow();
  sample.elapsedMs = elapsedSinceStartMs();
  sample.processCPUPercent = cpuPercent;
  sample.residentMemoryMB = double(metrics.residentMemoryBytes()) / 1048576.0;
  sample.systemLoadOneMinute = metrics.loadAverage().value_or(0.0);
  sample.thermalState = metrics.thermalState();
  sample.pendingChunks = counts.chunks;
  sample.pendingFrames = counts.frames;
  sample.lastDecodeMs = lastDecodeMs_;
  sample.microphoneEnabled = store->microphoneEnabled();
  sample.systemAudioEnabled = store->systemAudioEnabled();
  sessionStore_->appendPerformance(sample);
  PerformanceProbe::printLiveSample({.cpuPercent = sample.processCPUPercent,
                                     .residentMB = sample.residentMemoryMB,
                                     .load = sample.systemLoadOneMinute,
                                     .decodeMs = sample.lastDecodeMs,
                                     .pendingChunks = sample.pendingChunks,
                                     .pendingFrames = sample.pendingFrames,
                                     .thermalState = sample.thermalState});
}
