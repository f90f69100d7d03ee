// The shared client against the real TarnwickModelService built beside the tests, each test on the
// private runtime folder of its own temporary environment.
#include "ModelServiceTestSupport.h"
#include "base/Clock.h"
#include "model_service/ModelServiceExchange.h"
#include "model_service/ModelServiceFrame.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Operation = ModelServiceRequest::Operation;

namespace {
bool processGone(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// Runs the event loop until the task is done, advancing a manual clock whenever the client sleeps.
template <typename T>
T driveWithManualClock(QCoro::Task<T> task, ManualClock& clock, int& sleeps) {
  std::optional<T> result;
  auto finished = task.then([&](T value) { result = std::move(value); });
  EXPECT_TRUE(waitUntil([&] {
    if (!result && clock.pendingCount() > 0) {
      clock.advance(100ms);
      ++sleeps;
    }
    return result.has_value();
  })) << "the task never finished";
  return result.value_or(T{});
}

int connectClientTo(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}
}  // namespace

class ModelServiceClientTest : public ::testing::Test {
 protected:
  TarnwickModelServiceClient::Options options(const QString& application = QStringLiteral(TARNWICK_BINARY_DIR
                                                                                          "/bin/tarnwick")) {
    TarnwickModelServiceClient::Options result;
    result.applicationExecutable = application;
    result.log = [this](const QString& line) { lines << line; };
    return result;
  }
  int launches() const { return int(lines.filter(QStringLiteral(" service launched pid=")).size()); }

  QString outputFile(const QString& name) {
    const auto root = ModelServicePaths::outputFolder();
    EXPECT_TRUE(root);
    const QString folder = *root + "/voice/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder + "/" + name;
  }

  QStringList lines;
};

TEST_F(ModelServiceClientTest, PrepareLaunchesTheServiceOnceAndLaterOnlyPings) {
  TarnwickModelServiceClient client(options());
  const auto prepared = QCoro::waitFor(client.prepareService());
  ASSERT_TRUE(prepared) << prepared.error().message.toStdString();
  EXPECT_EQ(launches(), 1);
  const qint64 pid = client.serviceProcessId();
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(lines.last().contains(
      QRegularExpression(R"(^\[TarnwickModelServiceClient\] \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ service launched pid=\d+ )"
                         R"(executable=.*/bin/TarnwickModelService$)")))
      << lines.last().toStdString();

  ASSERT_TRUE(QCoro::waitFor(client.prepareService()));
  ASSERT_TRUE(QCoro::waitFor(client.warmKokoro()));
  EXPECT_EQ(launches(), 1);
  EXPECT_EQ(client.serviceProcessId(), pid);

  client.stopService();
  EXPECT_EQ(client.serviceProcessId(), 0);
  EXPECT_TRUE(processGone(pid));
}

TEST_F(ModelServiceClientTest, SynthesisWritesSpeechOfPlausibleLengthWithWordTimings) {
  TarnwickModelServiceClient client(options());
  const QString sentence = QStringLiteral("Reading slowly helps the mind keep every careful idea in view.");
  const int words = 11;
  struct Case {
    const char* engine;
    const char* voice;
    float speed;
    const char* language;
    int rate;  // Flite's voices are delivered at the narration's rate, espeak-ng's at its own
  };
  const Case cases[] = {{"kokoro", "af_heart", 1.0f, "", 24000},   {"kokoro", "bm_george", 1.0f, "", 24000},
                        {"kokoro", "af_heart", 2.0f, "", 24000},   {"supertonic", "F2", 1.05f, "en", 24000},
                        {"kokoro", "af_heart", 1.0f, "de", 22050}, {"supertonic", "M3", 1.05f, "fr", 22050}};
  std::map<std::string, double> seconds;
  for (const auto& c : cases) {
    const std::string label = std::string(c.engine) + " " + c.voice + " x" + std::to_string(c.speed) + " " + c.language;
    const QString output = outputFile("chunk-000.wav");
    const auto answer =
        std::string(c.engine) == "kokoro"
            ? QCoro::waitFor(client.synthesizeKokoro(sentence, c.voice, c.speed, output, c.language))
            : QCoro::waitFor(client.synthesizeSupertonic(sentence, c.voice, c.language, 8, c.speed, output));
    ASSERT_TRUE(answer) << label << ": " << answer.error().message.toStdString();

    const auto wav = decodeWav(output);
    ASSERT_TRUE(wav) << label;
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->bitsPerSample, 16);
    EXPECT_EQ(wav->sampleRate, c.rate) << label;
    // Between a brisk 8 and a crawling 1.5 words a second, even at double speed.
    EXPECT_GT(wav->seconds(), words / 8.0) << label;
    EXPECT_LT(wav->seconds(), words / 1.5) << label;
    EXPECT_GT(wav->voicedFraction(), 0.5) << label;
    seconds[label] = wav->seconds();

    ASSERT_GE(answer->timings.size(), words - 2) << label;
    EXPECT_EQ(answer->timings.first().token, "Reading");
    EXPECT_EQ(answer->timings.last().token, "view");
    for (qsizetype i = 0; i < answer->timings.size(); ++i) {
      const auto& timing = answer->timings[i];
      EXPECT_LE(timing.startTime, timing.endTime) << label;
      EXPECT_LE(timing.endTime, wav->seconds() + 0.01) << label;
      if (i > 0) {
        EXPECT_GT(timing.startTime, answer->timings[i - 1].startTime) << label;
      }
    }
  }
  EXPECT_LT(seconds["kokoro af_heart x2.000000 "], 0.75 * seconds["kokoro af_heart x1.000000 "]);
  EXPECT_EQ(launches(), 1);

