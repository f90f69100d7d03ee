/*
 * Exercises the assistant's voice actions on a full AppState: when the microphone may open, how
 * Markdown is cleaned for speech, and how a reply is narrated or fails. Text passes through the
 * cleaner, stops the listeners and reaches the narrator, whose local engine is replaced by a fake
 * that records its calls. The outcome is read from the status store, the agent's voice status and
 * the narrator's snapshot. Time is driven by a manual clock, so a narration ends only while a test
 * advances it.
 */
#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "assistant/AgentStore.h"
#include "narration/LocalSpeechFake.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "support/ManualClockFixture.h"
#include "support/PulseAudioDaemon.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace agent_voice {

// The assistant's voice actions on the application state, its narrator speaking through the
// local-speech fake.
class AgentVoiceActionsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    auto fake = std::make_unique<LocalSpeechFake>(clock);
    // The narrator takes ownership of the fake in the next line. This bare pointer is for looking
    // at calls and injecting failures, and it is valid only until TearDown resets the state.
    speech = fake.get();
    state->voice->setLocalSpeechService(std::move(fake));
  }
  void TearDown() override {
    state.reset();
    ManualClockTest::TearDown();
  }
  int postsOf(const QString& message) const {
    return int(std::ranges::count_if(state->statusStore->events(),
                                     [&](const StatusEvent& event) { return event.message == message; }));
  }
  // Lets the narrator run until the spoken reply's task has ended.
  [[nodiscard]] bool finishSpeaking() {
    // Call it after speakAgentResponse. It waits for the status to leave both speaking texts, so
    // with an idle status it would return true at once.
    return waitUntil([this] {
      advance(0.12);
      return state->agent->voiceStatus() != "Speaking response..." &&
             state->agent->voiceStatus() != "Paused while Tarnwick speaks";
    });
  }

  std::unique_ptr<AppState> state;
  LocalSpeechFake* speech = nullptr;
};

TEST_F(AgentVoiceActionsTest, VoiceInputSwitchedOffNeverListensAndSaysSoEachTime) {
  state->settings->setQuizVoiceInputEnabled(false);
  // Two presses with time between them must post two events, so a repeated message is not
  // swallowed as a duplicate.
  for (int press = 0; press < 2; ++press) {
    state->toggleAgentVoiceInput();
    advance(1);
  }
  EXPECT_FALSE(state->agent->voiceListening());
  EXPECT_EQ(state->agent->voiceStatus(), "Voice input disabled");
  EXPECT_EQ(state->statusStore->current(), "Voice input disabled");
  EXPECT_EQ(postsOf("Voice input disabled"), 2);
}

TEST_F(AgentVoiceActionsTest, AMicrophoneMayStartOnlyWhileNoAudioIsPreparedOrPlaying) {
  EXPECT_TRUE(state->canStartAudioInput());
  // Each flag is raised alone and lowered again, which shows that any one of the four is enough to
  // block the microphone.
  const std::function<void(bool)> busy[] = {
      [this](bool on) { state->voiceStore->setLoading(on); },
      [this](bool on) { state->voiceStore->setGenerating(on); },
      [this](bool on) { state->voiceStore->setPlaying(on); },
      [this](bool on) { state->quiz->setLiveAudioPlaying(on); },
  };
  for (const auto& set : busy) {
    set(true);
    EXPECT_FALSE(state->canStartAudioInput());
    set(false);
  }
  EXPECT_TRUE(state->canStartAudioInput());
}

TEST_F(AgentVoiceActionsTest, TheCleanerRemovesMarkdownMarksAsItsTableSays) {
  // Fixes the cleaner's exact results, odd ones included. A closed fence goes together with its
  // code, an open one stays. In the tick case the third backtick pairs with the next one around
  // the space, which leaves two in front and one behind. Three leading spaces still make a
  // heading, four do not. List numbers are kept, while stars and underscores vanish inside words
  // too, so 2*3 is read as 23.
  const struct {
    const char* markdown;
    const char* spoken;
  } cases[] = {
      {"```\ncode\n```", ""},
      {"Before ```unclosed fence", "Before ```unclosed fence"},
      {"Before ``` `tick` after", "Before `` tick` after"},
      {"1. item\n2. next", "1. item 2. next"},
      {"- x is not a bullet", "x is not a bullet"},
      {"    # Deep heading", "# Deep heading"},
      {"   ## Shallow heading", "Shallow heading"},
      {"2*3 and snake_case", "23 and snakecase"},
      {"First paragraph.\n\nSecond one.", "First paragraph. Second one."},
  };
  for (const auto& c : cases) EXPECT_EQ(AppState::stripMarkdownForSpeech(c.markdown), c.spoken) << c.markdown;
}

