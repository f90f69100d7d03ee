#pragma once

#include "persistence/SettingsStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// A store in a temporary HOME with every settings key removed from the environment, and helpers
// to write the settings file and read back what save wrote.
class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const QString& key : SettingsStore::fileKeys) env.unset(key);
  }

  static QString home() { return QDir::cleanPath(TestEnvironment::home()); }
  static QString dataHome() { return QDir::cleanPath(TestEnvironment::dataHome()); }

  static void writeSettings(const QByteArray& text) {
    QDir().mkpath(home() + "/.tarnwick");
    QFile file(SettingsStore::settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  static QByteArray savedText() {
    QFile file(SettingsStore::settingsFilePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  // KEY=value lines of the saved file, by key (value after the first "=").
  static QMap<QString, QString> savedValues() {
    QMap<QString, QString> values;
    for (const QString& line : QString::fromUtf8(savedText()).split('\n')) {
      const qsizetype equals = line.indexOf('=');
      if (equals > 0) values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
  }

  static int unixMode(const QString& path) {
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    int mode = 0;
    const std::pair<QFileDevice::Permission, int> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
    for (const auto& [flag, bit] : bits) {
      if (p.testFlag(flag)) mode |= bit;
    }
    return mode;
  }

  ScopedEnvironment env;
  SettingsStore store;
};
