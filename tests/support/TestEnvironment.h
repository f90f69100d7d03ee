#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Every test gets a fresh temporary HOME with its own XDG data, cache, config and runtime
// folders and its own QSettings location, so no test touches the user's files or sees
// another test's. main() installs it before each test (see TestMain.cpp).
class TestEnvironment {
 public:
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
