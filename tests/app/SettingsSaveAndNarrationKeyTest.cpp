#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/LocalSpeechFake.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
class ThreePages final : public DocumentDriver {
 public:
  QString title() const override { return "Three"; }
  int pageCount() const override { return 3; }
  QString text(int from, int to) const override { return readableText(from, to); }
  QString readableText(int, int) const override { return QStringLiteral("Words worth reading aloud."); }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return "txt"; }
};

// A warm-up that runs until the gate's name changes.
QCoro::Task<> warmUpUntilOpened(QPointer<QObject> gate, std::shared_ptr<bool> finished) {
  auto opened = qCoro(gate.data(), &QObject::objectNameChanged);
  co_await opened;
  *finished = true;
}
}  // namespace

class SettingsSaveAndNarrationKeyTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    previousWarmUp = AppState::replaceBackgroundWarmUp([this] {
      ++warmUps;
      warmUpUntilOpened(&gate, finished);
    });
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    warmUps = 0;
    state->voice->setLocalSpeechService(std::make_unique<LocalSpeechFake>(clock));
  }
  void TearDown() override {
    state.reset();
    gate.setObjectName("done");
    AppState::replaceBackgroundWarmUp(std::move(previousWarmUp));
    ManualClockTest::TearDown();
  }

  QString status() const { return state->statusStore->current(); }

  std::unique_ptr<AppState> state;
  AppState::BackgroundWarmUp previousWarmUp;
  QObject gate;
  std::shared_ptr<bool> finished = std::make_shared<bool>(false);
  int warmUps = 0;
};

TEST_F(SettingsSaveAndNarrationKeyTest, ASaveThatFailsSaysSoAndStartsNoWarmUp) {
  // A file where the settings folder belongs: no user, root included, can write below it.
  QFile blocker(SettingsStore::settingsFolderPath());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  EXPECT_FALSE(state->saveSettings());
  EXPECT_EQ(status(), "Settings save failed");
  EXPECT_TRUE(state->settings->status().startsWith("Save failed: ")) << state->settings->status().toStdString();
  EXPECT_GT(state->settings->status().size(), QStringLiteral("Save failed: ").size()) << "with the reason";
  EXPECT_EQ(warmUps, 0);
}

TEST_F(SettingsSaveAndNarrationKeyTest, ASuccessfulSaveReturnsBeforeTheWarmUpsFinish) {
  EXPECT_TRUE(state->saveSettings());
  EXPECT_EQ(status(), "Settings saved");
  EXPECT_TRUE(QFile::exists(SettingsStore::settingsFilePath()));
  EXPECT_EQ(warmUps, 1);
  EXPECT_FALSE(*finished) << "the warm-up is still under way";
  gate.setObjectName("open");
  EXPECT_TRUE(waitUntil([this] { return *finished; }));
}

TEST_F(SettingsSaveAndNarrationKeyTest, TheNarrationKeyStopsThenSpeaksTheRegionThenNarrates) {
  state->documents->setDriver(std::make_shared<ThreePages>());

  // A generation under way is stopped, continuous mode with it.
  state->voiceStore->setContinuousEnabled(true);
  state->voiceStore->setGenerating(true);
  state->generateCurrentPageVoice();
  EXPECT_EQ(status(), "Generation stopped");
  EXPECT_FALSE(state->voiceStore->continuousEnabled());
  state->voiceStore->setGenerating(false);

  // A selected region is read instead of the page, even in continuous mode.
  state->voiceStore->setContinuousEnabled(true);
  state->ui->setVisualRegionSelection(VisualRegionSelection{0, QRectF(10, 10, 100, 40), QRectF(5, 5, 100, 40)});
  const QString continuousBefore = state->voiceStore->continuousStatus();
  state->generateCurrentPageVoice();
  EXPECT_FALSE(status().startsWith("Continuous narration started")) << status().toStdString();
  EXPECT_FALSE(status().startsWith("Voice started")) << status().toStdString();
  EXPECT_EQ(state->voiceStore->continuousStatus(), continuousBefore);
  state->ui->setVisualRegionSelection(std::nullopt);

  state->generateCurrentPageVoice();
  EXPECT_EQ(status(), "Continuous narration started · Ctrl+Alt+C toggles mode");
  state->voice->cancelGeneration();

  state->voiceStore->setContinuousEnabled(false);
  state->voiceStore->setLoading(false);
  state->voiceStore->setGenerating(false);
  state->generateCurrentPageVoice();
  EXPECT_EQ(status(), "Voice started · p.1");
}
