#include "platform/PerformanceProbe.h"

#include "base/PerformanceSwitch.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

Q_LOGGING_CATEGORY(lcPerformance, "com.tarnwick.app.Performance", QtInfoMsg)

namespace {
constexpr double interactionBudgetMs = 100.0;
constexpr double frameBudgetMs = 16.67;
constexpr double audioIntervalBudgetMs = 250.0;
constexpr double statsPeriodSeconds = 3.0;

struct ProbeState {
  bool enabled = false;
  PerformanceProbe::Hooks hooks;
  std::vector<double> keyboardInterval;
  std::vector<double> keyboardWork;
  std::vector<double> viewportWork;
  std::vector<double> audioInterval;
  std::vector<double> audioWork;
  std::optional<double> lastViewportRefreshAt;
  std::optional<double> lastStatsReportAt;
  quint64 nextIntervalId = 1;
};

PerformanceProbe::Hooks realHooks() {
  PerformanceProbe::Hooks hooks;
  hooks.mediaClock = [] { return std::chrono::duration<double>(Clock::shared().now().time_since_epoch()).count(); };
  hooks.log = [](const QString& line) {
    if (lcPerformance().isInfoEnabled()) qCInfo(lcPerformance).noquote() << line;
  };
  hooks.print = [](const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
  };
  hooks.post = [](std::function<void()> fn) {
    if (auto* app = QCoreApplication::instance()) {
      QTimer::singleShot(0, app, std::move(fn));
    } else {
      fn();
    }
  };
  return hooks;
}

ProbeState& state() {
  static ProbeState probe = [] {
    ProbeState s;
    s.enabled = PerformanceSwitch::requested();
    s.hooks = realHooks();
    return s;
  }();
  return probe;
}

double mediaNow() { return state().hooks.mediaClock(); }
}  // namespace

bool PerformanceProbe::isEnabled() { return state().enabled; }

std::optional<PerformanceProbe::Interval> PerformanceProbe::begin(const char* name) {
  if (!isEnabled()) return std::nullopt;
  return Interval{name, state().nextIntervalId++, mediaNow()};
}

double PerformanceProbe::end(const std::optional<Interval>& interval) {
  if (!interval) return 0;
  return (mediaNow() - interval->startedAt) * 1000.0;
}

void PerformanceProbe::logInteraction(const char* name, double workMs) {
  if (!isEnabled()) return;
  const QString suffix = workMs > interactionBudgetMs ? QStringLiteral(" over_budget") : QString();
  state().hooks.log(QStringLiteral("interaction %1 work=%2ms%3")
                        .arg(QString::fromUtf8(name), QString::number(workMs, 'f', 2), suffix));
}

void PerformanceProbe::endInteraction(const char* name, const std::optional<Interval>& interval) {
  logInteraction(name, end(interval));
}

void PerformanceProbe::endPageTransition(const QString& page, const std::optional<Interval>& interval) {
  if (!isEnabled() || !interval) return;
  ProbeState& s = state();
  const double eventGap = s.lastViewportRefreshAt ? (interval->startedAt - *s.lastViewportRefreshAt) * 1000.0 : 0.0;
  const double work = end(interval);
  const double endedAt = mediaNow();
  const double startedAt = interval->startedAt;
  s.hooks.post([page, eventGap, work, endedAt, startedAt] {
    ProbeState& st = state();
    const double now = mediaNow();
    const double nextRunloop = (now - endedAt) * 1000.0;
    const double total = (now - startedAt) * 1000.0;
    const QString suffix = total > frameBudgetMs ? QStringLiteral(" over_budget") : QString();
    const QString body =
        QStringLiteral("page_transition page=%1 event_gap=%2ms work=%3ms next_runloop=%4ms total=%5ms%6")
            .arg(page, QString::number(eventGap, 'f', 2), QString::number(work, 'f', 2),
                 QString::number(nextRunloop, 'f', 2), QString::number(total, 'f', 2), suffix);
    st.hooks.log(body);
    st.hooks.print(QStringLiteral("[TarnwickPerf] ") + body);
  });
}

QString PerformanceProbe::liveSampleLine(const LiveSample& sample) {
  return QStringLiteral("[TarnwickPerf] live cpu=%1% rss=%2MB load=%3 decode=%4ms pending=%5/%6 thermal=%7")
      .arg(QString::number(sample.cpuPercent, 'f', 1), QString::number(sample.residentMB, 'f', 0),
           QString::number(sample.load, 'f', 2), QString::number(sample.decodeMs, 'f', 1),
           QString::number(sample.pendingChunks), QString::number(sample.pendingFrames), sample.thermalState);
}

