/*
 * Drives the agent's voice input with a fake microphone, sound levels fed by hand and a manual
 * clock. The fixture plays the rest of the application: the runtime's callbacks read and write its
 * members, above all consumer, which says who holds the microphone. Depending on the chosen
 * provider, toggle() takes the live session path or records to a file, and a second toggle() ends
 * a recording. The tests follow both paths through refusal, failure, submission, cancelling and
 * pausing, checking that the microphone is let go again.
 */
#include "assistant/AgentVoiceInputController.h"

#include "app/state/StatusStore.h"
#include "assistant/AgentStore.h"
#include "assistant/LiveVoiceSessionController.h"
#include "persistence/SettingsStore.h"
#include "support/FakeCaptureBackend.h"
#include "support/ManualClockFixture.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Levels handed to the recorder one meter tick at a time.
class FedLevels final : public GoogleCloudSpeechTranscriber::LevelSource {
 public:
  float averagePower() override { return next; }
  // Answered at each reading until a test writes another value; it starts below the -60 that the
  // tests feed as silence.
  float next = -90;
};

class AgentVoiceInputTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    capture->setSource("mic", {48000, 1});
    capture->setDefaultSource("mic");
    // The recorder now reads its levels from the test, so speech and silence do not depend on
    // captured sound.
    controller.speechTranscriber.setLevelSource(levels);
    // Without this setting toggle() stops at its first check, as the first test shows.
    settings.setQuizVoiceInputEnabled(true);
  }

  // The callbacks read the fixture's members when they are called, so a test can change audioFree
  // or consumer between two toggles without keeping a bundle.
  AgentVoiceInputRuntime runtime() {
    AgentVoiceInputRuntime bundle;
    bundle.agent = &agent;
    bundle.status = &status;
    bundle.settings = &settings;
    bundle.quizLiveListening = [this] { return quizListening; };
    bundle.pauseQuizLiveListening = [this] {
      ++quizPauses;
      quizListening = false;
      // quizLetsGo set to false plays a quiz that stops listening but does not give the microphone
      // up.
      if (quizLetsGo && consumer == ActiveSTTConsumer::quiz) consumer.reset();
    };
    bundle.liveVoiceSession = &session;
    bundle.liveVoiceSessionRuntime = [this] {
      // This local hides the fixture's session member, whose address was handed over just above.
      // It shares the same consumer, so both voice paths compete for one microphone.
      LiveVoiceSessionRuntime session;
      session.status = &status;
      session.activeSTTConsumer = [this] { return consumer; };
      session.setActiveSTTConsumer = [this](std::optional<ActiveSTTConsumer> value) { consumer = value; };
      return session;
    };
    bundle.activeSTTConsumer = [this] { return consumer; };
    bundle.setActiveSTTConsumer = [this](std::optional<ActiveSTTConsumer> value) { consumer = value; };
    bundle.canStartAudioInput = [this] { return audioFree; };
    bundle.stopVoicePlayback = [this] { ++playbackStops; };
    bundle.submitQuery = [this](const QString& text) { submitted << text; };
    return bundle;
  }
  // The texts reported since the test began, oldest first.
  QStringList reported() const {
    QStringList texts;
    // The store lists the newest event first; prepending turns that order round.
    for (const StatusEvent& event : status.events()) texts.prepend(event.message);
    return texts;
  }
  void feed(int ticks, float power) {
    for (int tick = 0; tick < ticks; ++tick) {
      // The level is set before the clock moves, so the meter tick caused by this step already
      // reads it.
      levels->next = power;
      clock.advance(GoogleCloudSpeechTranscriber::meterInterval);
    }
  }

  std::shared_ptr<FakeCaptureBackend> capture = std::make_shared<FakeCaptureBackend>();
  std::shared_ptr<FedLevels> levels = std::make_shared<FedLevels>();
  // Takes the capture backend and the clock in its constructor, so capture has to be declared
  // before it.
  AgentVoiceInputController controller{capture, &clock};
  AgentStore agent;
  StatusStore status{clock};
  SettingsStore settings;
  LiveVoiceSessionController session;
  std::optional<ActiveSTTConsumer> consumer;
  bool audioFree = true;
  bool quizListening = false;
  bool quizLetsGo = true;
  int quizPauses = 0;
  int playbackStops = 0;
  QStringList submitted;
};

TEST_F(AgentVoiceInputTest, VoiceInputSwitchedOffNeverTouchesTheMicrophone) {
  settings.setQuizVoiceInputEnabled(false);
  // Switched on beforehand so that the toggle has something to undo: the refusal must turn voice
  // mode off as well.
  agent.setVoiceModeEnabled(true);
  controller.toggle(runtime());
  EXPECT_FALSE(agent.voiceModeEnabled());
  EXPECT_EQ(agent.voiceStatus(), "Voice input disabled");
  EXPECT_EQ(status.current(), "Voice input is disabled in this build");
  EXPECT_TRUE(capture->openStreams().empty());
  EXPECT_EQ(consumer, std::nullopt);
}

