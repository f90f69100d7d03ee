#pragma once

#include "base/Error.h"
#include "support/ScopedEnvironment.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QProcess;

// A private PulseAudio daemon for one test: a socket in the test's runtime folder, one null sink
// (its monitor source hears everything played) and PULSE_SERVER pointing at it while the object
// lives. The daemon is ended by its pid when the object goes away.
class PulseAudioDaemon {
 public:
  static constexpr const char* sinkName = "tarnwick_test_sink";

  PulseAudioDaemon();
  ~PulseAudioDaemon();
  PulseAudioDaemon(const PulseAudioDaemon&) = delete;
  PulseAudioDaemon& operator=(const PulseAudioDaemon&) = delete;

  // Whether the pulseaudio program is installed (scripts/setup installs it).
  static bool installed();
  // Starts the daemon and waits until it has loaded its modules (an error when it ends first or
  // hangs). `moreScript`
  // holds further lines of the daemon's start script (more sinks, sources, defaults).
  Result<void> start(const QString& moreScript = {});
  // Runs pactl against this daemon; an error with its output when it fails.
  Result<void> pactl(const QStringList& arguments) const;
  QString server() const { return server_; }
  qint64 pid() const;

  // Records the null sink's monitor as mono float at `sampleRate` on a thread of its own.
  class Recording {
   public:
    ~Recording();
    // Stops recording and returns everything heard; an error when the recording broke off.
    Result<std::vector<float>> finish();

   private:
    friend class PulseAudioDaemon;
    Recording() = default;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::vector<float> samples_;
    QString error_;
  };
  Result<std::unique_ptr<Recording>> record(int sampleRate);

 private:
  std::unique_ptr<QProcess> process_;
  QString folder_;
  QString server_;
  ScopedEnvironment environment_;
};
