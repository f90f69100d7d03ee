// The settings window's installs of the on-device speech models, against the real model service
// and a loopback hub for the voice files.
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/synthesis/KokoroSynthesizer.h"
#include "persistence/SettingsStore.h"
#include "platform/net/HttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
const QString installVoicesPath = QStringLiteral("/FluidInference/kokoro-82m-coreml/resolve/main/voices/");

// Writes empty files, whose mere presence is enough for the install to pass those voices over.
// That leaves one voice to ask the hub for.
void plantEveryVoiceBut(const QString& missing) {
  ASSERT_TRUE(QDir().mkpath(KokoroSynthesizer::voiceFolder()));
  for (const QString& voice : KokoroSynthesizer::voices()) {
    if (voice == missing) continue;
    QFile file(KokoroSynthesizer::voiceFolder() + "/" + voice + ".bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
}
}  // namespace

class SettingsInstallActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points downloads at the loopback hub. The speech settings below start at values that a
    // Kokoro install replaces, so both a change and the lack of one can be seen.
    environment.set("TARNWICK_MODEL_HUB_BASE_URL", hub.baseUrl().toString());
    store.setActionClients(&http, &client);
    store.setTtsProvider("elevenlabs");
    store.setFallbackTTSProvider("elevenlabs");
    store.setKokoroEngine("");
    // The store has one signal for any change, so the three status texts are read again each time.
    QObject::connect(&store, &Store::changed, [this] {
      for (QStringList* seen : {&kokoroTexts, &supertonicTexts, &parakeetTexts}) {
        const QString text = seen == &kokoroTexts       ? store.kokoroInstallStatus()
                             : seen == &supertonicTexts ? store.supertonicInstallStatus()
                                                        : store.parakeetInstallStatus();
        // Keeps a text only when it differs from the last one. Changes to progress or other
        // settings would otherwise fill the lists with repeats.
        if (seen->isEmpty() || seen->last() != text) seen->append(text);
      }
    });
  }

  static TarnwickModelServiceClient::Options options(const QString& application) {
    TarnwickModelServiceClient::Options result;
    result.applicationExecutable = application;
    result.log = [](const QString&) {};
    return result;
  }

  // The store is given pointers to http and client, so it is declared after them and destroyed
  // before them.
  FakeHttpServer hub;
  ScopedEnvironment environment;
  HttpClient http;
  TarnwickModelServiceClient client{options(QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick"))};
  SettingsStore store;
  // Each list starts with the empty text shown before an install; mid(1) in the tests skips it.
  QStringList kokoroTexts{""}, supertonicTexts{""}, parakeetTexts{""};
};

TEST_F(SettingsInstallActionsTest, KokoroReportsEachFractionAndBecomesTheVoice) {
  plantEveryVoiceBut("bm_fable");
  ScriptedReply voice{200, QByteArray(150000, 'v'), "application/octet-stream"};
  // The hub keeps this reply back until release is called, which holds the first install halfway
  // while the button is pressed again.
  voice.held = true;
  hub.enqueue(installVoicesPath + "bm_fable.bin", voice);

  auto install = store.installKokoro();
  // A second press while the first install runs changes nothing.
  const QStringList before = kokoroTexts;
  // This returns although the reply is still held, so the second press neither waits for the first
  // install nor starts one of its own.
  QCoro::waitFor(store.installKokoro());
  EXPECT_EQ(kokoroTexts, before);
  hub.release();
  QCoro::waitFor(std::move(install));

  const qsizetype voices = KokoroSynthesizer::voices().size();
  // One empty text at the start, the announcement, 5 percent, one text for each voice and the
  // closing one: voices + 4.
  ASSERT_EQ(kokoroTexts.size(), voices + 4) << kokoroTexts.join(" | ").toStdString();
  EXPECT_EQ(kokoroTexts[1], "Downloading Kokoro models...");
  EXPECT_EQ(kokoroTexts[2], "Downloading... 5%");
  // The fraction is cut, not rounded: 10.9 percent shows as 10. A step is about 5.9 points, so no
  // two voices share a text that the recording would merge.
  EXPECT_EQ(kokoroTexts[3], "Downloading... 10%");  // 0.05 + 0.95/16 = 0.109...
  EXPECT_EQ(kokoroTexts[voices + 2], "Downloading... 100%");
  EXPECT_EQ(kokoroTexts.last(), "Kokoro ready.");
  EXPECT_EQ(hub.requestCount(), 1);
  EXPECT_FALSE(store.kokoroInstalling());
  EXPECT_EQ(store.kokoroDownloadProgress(), 0);
  EXPECT_EQ(store.ttsProvider(), "kokoro");
  EXPECT_EQ(store.fallbackTTSProvider(), "kokoro");
  EXPECT_EQ(store.kokoroEngine(), SettingsStore::kokoroEngineIdentifier);
}

// A hub that does not answer at all is named as out of reach, not left as a bare network error.
TEST_F(SettingsInstallActionsTest, AKokoroInstallWithTheHubOutOfReachSaysSo) {
  plantEveryVoiceBut("af_heart");
  QUrl closed;
  {
    // The server is destroyed at the end of this block, leaving an address where nothing listens
    // and connections are refused.
    FakeHttpServer gone;
    closed = gone.baseUrl();
  }
  environment.set("TARNWICK_MODEL_HUB_BASE_URL", closed.toString());
  QCoro::waitFor(store.installKokoro());
  EXPECT_EQ(store.kokoroInstallStatus(),
            "Setup failed: The model hub at " + closed.host() +
                " cannot be reached from this computer (The server refused the connection)");
  EXPECT_FALSE(store.kokoroInstalling());
}

TEST_F(SettingsInstallActionsTest, AFailedKokoroInstallLeavesTheSpeechProvidersAlone) {
  plantEveryVoiceBut("af_heart");
  hub.enqueue(installVoicesPath + "af_heart.bin", {404, "missing", "text/plain"});
  QCoro::waitFor(store.installKokoro());
  // The message names the voice and the status code, and the providers below stay as SetUp left
  // them.
  EXPECT_EQ(store.kokoroInstallStatus(), "Setup failed: Voice download for af_heart failed with HTTP 404");
  EXPECT_EQ(store.ttsProvider(), "elevenlabs");
  EXPECT_EQ(store.fallbackTTSProvider(), "elevenlabs");
  EXPECT_EQ(store.kokoroDownloadProgress(), 0);
  EXPECT_FALSE(store.kokoroInstalling());
}

TEST_F(SettingsInstallActionsTest, SupertonicAndParakeetAreWarmedInTheService) {
  // What the preparation announces follows the files the service has written so far.
  store.setSupertonicVoice(" f2 ");
  // Nothing has been written for the first install, so model and voice are both announced. The
  // second lacks only the style of the new voice, and the third finds everything on disk and just
  // loads.
  QCoro::waitFor(store.installSupertonic());
  store.setSupertonicVoice("m4");
  QCoro::waitFor(store.installSupertonic());
  QCoro::waitFor(store.installSupertonic());
  EXPECT_EQ(supertonicTexts.mid(1),
            (QStringList{"Downloading Supertonic-3 model and voice\u2026", "Supertonic-3 ready.",
                         "Downloading M4 voice style\u2026", "Supertonic-3 ready.", "Loading Supertonic-3\u2026",
                         "Supertonic-3 ready."}));
  EXPECT_EQ(store.ttsProvider(), "supertonic");
  // Installing Supertonic changes the main provider alone, whereas a Kokoro install takes over the
  // fallback as well.
  EXPECT_EQ(store.fallbackTTSProvider(), "elevenlabs");
  EXPECT_FALSE(store.supertonicInstalling());

  QCoro::waitFor(store.installParakeet());
  EXPECT_EQ(parakeetTexts.mid(1), (QStringList{"Preparing Parakeet\u2026", "Parakeet ready for Live Mode."}));
  EXPECT_FALSE(store.parakeetInstalling());
}

TEST_F(SettingsInstallActionsTest, InstallsWithoutAServiceSayWhyAndChangeNothing) {
  // The client is given an application path that does not exist, so no service can be started from
  // it.
  TarnwickModelServiceClient missing(options(QDir::tempPath() + "/no-such-folder/tarnwick"));
  store.setActionClients(&http, &missing);
  QCoro::waitFor(store.installSupertonic());
  QCoro::waitFor(store.installParakeet());
  QCoro::waitFor(store.installKokoro());
  for (const QString& status :
       {store.supertonicInstallStatus(), store.parakeetInstallStatus(), store.kokoroInstallStatus()}) {
    EXPECT_TRUE(status.startsWith("Setup failed: ")) << status.toStdString();
    // There must be a reason after the prefix.
    EXPECT_GT(status.size(), QString("Setup failed: ").size());
  }
  EXPECT_EQ(store.ttsProvider(), "elevenlabs");
  // The Kokoro install stopped before asking the hub for a voice, although its download does not
  // come from the service.
  EXPECT_EQ(hub.requestCount(), 0);
}

TEST(SupertonicPreparationText, FollowsWhatIsOnDisk) {
  EXPECT_EQ(SettingsStore::supertonicPreparationText(true, true, "M1"), "Loading Supertonic-3\u2026");
  EXPECT_EQ(SettingsStore::supertonicPreparationText(true, false, "M1"), "Downloading M1 voice style\u2026");
  // A missing model decides the text even when the voice is there.
  EXPECT_EQ(SettingsStore::supertonicPreparationText(false, true, "M1"),
            "Downloading Supertonic-3 model and voice\u2026");
}