TEST_F(AgentVoiceInputTest, APendingReplyOrPlayingAudioKeepsTheMicrophoneClosed) {
  agent.setVoiceModeEnabled(true);
  agent.setThinking(true);
  // Any text would do here; it only has to survive the refused toggle unchanged.
  agent.setVoiceStatus("Push-to-talk: hold Meta+Alt");
  controller.toggle(runtime());
  EXPECT_EQ(status.current(), "Wait for the agent to finish");
  EXPECT_TRUE(agent.voiceModeEnabled());
  EXPECT_EQ(agent.voiceStatus(), "Push-to-talk: hold Meta+Alt") << "the voice fields stay";

  agent.setThinking(false);
  // Unlike a pending reply, busy audio does write the voice status, and the microphone is again
  // left unclaimed.
  audioFree = false;
  controller.toggle(runtime());
  EXPECT_EQ(agent.voiceStatus(), "Waiting for audio playback to finish");
  EXPECT_EQ(status.current(), "Microphone paused while speaking");
  EXPECT_EQ(consumer, std::nullopt);
}

TEST_F(AgentVoiceInputTest, TheLiveSessionPathFailsWithTheDisabledRecogniserAndLetsEverythingGo) {
  // No provider is chosen, which leads to the live session. The event loop is not run afterwards,
  // so the whole failure has to be complete when toggle() returns.
  controller.toggle(runtime());
  EXPECT_EQ(reported(), (QStringList{"Preparing agent microphone...", "Installing Moonshine speech recognition...",
                                     "Agent mic unavailable"}));
  EXPECT_EQ(agent.voiceError(), "Local speech input is disabled in this build.");
  EXPECT_EQ(agent.voiceStatus(), "Microphone unavailable");
  // Voice mode survives this failure while listening does not, so the error and status stay part
  // of an open voice panel.
  EXPECT_TRUE(agent.voiceModeEnabled());
  EXPECT_FALSE(agent.voiceListening());
  EXPECT_EQ(consumer, std::nullopt);
  EXPECT_EQ(session.owner(), std::nullopt);
  EXPECT_EQ(playbackStops, 1) << "narration is stopped before listening";
}

TEST_F(AgentVoiceInputTest, TheLocalFilePathRecordsThroughSilenceAndDeletesTheRecordingAfterItsFailure) {
  // The second name has a capital, spaces and a line break around it: the provider is matched
  // after trimming and without regard to case.
  for (const char* provider : {"whisper", " Whisper \n"}) {
    SCOPED_TRACE(provider);
    // Clears what the first pass reported, so the second pass cannot succeed on an old status.
    status.setCurrent("Ready");
    settings.setQuizSTTProvider(provider);
    controller.toggle(runtime());
    ASSERT_TRUE(agent.voiceListening());
    EXPECT_EQ(agent.voiceStatus(), "Recording. Release Meta+Alt or press Stop Mic to send.");
    EXPECT_EQ(status.current(), "Agent voice listening with Whisper");
    EXPECT_EQ(consumer, ActiveSTTConsumer::agent);
    // Taken while recording, because the path is needed later to check that the file is gone.
    const std::optional<QString> file = controller.speechTranscriber.recordingURL();
    ASSERT_TRUE(file);

    // Calibrated, a spoken word, then well over the trailing silence: the recording goes on.
    feed(5, -60);
    feed(4, -15);
    feed(12, -60);
    // A pause in speech does not end a push-to-talk recording; only the next toggle does.
    EXPECT_TRUE(controller.speechTranscriber.isRecording());
    EXPECT_TRUE(agent.voiceListening());

    controller.toggle(runtime());
    EXPECT_EQ(agent.voiceStatus(), "Transcribing with Whisper...");
    EXPECT_FALSE(agent.voiceListening());
    // The microphone is free as soon as recording stops, before the transcription has answered.
    EXPECT_EQ(consumer, std::nullopt);
    // The failure arrives through the event loop; until then the status still says that
    // transcription is under way.
    QCoreApplication::processEvents();
    EXPECT_EQ(agent.voiceError(), "Local speech input is disabled in this build.");
    EXPECT_EQ(agent.voiceStatus(), "Whisper failed");
    EXPECT_EQ(status.current(), "Agent Whisper failed");
    EXPECT_FALSE(QFileInfo::exists(*file)) << "the spoken question is not left on disk";
    EXPECT_TRUE(submitted.isEmpty());
  }
}

