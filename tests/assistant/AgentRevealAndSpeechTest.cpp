/*
 * Checks the two ways a finished reply reaches the user: written into its message piece by piece,
 * and spoken in voice mode. Reveal tests start the coroutine, move the manual clock and compare
 * the recorded writes with exact delays. Speech tests send the reply through a real narrator with
 * a fake speech service and fake audio output, then watch the agent's voice status. Because time
 * comes from the fixture's clock, nothing proceeds until a test advances it.
 */
#include "assistant/AgentController.h"

#include "AgentDocumentFixture.h"
#include "narration/LocalSpeechFake.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "platform/audio/FakeAudioOutput.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Continuous narration is never asked for here.
class NoLeases final : public ContinuousNarrationLeases {
 public:
  void setKokoroActive(bool) override {}
  void setSupertonicActive(bool) override {}
};

class AgentRevealAndSpeechTest : public AgentDocumentTest {
 protected:
  void SetUp() override {
    AgentDocumentTest::SetUp();
    // The narrator takes ownership of the fake. The plain pointer is taken before the move so that
    // tests can read its calls and make it fail, and it is valid only while the narrator keeps
    // that service.
    auto fake = std::make_unique<LocalSpeechFake>(clock);
    speech = fake.get();
    narrator.setLocalSpeechService(std::move(fake));
  }

  // Adds what speaking needs to the document fixture's bundle. The two callbacks only count, so a
  // test can tell that audio was prepared and listening resumed.
  AgentRuntime speechRuntime() {
    AgentRuntime bundle = runtime();
    bundle.voice = &narrator;
    bundle.voiceStore = &voiceStore;
    bundle.settings = &settings;
    bundle.prepareAudioOutput = [this] { ++audioPrepared; };
    bundle.resumeAgentVoiceInput = [this] { ++resumed; };
    return bundle;
  }

  // Appends an empty reply and records every text it is given, with the time it was written.
  QUuid replyMessage() {
    AgentMessage message = AgentMessage::agent();
    const QUuid id = message.id;
    agent.appendMessage(message);
    // Records on each store change, not only when the text differs, so the final write of an
    // unchanged text is counted too. Once the message is gone nothing matches its id and nothing
    // is recorded.
    QObject::connect(&agent, &Store::changed, &agent, [this, id] {
      for (const AgentMessage& shown : agent.messages()) {
        if (shown.id == id) writes.append({clock.now(), shown.text});
      }
    });
    return id;
  }

  // Speaks and runs the narrator until the reply says it is done.
  void speak(const QString& reply) {
    AgentController::speakReplyIfVoiceMode(reply, speechRuntime());
    // Each check moves the clock by 0.12 s, since the narrator makes no progress on its own. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(waitUntil([this] {
      advance(0.12);
      return agent.voiceStatus() == "Voice mode ready";
    }));
  }

  struct Write {
    Clock::TimePoint at;
    QString text;
  };
  QList<Write> writes;
  VoiceNarrator narrator{std::make_unique<FakeAudioOutput>(), &clock, std::make_unique<NoLeases>()};
  VoiceStore voiceStore;
  SettingsStore settings;
  LocalSpeechFake* speech = nullptr;
  int audioPrepared = 0;
  int resumed = 0;
};

TEST_F(AgentRevealAndSpeechTest, AShortReplyIsRevealedInOneStepThenWrittenWhole) {
  const QUuid id = replyMessage();
  const Clock::TimePoint start = clock.now();
  // The first piece is written before the coroutine first waits, so it is there without moving the
  // clock.
  QCoro::Task<> revealing = AgentController::revealResponse("Ten chars.", id, runtime());
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].text, "Ten chars.");
  // Stops 1 ms short of the 24 ms delay, to show that the task ends on time and not early.
  advance(0.023);
  EXPECT_FALSE(revealing.isReady());
  advance(0.001);
  EXPECT_TRUE(revealing.isReady());
  ASSERT_EQ(writes.size(), 2);
  EXPECT_EQ(writes[1].at - start, 24ms);
  EXPECT_EQ(agent.messages().last().text, "Ten chars.");

  QCoro::Task<> nothing = AgentController::revealResponse("", id, runtime());
  EXPECT_TRUE(nothing.isReady()) << "an empty text takes no time";
  EXPECT_EQ(writes.size(), 2);
}

TEST_F(AgentRevealAndSpeechTest, ALongReplyRunsFasterUntilItsLastCharacters) {
  const QUuid id = replyMessage();
  const QString text = QString(2000, u'x');
  QCoro::Task<> revealing = AgentController::revealResponse(text, id, runtime());
  // The whole run takes 106 delays of 18 ms and 6 of 24 ms, 2052 ms in all, so three seconds are
  // enough.
  advance(3);
  ASSERT_TRUE(revealing.isReady());
  // 112 steps of 18 characters, and the whole text once more at the end.
  ASSERT_EQ(writes.size(), 113);
  // Sizes grow by 18 up to 1998 at step 111; the last step is capped at 2000.
  for (qsizetype step = 0; step < 112; ++step) {
    EXPECT_EQ(writes[step].text.size(), std::min<qsizetype>((step + 1) * 18, 2000)) << step;
  }
  for (qsizetype step = 1; step < writes.size(); ++step) {
    // The step ending at 1908 is the last more than 80 characters before the end.
    const auto expected = step <= 106 ? 18ms : 24ms;
    EXPECT_EQ(writes[step].at - writes[step - 1].at, expected) << step;
  }

  // From a white space a step is 28 characters.
  writes.clear();
  // The text has 41 characters, more than one step of 28, so the first write shows the step size
  // and not the end of the text.
  QCoro::Task<> spaced = AgentController::revealResponse(" " + QString(40, u'y'), id, runtime());
  ASSERT_FALSE(writes.isEmpty());
  EXPECT_EQ(writes[0].text.size(), 28);
  advance(1);
}

