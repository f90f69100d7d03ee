#include "model_service/TarnwickModelServiceClient.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

// The build installed into a temporary prefix (`cmake --install build --prefix P`, as the package
// is made) and run from there, where nothing of the build tree is found.
namespace {
struct Ended {
  int exitCode = -1;
  QString out;
  QString err;
};

Ended runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(hangBoundMs)) return {-1, {}, QStringLiteral("did not end")};
  if (process.exitStatus() != QProcess::NormalExit) return {-1, {}, QStringLiteral("crashed")};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// A terminal with no display of any kind.
QProcessEnvironment terminal() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TARNWICK_PERF", "TARNWICK_LAUNCH_TARGET"}) {
    environment.remove(QString::fromLatin1(name));
  }
  return environment;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Installs the build, stripped as the package is, into a fresh prefix; empty when that fails.
QString installedPrefix() {
  const QString prefix = QDir(TestEnvironment::home()).filePath(QStringLiteral("prefix"));
  const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
  const Ended install = runToEnd(cmake, {"--install", TARNWICK_BINARY_DIR, "--prefix", prefix, "--strip"},
                                 QProcessEnvironment::systemEnvironment());
  EXPECT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();
  return install.exitCode == 0 ? prefix : QString();
}
}  // namespace

TEST(InstalledProgram, TheTreeHoldsTheProgramItsHelpersAndValidDesktopFilesAndNoPathOfTheBuild) {
  const QString prefix = installedPrefix();
  ASSERT_FALSE(prefix.isEmpty());
  for (const char* executable : {"bin/tarnwick", "lib/tarnwick/TarnwickModelService"}) {
    const QFileInfo file(prefix + QLatin1Char('/') + QLatin1String(executable));
    EXPECT_TRUE(file.isFile() && file.isExecutable()) << executable;
  }
  for (const char* path :
       {"lib/tarnwick/libtarnwick_web_engine.so", "share/applications/tarnwick.desktop",
        "share/metainfo/com.tarnwick.app.metainfo.xml", "share/icons/hicolor/scalable/apps/tarnwick.svg",
        "share/icons/hicolor/16x16/apps/tarnwick.png", "share/icons/hicolor/48x48/apps/tarnwick.png",
        "share/icons/hicolor/256x256/apps/tarnwick.png"}) {
    EXPECT_TRUE(QFileInfo(prefix + QLatin1Char('/') + QLatin1String(path)).isFile()) << path;
  }
  EXPECT_EQ(QImage(prefix + QStringLiteral("/share/icons/hicolor/48x48/apps/tarnwick.png")).size(), QSize(48, 48));

  const QString desktop = prefix + QStringLiteral("/share/applications/tarnwick.desktop");
  const QByteArray entry = fileBytes(desktop);
  EXPECT_TRUE(entry.contains("\nExec=\"" + prefix.toUtf8() + "/bin/tarnwick\" %U\n")) << entry.toStdString();
  EXPECT_TRUE(entry.contains("\nIcon=tarnwick\n")) << entry.toStdString();
  EXPECT_TRUE(entry.contains("\nMimeType=x-scheme-handler/tarnwick;application/pdf;")) << entry.toStdString();
  const Ended entryCheck = runToEnd(QStringLiteral("desktop-file-validate"), {desktop}, terminal());
  EXPECT_EQ(entryCheck.exitCode, 0) << entryCheck.out.toStdString() << entryCheck.err.toStdString();
  EXPECT_EQ(entryCheck.out + entryCheck.err, QString()) << "no hint either";
  const Ended metainfoCheck = runToEnd(
      QStringLiteral("appstreamcli"),
      {"validate", "--no-net", "--strict", prefix + QStringLiteral("/share/metainfo/com.tarnwick.app.metainfo.xml")},
      terminal());
  EXPECT_EQ(metainfoCheck.exitCode, 0) << metainfoCheck.out.toStdString() << metainfoCheck.err.toStdString();

  // Found at run time from the program's own folder: no file names the source or build tree.
  QDirIterator files(prefix, QDir::Files, QDirIterator::Subdirectories);
  int looked = 0;
  while (files.hasNext()) {
    const QString file = files.next();
    ++looked;
    EXPECT_FALSE(fileBytes(file).contains(TARNWICK_SOURCE_DIR)) << file.toStdString();
  }
  EXPECT_GE(looked, 12);
}

