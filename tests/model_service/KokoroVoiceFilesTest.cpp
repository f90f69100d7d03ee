// The Kokoro voice files: fetched from a loopback hub into the user's cache, with the real model
// service warmed first.
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/synthesis/KokoroSynthesizer.h"
#include "platform/net/HttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
const QString kokoroVoicesPath = QStringLiteral("/FluidInference/kokoro-82m-coreml/resolve/main/voices/");

QByteArray voiceBody(qsizetype size, char fill = 'v') { return QByteArray(size, fill); }

void plant(const QString& voice, const QByteArray& content = "x") {
  ASSERT_TRUE(QDir().mkpath(KokoroSynthesizer::voiceFolder()));
  QFile file(KokoroSynthesizer::voiceFolder() + "/" + voice + ".bin");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}
}  // namespace

class KokoroVoiceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { environment.set("TARNWICK_MODEL_HUB_BASE_URL", hub.baseUrl().toString()); }

  TarnwickModelServiceClient::Options options() {
    TarnwickModelServiceClient::Options result;
    result.applicationExecutable = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick");
    result.log = [](const QString&) {};
    return result;
  }

  FakeHttpServer hub;
  ScopedEnvironment environment;
  HttpClient http;
};

TEST_F(KokoroVoiceFilesTest, TheVoiceFolderIsInTheUsersCache) {
  EXPECT_EQ(KokoroSynthesizer::voiceFolder(), TestEnvironment::cacheHome() + "/" +
                                                  ModelServicePaths::speechModelCacheFolderName +
                                                  "/Models/kokoro-82m-coreml/ANE");
  EXPECT_FALSE(KokoroSynthesizer::isModelInstalled());
  plant("af_bella");
  EXPECT_TRUE(KokoroSynthesizer::isVoiceInstalled("af_bella"));
  EXPECT_FALSE(KokoroSynthesizer::isModelInstalled());  // only the default voice's file counts
  plant("af_heart", "");
  EXPECT_TRUE(KokoroSynthesizer::isModelInstalled());
}

TEST_F(KokoroVoiceFilesTest, ADownloadIsWrittenOnlyWhenTheHubAnswersWithAVoice) {
  struct Case {
    const char* voice;
    ScriptedReply reply;
    const char* error;  // null: the file is written
  };
  const Case cases[] = {
      {"af_bella",
       {200, voiceBody(100000), "application/octet-stream"},
       "Voice download for af_bella returned 100000 bytes — unexpected response"},
      {"af_nicole", {404, voiceBody(200000), "text/html"}, "Voice download for af_nicole failed with HTTP 404"},
      {"af_sky", {200, voiceBody(100001, 's'), "application/octet-stream"}, nullptr},
  };
  for (const auto& c : cases) {
    hub.enqueue(kokoroVoicesPath + c.voice + ".bin", c.reply);
    const auto fetched = QCoro::waitFor(KokoroSynthesizer::ensureVoiceDownloaded(c.voice, &http));
    QFile file(KokoroSynthesizer::voiceFolder() + "/" + c.voice + ".bin");
    if (c.error) {
      ASSERT_FALSE(fetched) << c.voice;
      EXPECT_EQ(fetched.error().message, c.error);
      EXPECT_FALSE(file.exists()) << c.voice;
    } else {
      ASSERT_TRUE(fetched) << fetched.error().message.toStdString();
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), c.reply.body);
    }
  }
  EXPECT_EQ(hub.requestCount(), 3);
  // Present now: not fetched again.
  ASSERT_TRUE(QCoro::waitFor(KokoroSynthesizer::ensureVoiceDownloaded("af_sky", &http)));
  EXPECT_EQ(hub.requestCount(), 3);
  // Nothing left behind by the refused bodies.
  EXPECT_EQ(QDir(KokoroSynthesizer::voiceFolder()).entryList(QDir::Files), QStringList{"af_sky.bin"});
}

