#include "support/ProcessTree.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

// The web engine's sandbox ends the process for root unless told otherwise; the application
// tells it, so opening a Markdown file as root leaves the window up.
TEST(LaunchAsRoot, AMarkdownFileOpensWithoutTheProcessEnding) {
  if (geteuid() != 0) GTEST_SKIP() << "only root meets the sandbox's refusal";
  const QString home = TestEnvironment::home();
  const QString path = QDir(home).filePath(QStringLiteral("notes.md"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# Notes\n\nA page shown through the web engine.\n");
  file.close();

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick"), {path});
  ASSERT_TRUE(process.waitForStarted(hangBoundMs));
  // Until the engine shows the page in a renderer of its own, past its sandbox check, which ends
  // the whole program when it refuses.
  const qint64 pid = process.processId();
  ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning || webEngineRendererRunsBelow(pid); }));
  const bool ended = process.state() == QProcess::NotRunning;
  const QByteArray output = process.readAll();
  if (!ended) {
    process.kill();
    process.waitForFinished(hangBoundMs);
  }
  EXPECT_FALSE(ended) << "exit code " << process.exitCode() << ": " << output.toStdString();
  EXPECT_TRUE(output.contains("Running as root")) << output.toStdString();
}