TEST_F(AgentRevealAndSpeechTest, ARevealIntoAClearedConversationWritesNothing) {
  const QUuid id = replyMessage();
  QCoro::Task<> revealing = AgentController::revealResponse(QString(100, u'z'), id, runtime());
  // The first piece is already written by now, which is why the record is cleared after the
  // messages. What follows must neither write nor bring the message back.
  agent.setMessages({});
  writes.clear();
  advance(1);
  EXPECT_TRUE(revealing.isReady());
  EXPECT_TRUE(writes.isEmpty());
  EXPECT_TRUE(agent.messages().isEmpty());
}

TEST_F(AgentRevealAndSpeechTest, MarkdownIsCleanedForSpeech) {
  // Code blocks vanish with their contents, while inline code keeps its text. Links keep their
  // label and lose the address, and line breaks and tabs become single spaces.
  const struct {
    const char* markdown;
    const char* spoken;
  } cases[] = {
      {"```python\nprint(1)\n```", ""},
      {"See [the manual](https://example.org/a) now.", "See the manual now."},
      {"# Cells\n> quoted line\n- first\n* second\n+ third", "Cells quoted line first second third"},
      {"Use `eig(A)` for **eigen** values_ and ~~not~~ this", "Use eig(A) for eigen values and not this"},
      {"  several\n\n lines\there  ", "several lines here"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentController::speechText(c.markdown), c.spoken) << c.markdown;
}

TEST_F(AgentRevealAndSpeechTest, RepliesAreSpokenOnlyInVoiceModeWithTheEngineOfTheSettings) {
  // A marker text: if it is still there, the call returned without touching the status.
  agent.setVoiceStatus("before");
  AgentController::speakReplyIfVoiceMode("An answer.", speechRuntime());
  EXPECT_EQ(agent.voiceStatus(), "before") << "voice mode is off";

  agent.setVoiceModeEnabled(true);
  AgentController::speakReplyIfVoiceMode("```\nonly code\n```", speechRuntime());
  EXPECT_EQ(agent.voiceStatus(), "before") << "nothing is left to say";

  // Both "native" and an empty setting lead to kokoro, so a reply has an engine even before one is
  // chosen.
  const struct {
    const char* provider;
    const char* engine;
  } engines[] = {{"native", "kokoro"},
                 {"kokoro", "kokoro"},
                 {"supertonic", "supertonic"},
                 {"elevenlabs", "elevenlabs"},
                 {"", "kokoro"}};
  for (const auto& c : engines) {
    settings.setTtsProvider(c.provider);
    EXPECT_EQ(AgentController::replySpeechEngine(&settings), c.engine) << c.provider;
  }

  settings.setTtsProvider("native");
  QStringList statuses;
  // The store also changes for other reasons, so a status is noted only when it differs from the
  // last.
  QObject::connect(&agent, &Store::changed, &agent, [&] {
    if (statuses.isEmpty() || statuses.last() != agent.voiceStatus()) statuses << agent.voiceStatus();
  });
  speak("Read [the manual](https://example.org/manual) first.");
  EXPECT_EQ(statuses.first(), "Speaking response...");
  EXPECT_EQ(statuses.last(), "Voice mode ready");
  ASSERT_FALSE(speech->calls.isEmpty());
  EXPECT_EQ(speech->calls.first().engine, "kokoro");
  const QString said = speech->calls.first().text;
  EXPECT_TRUE(said.contains("the manual")) << said.toStdString();
  EXPECT_FALSE(said.contains("example")) << said.toStdString();
  EXPECT_EQ(narrator.snapshot().title, "Agent Response");
  EXPECT_EQ(audioPrepared, 1);
  EXPECT_EQ(resumed, 1) << "voice mode is still on: listening resumes";
}

}  // namespace

namespace {
TEST_F(AgentRevealAndSpeechTest, AReplyThatCouldNotBeSpokenNeverSaysVoiceModeReady) {
  // Passes the narrator's snapshots to the voice store, which is how the error text gets to where
  // the last check reads it.
  narrator.onUpdate = [this](const VoicePlaybackSnapshot& snapshot) { voiceStore.applySnapshot(snapshot); };
  speech->failure = [](const LocalSpeechFake::Call&) -> std::optional<LocalSpeechFailure> {
    return LocalSpeechFailure{"engine", "the voice engine stopped"};
  };
  agent.setVoiceModeEnabled(true);
  settings.setTtsProvider("kokoro");
  AgentController::speakReplyIfVoiceMode("An answer that cannot be said.", speechRuntime());
  // Waits for the status to leave "Speaking response..." rather than for a certain text, so a
  // wrong ending shows up in the checks below and not as a timeout.
  ASSERT_TRUE(waitUntil([this] {
    advance(0.12);
    return agent.voiceStatus() != "Speaking response...";
  }));
  EXPECT_NE(agent.voiceStatus(), "Voice mode ready");
  EXPECT_TRUE(agent.voiceStatus().contains("the voice engine stopped")) << agent.voiceStatus().toStdString();
  EXPECT_EQ(agent.voiceStatus(), voiceStore.error());
}
}  // namespace