TEST(InstalledProgram, AnswersHelpAndVersionWithoutADisplayAndShowsAPdfFromThePrefix) {
  const QString prefix = installedPrefix();
  ASSERT_FALSE(prefix.isEmpty());
  const QString program = prefix + QStringLiteral("/bin/tarnwick");

  const Ended version = runToEnd(program, {"--version"}, terminal());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.err, QString());
  const QRegularExpression versionLine(QStringLiteral("^Tarnwick (\\d+\\.\\d+\\.\\d+)\n$"));
  const QRegularExpressionMatch versionMatch = versionLine.match(version.out);
  ASSERT_TRUE(versionMatch.hasMatch()) << version.out.toStdString();
  // The same version as the release the AppStream data declares.
  const QByteArray metainfo = fileBytes(prefix + QStringLiteral("/share/metainfo/com.tarnwick.app.metainfo.xml"));
  EXPECT_TRUE(metainfo.contains("<release version=\"" + versionMatch.captured(1).toUtf8() + "\""));

  const Ended help = runToEnd(program, {"--help"}, terminal());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.startsWith(QLatin1String("Usage: tarnwick "))) << help.out.toStdString();
  EXPECT_EQ(help.err, QString());

  const Ended unknown = runToEnd(program, {"--frobnicate", "book.pdf"}, terminal());
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.out, QString());
  EXPECT_EQ(unknown.err, QStringLiteral("tarnwick: unknown option \"--frobnicate\" (tarnwick --help lists the "
                                        "options).\n"));

  const QString document = QDir(TestEnvironment::home()).filePath(QStringLiteral("installed.pdf"));
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{.texts = {{.text = QStringLiteral("Read from an installed tree")}}}};
  writer.write(document);
  QProcessEnvironment environment = terminal();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("TARNWICK_CLEAN_LAUNCH"), QStringLiteral("1"));
  // The trace's switch: its last line says the page is on screen.
  environment.insert(QStringLiteral("TARNWICK_PERF"), QStringLiteral("1"));
  QProcess reader;
  reader.setProcessEnvironment(environment);
  reader.start(program, {document});
  ASSERT_TRUE(reader.waitForStarted(hangBoundMs));
  const auto stop = qScopeGuard([&] {
    reader.kill();
    reader.waitForFinished(hangBoundMs);
  });
  QByteArray out;
  const bool shown = waitUntil([&] {
    out += reader.readAllStandardOutput();
    return out.contains("] first page on screen\n") || reader.state() == QProcess::NotRunning;
  });
  ASSERT_TRUE(shown);
  EXPECT_TRUE(out.contains("] first page on screen\n"))
      << out.toStdString() << reader.readAllStandardError().toStdString();
  EXPECT_TRUE(out.startsWith("[startup +    0.0ms  \u0394    0.0ms] main begin\n")) << out.toStdString();
  EXPECT_EQ(reader.state(), QProcess::Running);
}

// A normal start prints nothing (no start-up trace, no sandbox notice for root while no web page
// is shown, no routine line of the model service), and finds the model service in lib/tarnwick/.
TEST(InstalledProgram, ANormalStartFindsItsServiceAndPrintsNothing) {
  const QString prefix = installedPrefix();
  ASSERT_FALSE(prefix.isEmpty());
  const QString document = QDir(TestEnvironment::home()).filePath(QStringLiteral("quiet.pdf"));
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{}};
  writer.write(document);
  QProcessEnvironment environment = terminal();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("TARNWICK_CLEAN_LAUNCH"), QStringLiteral("1"));
  environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
  QProcess reader;
  reader.setProcessEnvironment(environment);
  reader.start(prefix + QStringLiteral("/bin/tarnwick"), {document});
  ASSERT_TRUE(reader.waitForStarted(hangBoundMs));
  const auto stop = qScopeGuard([&] {
    reader.kill();
    reader.waitForFinished(hangBoundMs);
  });

  // The start warms the model service up: once it answers a ping it has said that it listens, and
  // the program that launched it that it was launched. This client never launches one of its own.
  TarnwickModelServiceClient::Options options;
  options.applicationExecutable = QDir(TestEnvironment::home()).filePath(QStringLiteral("nowhere/tarnwick"));
  options.log = [](const QString&) {};
  TarnwickModelServiceClient client(options);
  ASSERT_TRUE(waitUntil([&] {
    if (reader.state() == QProcess::NotRunning) return true;
    auto ping = client.prepareService();
    return QCoro::waitFor(ping).has_value();
  }));
  ASSERT_EQ(reader.state(), QProcess::Running) << reader.readAllStandardError().toStdString();
  reader.kill();
  ASSERT_TRUE(reader.waitForFinished(hangBoundMs));

  EXPECT_EQ(reader.readAllStandardOutput(), QByteArray());
  // The offscreen platform of the test says what it cannot do; a reader's display does not.
  const QString errors = QString::fromUtf8(reader.readAllStandardError());
  for (const QString& line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    EXPECT_TRUE(line.startsWith(QLatin1String("This plugin does not support "))) << line.toStdString();
  }
}