TEST_F(KokoroVoiceFilesTest, NamesOutsideTheVoiceListReachNeitherAPathNorTheHub) {
  plant("af_heart");
  for (const QString name : {"../../escape", "af_heart/../af_heart", "AF_HEART", " af_heart", "af_heart?x=1", ""}) {
    EXPECT_FALSE(KokoroSynthesizer::isVoiceInstalled(name)) << name.toStdString();
    const auto fetched = QCoro::waitFor(KokoroSynthesizer::ensureVoiceDownloaded(name, &http));
    ASSERT_FALSE(fetched) << name.toStdString();
    EXPECT_EQ(fetched.error().message, "Unknown Kokoro voice: " + name);
  }
  EXPECT_EQ(hub.requestCount(), 0);
}

TEST_F(KokoroVoiceFilesTest, InstallWarmsTheServiceAndFetchesOnlyMissingVoicesWithProgress) {
  for (const QString& voice : KokoroSynthesizer::voices()) {
    if (voice != "af_heart" && voice != "am_echo") plant(voice);
  }
  for (const char* voice : {"af_heart", "am_echo"}) {
    hub.enqueue(kokoroVoicesPath + voice + ".bin", {200, voiceBody(150000), "application/octet-stream"});
  }
  TarnwickModelServiceClient client(options());
  QList<double> fractions;
  const std::function<void(double)> record = [&](double fraction) { fractions << fraction; };
  const auto installed = QCoro::waitFor(KokoroSynthesizer::installModel(record, &client, &http));
  ASSERT_TRUE(installed) << installed.error().message.toStdString();
  EXPECT_GT(client.serviceProcessId(), 0);  // the service was launched to warm Kokoro

  QStringList fetched;
  for (const auto& request : hub.requests()) fetched << request.path;
  EXPECT_EQ(fetched, (QStringList{kokoroVoicesPath + "af_heart.bin", kokoroVoicesPath + "am_echo.bin"}));
  EXPECT_TRUE(KokoroSynthesizer::isModelInstalled());

  const qsizetype voices = KokoroSynthesizer::voices().size();
  ASSERT_EQ(fractions.size(), voices + 2);
  EXPECT_DOUBLE_EQ(fractions.first(), 0.05);
  for (qsizetype i = 1; i <= voices; ++i) {
    EXPECT_NEAR(fractions[i], 0.05 + 0.95 * double(i) / double(voices), 1e-9);
    EXPECT_GT(fractions[i], fractions[i - 1]);
  }
  EXPECT_DOUBLE_EQ(fractions[voices], 1.0);
  EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
  client.stopService();
}

TEST_F(KokoroVoiceFilesTest, AFailedInstallKeepsWhatItFetchedAndTheNextOneSkipsIt) {
  hub.enqueue(kokoroVoicesPath + "af_heart.bin", {200, voiceBody(120000), "application/octet-stream"});
  hub.enqueue(kokoroVoicesPath + "af_bella.bin", {503, "busy", "text/plain"});
  TarnwickModelServiceClient client(options());
  QList<double> fractions;
  const std::function<void(double)> record = [&](double fraction) { fractions << fraction; };
  const auto failed = QCoro::waitFor(KokoroSynthesizer::installModel(record, &client, &http));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Voice download for af_bella failed with HTTP 503");
  EXPECT_EQ(fractions.size(), 2);  // the start and the default voice
  EXPECT_TRUE(KokoroSynthesizer::isModelInstalled());
  EXPECT_FALSE(KokoroSynthesizer::isVoiceInstalled("af_bella"));

  for (const QString& voice : KokoroSynthesizer::voices().mid(1)) {
    hub.enqueue(kokoroVoicesPath + voice + ".bin", {200, voiceBody(100001), "application/octet-stream"});
  }
  ASSERT_TRUE(QCoro::waitFor(KokoroSynthesizer::installModel({}, &client, &http)));
  const auto requests = hub.requests();
  ASSERT_EQ(requests.size(), 2 + KokoroSynthesizer::voices().size() - 1);
  EXPECT_EQ(requests[2].path, kokoroVoicesPath + "af_bella.bin");  // af_heart was not fetched again
  client.stopService();
}
