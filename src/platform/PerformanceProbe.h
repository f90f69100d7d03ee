#pragma once

#include "base/Clock.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcPerformance)

// A developer switch for measuring responsiveness: on only when TARNWICK_PERF is exactly "1".
// Off, every call costs one flag test. On, it writes interaction, page-transition and
// statistics lines to the "com.tarnwick.app.Performance" log category, and prints the
// page-transition and live-sample lines to standard output tagged "[TarnwickPerf]". Signposts have no Linux
// counterpart and are not emitted. Main thread only, except isEnabled().
class PerformanceProbe {
 public:
  struct Interval {
    const char* name = "";
    quint64 id = 0;
    double startedAt = 0;  // monotonic seconds
  };

  struct IntervalStats {
    int count = 0;
    double averageMs = 0;
    double p95Ms = 0;
    double maxMs = 0;
  };

  static bool isEnabled();

  static std::optional<Interval> begin(const char* name);
  static double end(const std::optional<Interval>& interval);
  static void logInteraction(const char* name, double workMs);
  static void endInteraction(const char* name, const std::optional<Interval>& interval);
  static void endPageTransition(const QString& page, const std::optional<Interval>& interval);
  static void recordKeyboardTick(std::optional<double> intervalMs, double workMs);
  static void recordViewportRefresh(double workMs);
  static void recordAudioTick(std::optional<double> intervalMs, double workMs);
  static void reportIntervalStatsIfDue();
  // One live-session sample on standard output, while the probe is on.
  struct LiveSample {
    double cpuPercent = 0;
    double residentMB = 0;
    double load = 0;
    double decodeMs = 0;
    qint64 pendingChunks = 0;
    qint64 pendingFrames = 0;
    QString thermalState;
  };
  static void printLiveSample(const LiveSample& sample);
  static QString liveSampleLine(const LiveSample& sample);

  // Statistics of one window of samples (the window is emptied); none for an empty window.
  static std::optional<IntervalStats> takeStats(std::vector<double>& samples);
  static QString statsLine(const QString& name, const IntervalStats& stats, double budgetMs);

  // Test seams: switch the probe on or off, and route its output and clock.
  struct Hooks {
    std::function<double()> mediaClock;              // monotonic seconds
    std::function<void(const QString&)> log;         // unified-log side
    std::function<void(const QString&)> print;       // standard output side
    std::function<void(std::function<void()>)> post; // next turn of the main loop
  };
  static void configureForTesting(bool enabled, Hooks hooks);
  static void resetForTesting();
};