  const auto start = lines.filter(" kokoro request=");
  ASSERT_EQ(start.size(), 8);  // a start and a completion line per Kokoro request
  EXPECT_TRUE(
      start[0].contains(QRegularExpression(R"( kokoro request=[0-9a-f]{8} start voice=af_heart chars=62 speed=1\.0$)")))
      << start[0].toStdString();
  EXPECT_TRUE(
      start[1].contains(QRegularExpression(R"( kokoro request=[0-9a-f]{8} complete elapsed_ms=\d+ bytes=[1-9]\d+$)")))
      << start[1].toStdString();
  EXPECT_TRUE(start[4].contains(" start voice=af_heart chars=62 speed=2.0")) << start[4].toStdString();
  EXPECT_TRUE(start[6].contains(" start voice=af_heart chars=62 speed=1.0 language=de")) << start[6].toStdString();
}

TEST_F(ModelServiceClientTest, ServiceRefusesOutputOutsideItsFolderWithoutARelaunch) {
  TarnwickModelServiceClient client(options());
  const auto root = ModelServicePaths::outputFolder();
  ASSERT_TRUE(root);
  ASSERT_TRUE(QFile::link(TestEnvironment::home(), *root + "/escape"));
  for (const QString& target : {TestEnvironment::home() + "/planted.wav", *root + "/../planted.wav",
                                *root + "/escape/planted.wav", QStringLiteral("planted.wav")}) {
    const auto answer = QCoro::waitFor(client.synthesizeKokoro("Hello", "af_heart", 1.0f, target));
    ASSERT_FALSE(answer) << target.toStdString();
    EXPECT_FALSE(answer.error().retryable);
    EXPECT_TRUE(answer.error().message.startsWith("Refusing to write outside") ||
                answer.error().message.startsWith("The output path must be absolute"))
        << answer.error().message.toStdString();
    EXPECT_TRUE(lines.last().contains(" failed elapsed_ms=")) << lines.last().toStdString();
  }
  EXPECT_FALSE(QFile::exists(TestEnvironment::home() + "/planted.wav"));
  EXPECT_FALSE(QFile::exists(TestEnvironment::runtimeDir() + "/planted.wav"));
  EXPECT_EQ(launches(), 1);
}

TEST_F(ModelServiceClientTest, FailuresTheServiceReportsAreRaisedWithoutARelaunch) {
  TarnwickModelServiceClient client(options());
  ASSERT_TRUE(QCoro::waitFor(client.prepareService()));
  const auto lost = QCoro::waitFor(client.processParakeet(QUuid::createUuid(), QByteArray(8, 0), 16000, 1));
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), (ClientError{"No live transcription session is active for this recording", false,
                                       ModelServiceErrorCode::liveSessionInactive}));
  EXPECT_TRUE(QCoro::waitFor(client.warmParakeet()));
  const auto unknown = QCoro::waitFor(client.synthesizeKokoro("Hi", "zz_nobody", 1.0f, outputFile("a.wav")));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "Unknown Kokoro voice: zz_nobody");
  QCoro::waitFor(client.releaseParakeet(QUuid::createUuid()));
  QCoro::waitFor(client.setKokoroContinuousActive(true));
  EXPECT_EQ(launches(), 1);
}

TEST_F(ModelServiceClientTest, AKilledServiceIsRelaunchedOnceAndTheCallSucceeds) {
  TarnwickModelServiceClient client(options());
  ASSERT_TRUE(QCoro::waitFor(client.prepareService()));
  const qint64 first = client.serviceProcessId();
  ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);

  const auto answer = QCoro::waitFor(client.synthesizeKokoro("Still here.", "af_heart", 1.0f, outputFile("b.wav")));
  ASSERT_TRUE(answer) << answer.error().message.toStdString();
  EXPECT_EQ(launches(), 2);
  EXPECT_NE(client.serviceProcessId(), first);
  EXPECT_TRUE(decodeWav(*answer->outputPath).has_value());
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral(" service terminated pid=%1 status=9 reason=2$").arg(first)))
                .size(),
            1);
}

