#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {
struct Outcome {
  int exitCode = -1;
  QString output;
};

Outcome run(const QString& program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // A desktop of no known kind: xdg-mime reads and writes the plain XDG files of this test.
  environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
  environment.remove(QStringLiteral("DESKTOP_SESSION"));
  environment.remove(QStringLiteral("KDE_FULL_SESSION"));
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(hangBoundMs)) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAll()).trimmed()};
}

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

TEST(RegisterUrlHandler, WritesTheEntryAndTheDefaultOnceAndOnlyInTheUsersFolders) {
  const QString script = QStringLiteral(TARNWICK_SOURCE_DIR "/scripts/register-url-handler");
  const QString desktop = QDir(TestEnvironment::dataHome()).filePath(QStringLiteral("applications/tarnwick.desktop"));
  const QString mimeapps = QDir(TestEnvironment::configHome()).filePath(QStringLiteral("mimeapps.list"));

  const Outcome first = run(script, {});
  ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
  const QByteArray entry = contents(desktop);
  EXPECT_TRUE(entry.contains("\nExec=\"" TARNWICK_SOURCE_DIR "/build/bin/tarnwick\" %U\n")) << entry.toStdString();
  EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/tarnwick;application/pdf;")) << entry.toStdString();
  const Outcome query = run(QStringLiteral("xdg-mime"), {"query", "default", "x-scheme-handler/tarnwick"});
  EXPECT_EQ(query.output, "tarnwick.desktop");

  const QDateTime written = QFileInfo(desktop).lastModified();
  const QByteArray defaults = contents(mimeapps);
  const Outcome second = run(script, {});
  ASSERT_EQ(second.exitCode, 0) << second.output.toStdString();
  EXPECT_TRUE(second.output.contains(QLatin1String("already registered"))) << second.output.toStdString();
  EXPECT_EQ(QFileInfo(desktop).lastModified(), written);
  EXPECT_EQ(contents(desktop), entry);
  EXPECT_EQ(contents(mimeapps), defaults);
}