TEST_F(AgentVoiceActionsTest, AReplyOfNothingButMarksIsNotSpoken) {
  // Sets up a listening session that must survive: with nothing left after cleaning, the call only
  // posts a status and returns before it touches the listeners.
  state->agent->setVoiceListening(true);
  state->agent->setVoiceStatus("Listening");
  state->speakAgentResponse("```\nonly(code)\n```");
  EXPECT_EQ(state->statusStore->current(), "No agent response to speak");
  EXPECT_EQ(state->agent->voiceStatus(), "Listening");
  EXPECT_TRUE(state->agent->voiceListening()) << "nothing stops listening for nothing to say";
  state->speakAgentResponse("***");
  EXPECT_EQ(state->statusStore->current(), "No agent response to speak");
}

// Played through a private sound server, so that the narration can succeed.
TEST_F(AgentVoiceActionsTest, SpeakingAReplyStopsBothListenersAndSpeaksWithKokoroForTheSystemVoice) {
  if (!PulseAudioDaemon::installed() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
    GTEST_SKIP() << "pulseaudio or pactl is not installed (scripts/setup installs them)";
  }
  PulseAudioDaemon daemon;
  const auto started = daemon.start();
  if (!started) GTEST_SKIP() << "the private sound server did not start: " << started.error().message.toStdString();
  // The system voice has no part in agent replies; with "native" chosen they go to kokoro instead.
  state->settings->setTtsProvider("native");
  EXPECT_EQ(state->agentResponseSpeechProvider(), "kokoro");
  state->agent->setVoiceModeEnabled(true);
  // Both listeners and the consumer are set so that the checks after the call can show each one
  // being cleared.
  state->agent->setVoiceListening(true);
  state->quiz->setLiveListening(true);
  state->setActiveSTTConsumer(ActiveSTTConsumer::agent);

  state->speakAgentResponse("The **answer** has 2 parts.");
  EXPECT_FALSE(state->agent->voiceListening());
  EXPECT_FALSE(state->quiz->liveListening());
  EXPECT_EQ(state->activeSTTConsumer(), std::nullopt);
  EXPECT_EQ(state->agent->voiceStatus(), "Paused while Tarnwick speaks") << "the microphone's pause shows first";

  ASSERT_TRUE(finishSpeaking());
  EXPECT_EQ(state->agent->voiceStatus(), "Voice mode ready");
  EXPECT_EQ(state->statusStore->current(), "Speaking agent response");
  // The engine receives prepared text: the stars are gone and the digit 2 has become the word
  // "two".
  ASSERT_FALSE(speech->calls.isEmpty());
  EXPECT_EQ(speech->calls.first().engine, "kokoro");
  EXPECT_TRUE(speech->calls.first().text.contains("two parts")) << speech->calls.first().text.toStdString();
  EXPECT_FALSE(speech->calls.first().text.contains("*"));
  EXPECT_EQ(state->voice->snapshot().title, "Agent Response");
  EXPECT_TRUE(state->voice->snapshot().selectionID.value_or("").startsWith("agent-response-"));
  EXPECT_NE(state->voice->snapshot().selectionID, "agent-response-") << "the id carries the text's hash";
  // The daemon is a local and ends with this test body, while the state lives on until TearDown,
  // so playback is stopped while its sound server still exists.
  state->voice->stop();
}

TEST_F(AgentVoiceActionsTest, AFailedNarrationLeavesItsFailureAndClaimsNoSuccess) {
  // Fails every call to the engine, so no sound is ever played and this test needs no sound
  // server.
  speech->failure = [](const LocalSpeechFake::Call&) -> std::optional<LocalSpeechFailure> {
    return LocalSpeechFailure{"engine", "the voice engine stopped"};
  };
  state->speakAgentResponse("A reply that cannot be said.");
  ASSERT_TRUE(finishSpeaking());
  EXPECT_TRUE(state->voiceStore->error().contains("the voice engine stopped"))
      << state->voiceStore->error().toStdString();
  // Compared with the store's own error and not with the literal, since the store may add words
  // around the engine's message. The voice status and the toast must repeat it exactly.
  EXPECT_EQ(state->agent->voiceStatus(), state->voiceStore->error());
  EXPECT_EQ(postsOf("Speaking agent response"), 0);
  EXPECT_NE(state->agent->voiceStatus(), "Voice mode ready");
  // The failure is on screen, not only in the player's state.
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, state->voiceStore->error());
  EXPECT_EQ(state->statusStore->hotkeyToast()->level, StatusLevel::error);
}

}  // namespace agent_voice
