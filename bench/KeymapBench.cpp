#include "app/AppState.h"
#include "base/Clock.h"
#include "commands/KeymapRegistry.h"
#include "viewer/DocumentViewportController.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// One key press through the sixteen default scopes of the application state: a key no scope
// takes (the walk over every active scope and its bindings, the common case while reading) and
// one the reading scope takes last ("j" and "k" by turns, which only queue a glide). The state
// lives in a throwaway home on a manual clock, so none of its timers fire during the loop.
namespace {
struct KeymapBenchSetup {
  KeymapBenchSetup() {
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    Clock::setShared(&clock);
    app = std::make_unique<AppState>(clock, [](const QString&) {});
    app->registerDefaultKeyScopes();
  }
  ~KeymapBenchSetup() {
    DocumentViewportController::shared().stopKeyboardScroll();
    app.reset();
    Clock::setShared(nullptr);
    AppState::replaceBackgroundWarmUp(std::move(previousWarmUp));
    qputenv("HOME", previousHome);
    qputenv("XDG_DATA_HOME", previousData);
  }
  static KeyEvent key(KeyCode code, const char* characters) {
    KeyEvent event;
    event.keyCode = code;
    event.charactersIgnoringModifiers = QString::fromLatin1(characters);
    return event;
  }

  QTemporaryDir home;
  QByteArray previousHome = qgetenv("HOME");
  QByteArray previousData = qgetenv("XDG_DATA_HOME");
  AppState::BackgroundWarmUp previousWarmUp = AppState::replaceBackgroundWarmUp([] {});
  ManualClock clock;
  std::unique_ptr<AppState> app;
};
}  // namespace

static void BM_KeymapKeyThroughEveryScope(benchmark::State& state) {
  KeymapBenchSetup setup;
  const KeyEvent z = KeymapBenchSetup::key(6, "z");
  for (auto _ : state) benchmark::DoNotOptimize(setup.app->keymap->handle(z));
  state.counters["scopes"] = double(setup.app->keymap->scopes().size());
}
BENCHMARK(BM_KeymapKeyThroughEveryScope)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();

static void BM_KeymapKeyTakenByReading(benchmark::State& state) {
  KeymapBenchSetup setup;
  const KeyEvent keys[] = {KeymapBenchSetup::key(KeyCodes::j, "j"), KeymapBenchSetup::key(KeyCodes::k, "k")};
  int turn = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(setup.app->keymap->handle(keys[turn]));
    turn ^= 1;
  }
}
BENCHMARK(BM_KeymapKeyTakenByReading)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();
