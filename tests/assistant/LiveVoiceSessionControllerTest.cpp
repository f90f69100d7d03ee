#include "assistant/LiveVoiceSessionController.h"
#include "support/ManualClockFixture.h"

#include <gtest/gtest.h>

namespace {
// The application state's speech-input owner, as the runtime's accessors reach it.
struct SpeechInputOwner {
  std::optional<ActiveSTTConsumer> active;

  LiveVoiceSessionRuntime runtime() {
    LiveVoiceSessionRuntime runtime;
    runtime.activeSTTConsumer = [this] { return active; };
    runtime.setActiveSTTConsumer = [this](std::optional<ActiveSTTConsumer> consumer) { active = consumer; };
    return runtime;
  }
};
}  // namespace

class LiveVoiceSessionControllerTest : public ManualClockTest {};

TEST_F(LiveVoiceSessionControllerTest, AClaimTakesTheSessionUnlessAnotherConsumerHoldsTheMicrophone) {
  SpeechInputOwner owner;
  LiveVoiceSessionController session;
  ASSERT_TRUE(session.claim(ActiveSTTConsumer::agent, owner.runtime()));
  EXPECT_EQ(session.owner(), ActiveSTTConsumer::agent);
  EXPECT_EQ(owner.active, ActiveSTTConsumer::agent);

  const QUuid listen = session.listenID();
  const Result<void> refused = session.claim(ActiveSTTConsumer::quiz, owner.runtime());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (Error{"Microphone is already in use", "LiveVoiceSessionController", 1}));
  EXPECT_EQ(session.owner(), ActiveSTTConsumer::agent) << "a refusal changes nothing";
  EXPECT_EQ(owner.active, ActiveSTTConsumer::agent);
  EXPECT_EQ(session.listenID(), listen);

  session.lastTranscript = "half a question";
  ASSERT_TRUE(session.claim(ActiveSTTConsumer::agent, owner.runtime())) << "its owner may claim it again";
  EXPECT_EQ(session.lastTranscript, "") << "what the owner left is reset";
  EXPECT_NE(session.listenID(), listen);

  // The microphone counts, not the session: a quiz holding it refuses the assistant too.
  LiveVoiceSessionController other;
  owner.active = ActiveSTTConsumer::quiz;
  const Result<void> agentRefused = other.claim(ActiveSTTConsumer::agent, owner.runtime());
  ASSERT_FALSE(agentRefused);
  EXPECT_EQ(agentRefused.error().code, 1);
  EXPECT_EQ(other.owner(), std::nullopt);
}

TEST_F(LiveVoiceSessionControllerTest, OnlyTheOwnerOrAnyoneWhileUnownedResetsTheSession) {
  SpeechInputOwner owner;
  LiveVoiceSessionController session;
  ASSERT_TRUE(session.claim(ActiveSTTConsumer::agent, owner.runtime()));
  int silenceChecks = 0;
  session.scheduleSilenceTask(clock, std::chrono::milliseconds(800), [&] { ++silenceChecks; });
  session.transcriber.latestTranscript = "what is";
  session.lastTranscript = "what is";
  session.listenStartedAt = clock.wallNow();
  session.firstPartialAt = clock.wallNow();
  const QUuid listen = session.listenID();

  session.release(ActiveSTTConsumer::quiz, owner.runtime());
  EXPECT_EQ(session.owner(), ActiveSTTConsumer::agent) << "a release by the quiz leaves the assistant's session";
  EXPECT_EQ(owner.active, ActiveSTTConsumer::agent);
  EXPECT_EQ(session.listenID(), listen);
  EXPECT_EQ(session.lastTranscript, "what is");
  EXPECT_EQ(session.transcriber.latestTranscript, "what is");
  EXPECT_TRUE(session.listenStartedAt && session.firstPartialAt);

  session.release(ActiveSTTConsumer::agent, owner.runtime());
  EXPECT_EQ(session.owner(), std::nullopt);
  EXPECT_EQ(owner.active, std::nullopt);
  EXPECT_NE(session.listenID(), listen);
  EXPECT_EQ(session.lastTranscript, "");
  EXPECT_EQ(session.transcriber.latestTranscript, "");
  EXPECT_FALSE(session.listenStartedAt || session.firstPartialAt);
  advance(1);
  EXPECT_EQ(silenceChecks, 0) << "the silence check was cancelled";

  // Unowned, anyone resets it, and an active consumer that is someone else stays.
  owner.active = ActiveSTTConsumer::quiz;
  const QUuid unowned = session.listenID();
  session.release(ActiveSTTConsumer::agent, owner.runtime());
  EXPECT_NE(session.listenID(), unowned);
  EXPECT_EQ(owner.active, ActiveSTTConsumer::quiz);

  session.scheduleSilenceTask(clock, std::chrono::milliseconds(800), [&] { ++silenceChecks; });
  advance(1);
  EXPECT_EQ(silenceChecks, 1) << "a check nobody cancelled runs";
}

TEST(MoonshineQuizPartialTranscriberTest, PreparingFailsWithTheDisabledError) {
  const MoonshineQuizPartialTranscriber transcriber;
  const Result<void> prepared = transcriber.prepare();
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error(),
            (Error{"Local speech input is disabled in this build.", "MoonshineQuizPartialTranscriber", 1}));
  EXPECT_EQ(transcriber.latestTranscript, "");
}
