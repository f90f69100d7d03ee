#include "app/AppState.h"
#include "narration/VoiceStore.h"
#include "omnibar/OmnibarModel.h"
#include "persistence/SettingsStore.h"
#include "support/ManualClockFixture.h"

#include <gtest/gtest.h>

class OmnibarRuntimeInAppTest : public ManualClockTest {};

TEST_F(OmnibarRuntimeInAppTest, TheOmnibarReadsTheStateAndItsFallbacksOnceTheStateIsGone) {
  auto state = std::make_unique<AppState>(clock, [](const QString&) {});
  state->setCommandText(":audio");
  const PersistedVoiceSession saved{"s1",
                                    "doc-1",
                                    "Manual",
                                    2,
                                    3,
                                    "kokoro",
                                    "af_heart",
                                    std::nullopt,
                                    std::nullopt,
                                    QDateTime(QDate(2025, 1, 2), QTime(8, 0))};
  state->voiceStore->setHistoryRows({saved});
  const OmnibarRuntime runtime = state->omnibarRuntime();

  EXPECT_EQ(runtime.commandText(), ":audio");
  EXPECT_EQ(runtime.libraryFolders(), state->settings->libraryDirectoryURLs());
  EXPECT_FALSE(runtime.workspaceRoot());
  EXPECT_EQ(runtime.voiceSessions("doc-1", 100), QList<PersistedVoiceSession>{saved});
  EXPECT_TRUE(runtime.recentLiveSessions(100).isEmpty());

  state.reset();
  EXPECT_EQ(runtime.commandText(), QString());
  EXPECT_TRUE(runtime.libraryFolders().isEmpty());
  EXPECT_TRUE(runtime.voiceSessions("doc-1", 100).isEmpty());
}
