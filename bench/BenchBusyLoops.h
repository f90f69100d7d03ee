#pragma once

#include <QProcess>
#include <QStringList>

#include <memory>
#include <vector>

// Processes that each keep a core busy while they run, as other work on a loaded machine does
// (the builds beside a reader, say). Ended when this goes.
class BenchBusyLoops {
 public:
  explicit BenchBusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
      auto process = std::make_unique<QProcess>();
      process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
      if (process->waitForStarted()) processes_.push_back(std::move(process));
    }
  }
  ~BenchBusyLoops() {
    for (const auto& process : processes_) {
      process->kill();
      process->waitForFinished();
    }
  }
  BenchBusyLoops(const BenchBusyLoops&) = delete;
  BenchBusyLoops& operator=(const BenchBusyLoops&) = delete;

  int running() const { return int(processes_.size()); }

 private:
  std::vector<std::unique_ptr<QProcess>> processes_;
};
