#include "support/PdfFixtureWriter.h"
#include "support/ProcessTree.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Whether the running process has a file whose name contains `name` mapped.
bool mapped(qint64 pid, const QByteArray& name) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

const QByteArray engineLibrary = "libQt6WebEngineCore";
const QByteArray ourLibrary = "libtarnwick_web_engine.so";

struct Launched {
  QProcess process;
  QByteArray output;

  explicit Launched(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TARNWICK_CLEAN_LAUNCH"), QStringLiteral("1"));
    // The start-up trace, which says when the start is over, is written only with this switch.
    environment.insert(QStringLiteral("TARNWICK_PERF"), QStringLiteral("1"));
    environment.remove(QStringLiteral("TARNWICK_LAUNCH_TARGET"));
    environment.remove(QStringLiteral("TARNWICK_LAUNCH_CWD"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick"), arguments);
    process.waitForStarted(hangBoundMs);
  }
  ~Launched() {
    process.kill();
    process.waitForFinished(hangBoundMs);
  }
  // Waits for a line of the start-up trace (or anything else the program prints).
  bool waitFor(const QByteArray& text) {
    return waitUntil([&] {
             output += process.readAll();
             return output.contains(text) || process.state() == QProcess::NotRunning;
           }) &&
           output.contains(text);
  }
};
}  // namespace

// The engine is the largest part of the program's memory and start-up: a start that shows no web
// page must not map it, and the first web page must load it and show.
TEST(WebEngineLoading, TheEngineIsMappedOnlyWhenAWebPageIsShown) {
  const QDir home(TestEnvironment::home());
  const QString pdf = home.filePath(QStringLiteral("paper.pdf"));
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}};
  writer.write(pdf);
  const QString markdown = home.filePath(QStringLiteral("notes.md"));
  QFile file(markdown);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# Notes\n\nA page shown through the web engine.\n");
  file.close();

  struct Case {
    const char* name;
    QStringList arguments;
    QByteArray shown;  // the trace line by which start-up is over
  };
  for (const Case& start : {Case{"no document", {}, "window shown"}, Case{"a PDF", {pdf}, "first page on screen"}}) {
    SCOPED_TRACE(start.name);
    Launched launched(start.arguments);
    ASSERT_TRUE(launched.waitFor(start.shown)) << launched.output.toStdString();
    const qint64 pid = launched.process.processId();
    EXPECT_FALSE(mapped(pid, engineLibrary));
    EXPECT_FALSE(mapped(pid, ourLibrary));
  }

  Launched launched({markdown});
  ASSERT_TRUE(launched.waitFor("window shown")) << launched.output.toStdString();
  const qint64 pid = launched.process.processId();
  // Loaded, and the page shown by a renderer of its own.
  EXPECT_TRUE(waitUntil([&] {
    return mapped(pid, ourLibrary) && mapped(pid, engineLibrary) && webEngineRendererRunsBelow(pid);
  })) << launched.output.toStdString();
  launched.output += launched.process.readAll();
  EXPECT_FALSE(launched.output.contains("Web pages cannot be shown")) << launched.output.toStdString();
  // Loading the engine late is expected, and not worth a warning.
  EXPECT_FALSE(launched.output.contains("initialized from a plugin")) << launched.output.toStdString();
  EXPECT_FALSE(launched.output.contains("must be set before QCoreApplication")) << launched.output.toStdString();
  EXPECT_EQ(launched.process.state(), QProcess::Running) << launched.output.toStdString();
}
