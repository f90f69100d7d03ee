#include "support/TestEnvironment.h"

#include "base/HopJitter.h"
#include "support/Waiting.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

namespace {
std::unique_ptr<QTemporaryDir>& run() {
  static std::unique_ptr<QTemporaryDir> dir;
  return dir;
}

std::unique_ptr<QTemporaryDir>& current() {
  static std::unique_ptr<QTemporaryDir> dir;
  return dir;
}

QString sub(const char* name) { return current() ? current()->filePath(QString::fromLatin1(name)) : QString(); }
}  // namespace

void TestEnvironment::beginRun() {
  run() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarnwick-test-XXXXXX"));
}

void TestEnvironment::endRun() {
  const QDeadlineTimer bound(hangBoundMs);
  while (HopJitter::workInFlight() > 0 && !bound.hasExpired()) QThread::msleep(2);
  current().reset();
  run().reset();
}

QString TestEnvironment::runFolder() { return run() ? run()->path() : QString(); }

void TestEnvironment::beginTest() {
  if (!run()) beginRun();
  current().reset();
  // Short: sockets of the tests sit in its runtime folder, and a socket path has at most 107 bytes.
  current() = std::make_unique<QTemporaryDir>(run()->filePath(QStringLiteral("XXXXXX")));
  const QString root = current()->path();
  for (const char* name : {"home", "data", "cache", "config", "runtime"}) {
    QDir(root).mkpath(QString::fromLatin1(name));
  }
  QFile::setPermissions(sub("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", sub("home").toUtf8());
  qputenv("XDG_DATA_HOME", sub("data").toUtf8());
  qputenv("XDG_CACHE_HOME", sub("cache").toUtf8());
  qputenv("XDG_CONFIG_HOME", sub("config").toUtf8());
  qputenv("XDG_RUNTIME_DIR", sub("runtime").toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, sub("config"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, sub("config"));
  QStandardPaths::setTestModeEnabled(false);
}

void TestEnvironment::endTest() { current().reset(); }

QString TestEnvironment::home() { return sub("home"); }
QString TestEnvironment::dataHome() { return sub("data"); }
QString TestEnvironment::cacheHome() { return sub("cache"); }
QString TestEnvironment::configHome() { return sub("config"); }
QString TestEnvironment::runtimeDir() { return sub("runtime"); }