TEST_F(ModelServiceClientTest, ARelaunchStopsTheServiceItReplaces) {
  TarnwickModelServiceClient client(options());
  ASSERT_TRUE(QCoro::waitFor(client.prepareService()));
  const qint64 first = client.serviceProcessId();
  // The old service still runs but can no longer be reached.
  const auto socket = ModelServicePaths::socketPath();
  ASSERT_TRUE(socket);
  ASSERT_TRUE(QFile::remove(*socket));

  ASSERT_TRUE(QCoro::waitFor(client.warmKokoro()));
  EXPECT_EQ(launches(), 2);
  EXPECT_TRUE(processGone(first)) << "the replaced service must not keep running";
  EXPECT_GT(client.serviceProcessId(), 0);
}

TEST_F(ModelServiceClientTest, SynthesesAskedAtOnceAreEachAnsweredWithTheirOwnSpeech) {
  // The service makes speech on one thread of its own, whichever connection asks: requests that
  // arrive together wait their turn and each gets its own audio and timings.
  TarnwickModelServiceClient client(options());
  ASSERT_TRUE(QCoro::waitFor(client.prepareService()));
  struct Case {
    QString text;
    QString language;
    QString first;
    QString last;
  };
  const QList<Case> cases{
      {"Margins hold the reader's questions.", "", "Margins", "questions"},
      {"Every chapter ends with a short summary, and the summaries together make a second, briefer book.", "", "Every",
       "book"},
      {"Die Seite wird jetzt vorgelesen.", "de", "Die", "vorgelesen"},
  };
  QList<QString> outputs;
  std::vector<QCoro::Task<ClientResult<ModelServiceResponse>>> asked;
  for (const Case& c : cases) {
    outputs.append(outputFile("chunk-000.wav"));
    asked.push_back(client.synthesizeKokoro(c.text, "af_heart", 1.0f, outputs.last(), c.language));
  }
  QList<double> seconds;
  for (qsizetype i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text.toStdString());
    const auto answer = QCoro::waitFor(std::move(asked[size_t(i)]));
    ASSERT_TRUE(answer) << answer.error().message.toStdString();
    const auto wav = decodeWav(outputs[i]);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->sampleRate, cases[i].language.isEmpty() ? 24000 : 22050);
    ASSERT_FALSE(answer->timings.isEmpty());
    EXPECT_EQ(answer->timings.first().token, cases[i].first);
    EXPECT_EQ(answer->timings.last().token, cases[i].last);
    EXPECT_LE(answer->timings.last().endTime, wav->seconds() + 0.01);
    seconds.append(wav->seconds());
  }
  EXPECT_GT(seconds[1], 2 * seconds[0]) << "the longer text has the longer audio";
  EXPECT_EQ(launches(), 1);
}

TEST_F(ModelServiceClientTest, ConcurrentFirstCallsShareOneLaunch) {
  TarnwickModelServiceClient client(options());
  auto first = client.warmKokoro();
  auto second = client.warmSupertonic("M3");
  auto third = client.prepareService();
  EXPECT_TRUE(QCoro::waitFor(first));
  EXPECT_TRUE(QCoro::waitFor(second));
  EXPECT_TRUE(QCoro::waitFor(third));
  EXPECT_EQ(launches(), 1);
}

TEST_F(ModelServiceClientTest, MissingExecutableIsReportedAndQuietCallsStayQuiet) {
  TarnwickModelServiceClient client(options(TestEnvironment::home() + "/nowhere/tarnwick"));
  const QString expected =
      "TarnwickModelService is missing beside tarnwick. The packaged app must bundle the helper executable.";
  const auto prepared = QCoro::waitFor(client.prepareService());
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error(), (ClientError{expected, true, {}}));
  const auto warmed = QCoro::waitFor(client.warmKokoro());
  ASSERT_FALSE(warmed);
  EXPECT_EQ(warmed.error().message, expected);
  QCoro::waitFor(client.setKokoroContinuousActive(true));
  QCoro::waitFor(client.releaseParakeet(QUuid::createUuid()));
  EXPECT_EQ(launches(), 0);
}

