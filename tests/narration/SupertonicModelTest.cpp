// The Supertonic engine's files in a temporary HOME's cache, and their preparation by the real
// model service (built beside the tests in build/bin).
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/synthesis/SupertonicModel.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
const QString modelFolder() { return ModelServicePaths::supertonicModelFolder(); }

// Creates an empty file and its parent folders, enough for checks that look only for presence. A
// failed ASSERT leaves this helper but not the calling test, which runs on with the failure
// recorded.
void plant(const QString& relativePath) {
  const QString path = modelFolder() + "/" + relativePath;
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A file that is missing or not a JSON object gives an empty object, so callers see empty values
// and fail in their own expectations.
QJsonObject readJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Hidden files are listed too, so a leftover temporary file would show up. The list is sorted
// because QDirIterator promises no order, and a folder that does not exist gives an empty list.
QStringList filesUnder(const QString& folder) {
  QStringList found;
  for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    found << QDir(folder).relativeFilePath(it.next());
  }
  found.sort();
  return found;
}

TarnwickModelServiceClient::Options serviceBeside(const QString& application) {
  TarnwickModelServiceClient::Options options;
  options.applicationExecutable = application;
  options.log = [](const QString&) {};
  return options;
}
}  // namespace

TEST(SupertonicModelTest, TheModelFolderIsBesideTheKokoroVoicesInTheUsersCache) {
  EXPECT_EQ(modelFolder(), TestEnvironment::cacheHome() + "/" + ModelServicePaths::speechModelCacheFolderName +
                               "/Models/supertonic-3");
}

TEST(SupertonicModelTest, TheChecksLookForTheManifestAndTheRuledStyleFile) {
  EXPECT_FALSE(supertonicModelInstalled());
  EXPECT_FALSE(supertonicVoiceStyleInstalled("M1"));

  plant("voice_styles/M2.json");
  plant("unicode_indexer.json");
  // Other model files do not make up for the manifest.
  EXPECT_FALSE(supertonicModelInstalled()) << "no tts.json";
  // The style check does not depend on the manifest, and the name is trimmed and upper-cased
  // before the file is looked up.
  EXPECT_TRUE(supertonicVoiceStyleInstalled(" m2 \n"));
  EXPECT_FALSE(supertonicVoiceStyleInstalled("narrator")) << "an unknown voice is M1";
  // Used as a path, this name would reach the M2.json planted above. It is false because an
  // unknown name counts as M1, which has no file yet.
  EXPECT_FALSE(supertonicVoiceStyleInstalled("../voice_styles/M2"));

  plant("tts.json");
  plant("voice_styles/M1.json");
  EXPECT_TRUE(supertonicModelInstalled());
  EXPECT_TRUE(supertonicVoiceStyleInstalled("narrator"));
  EXPECT_TRUE(supertonicVoiceStyleInstalled(""));
  // F3 is a known style, so its missing file is reported rather than covered by the M1 file that
  // is present.
  EXPECT_FALSE(supertonicVoiceStyleInstalled("F3"));
}

TEST(SupertonicModelTest, TheVoiceStyleRuleFallsBackToM1) {
  // Only outer white space is forgiven: "F 1" with its inner space is unknown, as is F6, and both
  // become M1.
  const std::pair<const char*, const char*> cases[] = {
      {"f3", "F3"}, {" m5\t", "M5"}, {"", "M1"}, {"X9", "M1"}, {"F6", "M1"}, {"F 1", "M1"},
  };
  for (const auto& [configured, style] : cases) EXPECT_EQ(supertonicVoiceStyle(configured), style) << configured;
}

TEST(SupertonicModelTest, PreparingABlankVoiceWarmsM1AndLeavesItsFilesInTheModelFolder) {
  TarnwickModelServiceClient client(serviceBeside(QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick")));
  // waitFor runs an event loop until the coroutine has finished, so the files can be checked
  // straight afterwards.
  const auto prepared = QCoro::waitFor(prepareSupertonicVoice("", &client));
  ASSERT_TRUE(prepared) << prepared.error().debugDescription().toStdString();

  EXPECT_TRUE(supertonicModelInstalled());
  EXPECT_TRUE(supertonicVoiceStyleInstalled("M1"));
  EXPECT_EQ(filesUnder(modelFolder()), (QStringList{"tts.json", "voice_styles/M1.json"})) << "only the asked style";

  const QJsonObject manifest = readJson(ModelServicePaths::supertonicManifestPath());
  const QJsonObject voices = manifest.value("voices").toObject();
  // The manifest names every style although only M1 has a file so far. QJsonObject returns its
  // keys sorted, so the list of styles has to be in that order too.
  EXPECT_EQ(voices.keys(), ModelServicePaths::supertonicVoiceStyles());
  // The files say truthfully what speaks: Flite's voices for English.
  EXPECT_EQ(manifest.value("engine").toString(), "flite");
  EXPECT_EQ(voices.value("F2").toString(), "slt");
  EXPECT_EQ(voices.value("M2").toString(), "awb");
  const QJsonObject style = readJson(modelFolder() + "/voice_styles/M1.json");
  EXPECT_EQ(style.value("voice").toString(), "rms");
  EXPECT_EQ(style.value("engine").toString(), "flite");

  // A second style joins the first.
  ASSERT_TRUE(QCoro::waitFor(prepareSupertonicVoice(" f4 ", &client)));
  EXPECT_TRUE(supertonicVoiceStyleInstalled("F4"));
  // The whole list is compared, so preparing F4 must neither remove M1 nor add a third style.
  EXPECT_EQ(filesUnder(modelFolder()), (QStringList{"tts.json", "voice_styles/F4.json", "voice_styles/M1.json"}));
}

TEST(SupertonicModelTest, TheServiceWritesNothingForAStyleOutsideTheTen) {
  TarnwickModelServiceClient client(serviceBeside(QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick")));
  // These go straight to the client, without the rule that turns unknown names into M1. Even "m1"
  // and the empty name are refused here, though prepareSupertonicVoice accepts such spellings.
  for (const QString style : {"../../escape", "M1/../../x", "m1", ""}) {
    const auto warmed = QCoro::waitFor(client.warmSupertonic(style));
    ASSERT_FALSE(warmed) << style.toStdString();
    EXPECT_EQ(warmed.error().message, "Unknown voice style: " + style);
  }
  // The whole speech cache is searched, so a refused request may not leave even a manifest behind.
  EXPECT_TRUE(filesUnder(ModelServicePaths::speechModelCacheFolder()).isEmpty());
  EXPECT_TRUE(filesUnder(TestEnvironment::home() + "/escape").isEmpty());
}

TEST(SupertonicModelTest, APreparationWithoutAServicePassesTheClientsErrorOn) {
  // The application's folder does not exist, so there is no service beside it to start.
  TarnwickModelServiceClient client(serviceBeside(QDir::tempPath() + "/no-such-folder/tarnwick"));
  const auto prepared = QCoro::waitFor(prepareSupertonicVoice("F1", &client));
  const auto direct = QCoro::waitFor(client.warmSupertonic("F1"));
  ASSERT_FALSE(prepared);
  ASSERT_FALSE(direct);
  // The direct call supplies the expected error, so the test holds whatever its wording is.
  EXPECT_EQ(prepared.error(), direct.error());
  EXPECT_FALSE(supertonicModelInstalled());
}
