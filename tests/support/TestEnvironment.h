#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Every test gets a fresh temporary HOME with its own XDG data, cache, config and runtime
// folders and its own QSettings location, so no test touches the user's files or sees
// another test's. main() installs it before each test (see TestMain.cpp).
//
// The tests' folders lie inside one folder of the whole run, removed when the program ends:
// work that outlives its test still writes below its test's folder (a page-text cache saved
// late; the web engine's profiles, made once per program with the folders of the test that
// first needed them), and that is removed with the run instead of being left in TMPDIR.
class TestEnvironment {
 public:
  // Makes the run's folder; before the first test.
  static void beginRun();
  // Removes it with everything in it, once nothing more can write there: the engine gone with
  // the application object, and no work handed to a worker still under way (the page-text
  // extractor's own threads end only with the program).
  static void endRun();
  // The run's folder, which holds every test's.
  static QString runFolder();
  // Makes new folders and points the environment at them.
  static void beginTest();
  // Removes the folders of the finished test.
  static void endTest();

  static QString home();
  static QString dataHome();
  static QString cacheHome();
  static QString configHome();
  static QString runtimeDir();
};