TEST_F(ModelServiceClientTest, AServiceThatNeverAnswersIsGivenFiftyPings) {
  // A stand-in that starts but never listens.
  const QString folder = TestEnvironment::home() + "/app";
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile fake(folder + "/TarnwickModelService");
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write("#!/bin/sh\nexec sleep 600\n");
  fake.close();
  fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  ManualClock clock;
  auto settings = options(folder + "/tarnwick");
  settings.clock = &clock;
  TarnwickModelServiceClient client(settings);

  int sleeps = 0;
  const auto first = driveWithManualClock(client.prepareService(), clock, sleeps);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), (ClientError{"TarnwickModelService did not become ready", true, {}}));
  EXPECT_EQ(sleeps, 50);
  const QStringList launched = lines.filter(" service launched pid=");
  ASSERT_EQ(launched.size(), 1);
  const qint64 silent = QRegularExpression("pid=(\\d+)").match(launched.first()).captured(1).toLongLong();
  ASSERT_GT(silent, 0);
  EXPECT_EQ(client.serviceProcessId(), 0);
  EXPECT_TRUE(processGone(silent)) << "a service that never answered is stopped, not left running";

  // The failure is not remembered: the next request launches afresh.
  sleeps = 0;
  const auto second = driveWithManualClock(client.warmKokoro(), clock, sleeps);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "TarnwickModelService did not become ready");
  EXPECT_EQ(sleeps, 50);
  EXPECT_EQ(launches(), 2);
  EXPECT_EQ(client.serviceProcessId(), 0);
}

TEST_F(ModelServiceClientTest, TheServiceDropsOversizedFramesAndAnswersGarbageWithAFailure) {
  TarnwickModelServiceClient client(options());
  ASSERT_TRUE(QCoro::waitFor(client.prepareService()));
  const auto socket = ModelServicePaths::socketPath();
  ASSERT_TRUE(socket);

  const int oversized = connectClientTo(*socket);
  QByteArray header(8, '\0');
  qToBigEndian<quint32>(1'048'577, header.data());
  ASSERT_EQ(::write(oversized, header.constData(), 8), 8);
  const auto dropped = readFrame(oversized);
  ::close(oversized);
  ASSERT_FALSE(dropped);
  EXPECT_TRUE(dropped.error().message.startsWith("read failed: "));

  const int garbage = connectClientTo(*socket);
  ASSERT_TRUE(writeFrame(garbage, "{not json"));
  const auto answer = readFrame(garbage);
  ::close(garbage);
  ASSERT_TRUE(answer);
  const auto response = ModelServiceResponse::decode(answer->json);
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->success);
  EXPECT_TRUE(response->message.value_or("").startsWith("Invalid model-service request: "));

  EXPECT_TRUE(performExchange(ModelServiceRequest(Operation::ping)));
  EXPECT_EQ(launches(), 1);
}

namespace {
// The state letter of /proc/<pid>/stat; 0 when the process is gone.
char processState(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}
}  // namespace

TEST_F(ModelServiceClientTest, TheServiceEndsWhenItsApplicationDiesWithoutCleaningUp) {
  // Run again as a stand-in application, this test launches the service, reports its process id
  // and dies at once, as a crash would.
  if (const QByteArray report = qgetenv("TARNWICK_STAND_IN_REPORT"); !report.isEmpty()) {
    TarnwickModelServiceClient client(options());
    const bool prepared = QCoro::waitFor(client.prepareService()).has_value();
    QFile file(QString::fromUtf8(report));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QByteArray::number(client.serviceProcessId()) + '\n' + TestEnvironment::runFolder().toUtf8());
    }
    file.close();
    std::_Exit(prepared ? 0 : 3);
  }

  const QString report = TestEnvironment::home() + "/stand-in-report";
  QProcess application;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TARNWICK_STAND_IN_REPORT", report);
  application.setProcessEnvironment(environment);
  application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  application.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ModelServiceClientTest.TheServiceEndsWhenItsApplicationDiesWithoutCleaningUp"});
  ASSERT_TRUE(application.waitForFinished(hangBoundMs));
  ASSERT_EQ(application.exitCode(), 0) << "the stand-in could not launch the service";

  QFile file(report);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> reported = file.readAll().split('\n');
  ASSERT_EQ(reported.size(), 2);
  const qint64 service = reported[0].toLongLong();
  ASSERT_GT(service, 0);
  QDir(QString::fromUtf8(reported[1])).removeRecursively();  // the stand-in's folders, left by its crash

  // The orphan may linger as a zombie of a parent that never reaps; it must not run on.
  char state = processState(service);
  EXPECT_TRUE(waitUntil([&] {
    state = processState(service);
    return state == 0 || state == 'Z';
  }));
  EXPECT_TRUE(state == 0 || state == 'Z') << "service " << service << " still running, state " << state;
  if (state != 0 && state != 'Z') ::kill(pid_t(service), SIGKILL);
}
