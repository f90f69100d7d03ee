#include "app/AppState.h"
#include "base/HopJitter.h"
#include "base/StoredPreference.h"
#include "support/ClosedLoopbackPort.h"
#include "support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

// Defined only in the test programs that link the engine-backed views (support/web/); the others
// load the engine's library the first time a web page is shown, as the program does.
void provideTestWebEngine() __attribute__((weak));

namespace {
class FreshEnvironmentPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { TestEnvironment::beginTest(); }
  void OnTestEnd(const ::testing::TestInfo&) override { TestEnvironment::endTest(); }
};
}  // namespace

int main(int argc, char** argv) {
  // Dates, times, numbers and month names come out the same on every machine: the tests decide the
  // time zone and the locale, not the machine they run on. A test of another zone or language sets
  // its own.
  qputenv("TZ", "UTC");
  qputenv("LC_ALL", "C.UTF-8");
  qputenv("LANG", "C.UTF-8");
  qunsetenv("LANGUAGE");
  // The text recogniser's OpenMP threads spin while they wait, so on a machine busy with other
  // builds a page takes minutes instead of seconds. The runtime reads its limit only as the
  // process loads, so the tests start again with the recogniser kept to one thread.
  if (!qEnvironmentVariableIsSet("OMP_THREAD_LIMIT")) {
    qputenv("OMP_THREAD_LIMIT", "1");
    execv("/proc/self/exe", argv);
  }
  // Headless, and never the user's own settings or files.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qunsetenv("TARNWICK_PERF");
  // An application state made in a test launches no model service and loads no embedding.
  AppState::replaceBackgroundWarmUp([] {});
  // Nor a local model server that runs on this machine: the on-device model's default address is
  // a port that refuses, unless a test names its own fake.
  const ClosedLoopbackPort noLocalModelServer;
  qputenv("LOCAL_MODEL_URL", noLocalModelServer.url().toString().toUtf8());
  // TARNWICK_TEST_JITTER=SEED[:MOST_US] delays every hop to a worker and back at random; the seed
  // is printed so that a failure can be run again with the same draws.
  HopJitter::trackWork();
  if (HopJitter::installFromEnvironment()) {
    std::fprintf(stderr, "[jitter] seed=%llu (TARNWICK_TEST_JITTER=%s)\n",
                 static_cast<unsigned long long>(HopJitter::seed()), qgetenv("TARNWICK_TEST_JITTER").constData());
  }
  // The user-defaults file is kept as the program keeps it.
  StoredPreference::install();
  TestEnvironment::beginRun();
  TestEnvironment::beginTest();
  ::testing::InitGoogleTest(&argc, argv);
  if (provideTestWebEngine) provideTestWebEngine();
  int result = 0;
  {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEnvironmentPerTest);
    result = RUN_ALL_TESTS();
  }
  // The web engine writes its profiles until it ends with the application object.
  TestEnvironment::endRun();
  return result;
}