void PerformanceProbe::printLiveSample(const LiveSample& sample) {
  if (!isEnabled()) return;
  state().hooks.print(liveSampleLine(sample));
}

void PerformanceProbe::recordKeyboardTick(std::optional<double> intervalMs, double workMs) {
  if (!isEnabled()) return;
  ProbeState& s = state();
  if (intervalMs) s.keyboardInterval.push_back(*intervalMs);
  s.keyboardWork.push_back(workMs);
  reportIntervalStatsIfDue();
}

void PerformanceProbe::recordViewportRefresh(double workMs) {
  if (!isEnabled()) return;
  ProbeState& s = state();
  s.lastViewportRefreshAt = mediaNow();
  s.viewportWork.push_back(workMs);
  reportIntervalStatsIfDue();
}

void PerformanceProbe::recordAudioTick(std::optional<double> intervalMs, double workMs) {
  if (!isEnabled()) return;
  ProbeState& s = state();
  if (intervalMs) s.audioInterval.push_back(*intervalMs);
  s.audioWork.push_back(workMs);
  reportIntervalStatsIfDue();
}

void PerformanceProbe::reportIntervalStatsIfDue() {
  ProbeState& s = state();
  const double now = mediaNow();
  if (!s.lastStatsReportAt) s.lastStatsReportAt = now;
  if (now - *s.lastStatsReportAt < statsPeriodSeconds) return;
  s.lastStatsReportAt = now;
  const struct {
    std::vector<double>* samples;
    const char* name;
    double budget;
  } windows[] = {
      {&s.keyboardInterval, "keyboard_interval", frameBudgetMs},
      {&s.keyboardWork, "keyboard_work", frameBudgetMs},
      {&s.viewportWork, "viewport_work", frameBudgetMs},
      {&s.audioInterval, "audio_interval", audioIntervalBudgetMs},
      {&s.audioWork, "audio_work", frameBudgetMs},
  };
  for (const auto& window : windows) {
    if (auto stats = takeStats(*window.samples)) {
      s.hooks.log(statsLine(QString::fromLatin1(window.name), *stats, window.budget));
    }
  }
}

std::optional<PerformanceProbe::IntervalStats> PerformanceProbe::takeStats(std::vector<double>& samples) {
  if (samples.empty()) return std::nullopt;
  std::vector<double> sorted = samples;
  std::sort(sorted.begin(), sorted.end());
  const auto n = static_cast<long>(sorted.size());
  IntervalStats stats;
  stats.count = static_cast<int>(n);
  stats.averageMs = std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(n);
  const long index = std::min(static_cast<long>(std::ceil(0.95 * static_cast<double>(n))) - 1, n - 1);
  stats.p95Ms = sorted[static_cast<size_t>(std::max(index, 0L))];
  stats.maxMs = sorted.back();
  samples.clear();
  return stats;
}

QString PerformanceProbe::statsLine(const QString& name, const IntervalStats& stats, double budgetMs) {
  // The maximum, not the 95th percentile, decides whether a window went over budget.
  const QString suffix = budgetMs < stats.maxMs ? QStringLiteral(" over_budget") : QString();
  return QStringLiteral("%1 n=%2 avg=%3ms p95=%4ms max=%5ms%6")
      .arg(name)
      .arg(stats.count)
      .arg(QString::number(stats.averageMs, 'f', 2), QString::number(stats.p95Ms, 'f', 2),
           QString::number(stats.maxMs, 'f', 2), suffix);
}

void PerformanceProbe::configureForTesting(bool enabled, Hooks hooks) {
  resetForTesting();
  ProbeState& s = state();
  s.enabled = enabled;
  const Hooks real = realHooks();
  s.hooks.mediaClock = hooks.mediaClock ? hooks.mediaClock : real.mediaClock;
  s.hooks.log = hooks.log ? hooks.log : real.log;
  s.hooks.print = hooks.print ? hooks.print : real.print;
  s.hooks.post = hooks.post ? hooks.post : real.post;
}

void PerformanceProbe::resetForTesting() {
  ProbeState& s = state();
  s = ProbeState{};
  s.enabled = PerformanceSwitch::requested();
  s.hooks = realHooks();
}
