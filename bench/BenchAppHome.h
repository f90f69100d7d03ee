#pragma once

#include "app/AppState.h"
#include "base/Clock.h"
#include "progress/HeatmapStore.h"

#include <QTemporaryDir>

// What a benchmark that makes the application state runs in: a home and data folder of its own,
// a manual clock as the shared one and no background warm-up; all put back when it goes. Make the
// application state after it and let it go before.
class BenchAppHome {
 public:
  BenchAppHome()
      : previousHome_(qgetenv("HOME")),
        previousData_(qgetenv("XDG_DATA_HOME")),
        previousWarmUp_(AppState::replaceBackgroundWarmUp([] {})) {
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8());
    Clock::setShared(&clock);
  }
  ~BenchAppHome() {
    HeatmapStore::shared().executor().waitForDone();
    Clock::setShared(nullptr);
    AppState::replaceBackgroundWarmUp(std::move(previousWarmUp_));
    qputenv("HOME", previousHome_);
    qputenv("XDG_DATA_HOME", previousData_);
  }
  BenchAppHome(const BenchAppHome&) = delete;
  BenchAppHome& operator=(const BenchAppHome&) = delete;

  ManualClock clock;

 private:
  QTemporaryDir home_;
  QByteArray previousHome_;
  QByteArray previousData_;
  AppState::BackgroundWarmUp previousWarmUp_;
};