TEST_F(AgentVoiceInputTest, AMicrophoneThatWillNotOpenLeavesTheRecordingPathUnavailable) {
  settings.setQuizSTTProvider("whisper");
  // Makes the next attempt to open the microphone fail, so recording cannot begin.
  capture->failNextOpen({CaptureStreamFailure::Stage::ready, 5});
  controller.toggle(runtime());
  EXPECT_EQ(agent.voiceError(), "Could not start microphone recording");
  EXPECT_EQ(agent.voiceStatus(), "Microphone unavailable");
  EXPECT_EQ(status.current(), "Agent mic unavailable");
  EXPECT_FALSE(agent.voiceListening());
  // A start that failed must not leave the agent as owner, or later attempts by others would find
  // the microphone taken.
  EXPECT_EQ(consumer, std::nullopt);
}

TEST_F(AgentVoiceInputTest, TheQuizIsPausedFirstAndStillHoldingTheMicrophoneRefusesTheStart) {
  consumer = ActiveSTTConsumer::quiz;
  quizListening = true;
  quizLetsGo = false;
  // The quiz is asked to pause but keeps the microphone, so the start is refused and the owner
  // must not be overwritten.
  controller.toggle(runtime());
  EXPECT_EQ(quizPauses, 1);
  EXPECT_EQ(status.current(), "Microphone is already in use");
  EXPECT_EQ(consumer, ActiveSTTConsumer::quiz);

  quizLetsGo = true;
  // Set again because the pause callback turned it off; otherwise the second toggle would find no
  // quiz to pause.
  quizListening = true;
  // The recording path is used because the live session fails with the disabled recogniser and
  // could not show a successful start.
  settings.setQuizSTTProvider("whisper");
  controller.toggle(runtime());
  EXPECT_EQ(quizPauses, 2);
  EXPECT_TRUE(agent.voiceListening()) << "the paused quiz let the microphone go";
  EXPECT_EQ(consumer, ActiveSTTConsumer::agent);
  // Ends the recording that the test started.
  controller.cancel(runtime());
}

TEST_F(AgentVoiceInputTest, WhatWasHeardIsSubmittedTrimmedAndNothingHeardSaysSo) {
  agent.setVoiceModeEnabled(true);
  // Blank text counts as nothing heard, so no query may be submitted, although voice mode still
  // ends.
  agent.setVoiceTranscript("   ");
  controller.stopAndSubmit(runtime());
  EXPECT_EQ(status.current(), "No speech heard");
  EXPECT_FALSE(agent.voiceModeEnabled());
  EXPECT_TRUE(submitted.isEmpty());

  agent.setVoiceModeEnabled(true);
  agent.setVoiceTranscript("  what makes ATP?\n");
  // Ending the listening clears the transcript, so the text has to be taken before that; otherwise
  // an empty question would be sent.
  controller.stopAndSubmit(runtime());
  EXPECT_EQ(submitted, QStringList{"what makes ATP?"});
  EXPECT_EQ(agent.voiceSubmittedTranscript(), "what makes ATP?");
  EXPECT_EQ(agent.voiceStatus(), "Submitted");
  EXPECT_FALSE(agent.voiceModeEnabled());
  EXPECT_EQ(agent.voiceTranscript(), "") << "listening ended before the text went";
}

TEST_F(AgentVoiceInputTest, CancelAndPauseForSpeech) {
  agent.setVoiceModeEnabled(true);
  controller.cancel(runtime());
  EXPECT_FALSE(agent.voiceModeEnabled());
  EXPECT_EQ(agent.voiceStatus(), "Cancelled");
  EXPECT_EQ(status.current(), "Agent voice cancelled") << "also while idle";

  // Nothing is being recorded, so the pause must leave the status of the earlier cancel in place.
  controller.pauseForSpeechOutput(runtime());
  EXPECT_EQ(agent.voiceStatus(), "Cancelled") << "not listening: nothing to pause";

  settings.setQuizSTTProvider("whisper");
  controller.toggle(runtime());
  ASSERT_TRUE(agent.voiceListening());
  const QString file = controller.speechTranscriber.recordingURL().value_or(QString());
  // A pause throws the recording away rather than transcribing it, and frees the microphone, but
  // unlike a cancel it leaves voice mode on.
  controller.pauseForSpeechOutput(runtime());
  EXPECT_FALSE(agent.voiceListening());
  EXPECT_TRUE(agent.voiceModeEnabled()) << "voice mode stays on while the application speaks";
  EXPECT_EQ(agent.voiceStatus(), "Paused while Tarnwick speaks");
  EXPECT_EQ(status.current(), "Agent mic paused");
  EXPECT_EQ(consumer, std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(file)) << "a recording cut short is deleted";
}

}  // namespace
