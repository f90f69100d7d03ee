/*
 * Turns the microphone and device audio on and off through the live controller, before, during and
 * after a session. A toggle makes the controller start or stop a fake input, update the store's
 * switches and labels, and list each recording as an audio part. Starts are asynchronous, so
 * settle() and advance() let pending work and the clock move on before a result is read. Delays
 * and failures set on the fakes catch the controller between a request and its result.
 */
#include "live/LiveModeControllerFixture.h"

namespace {
class LiveCaptureInputsTest : public LiveModeControllerTest {};

using Source = LiveModeStore::CaptureSource;
}  // namespace

TEST_F(LiveCaptureInputsTest, WithoutASessionAToggleOnlyChangesWhatTheNextStartRecords) {
  controller->toggleCaptureSource(Source::microphone);
  controller->toggleCaptureSource(Source::systemAudio);
  // Both switches have flipped from the defaults, microphone on and device audio off, yet neither
  // input has started.
  EXPECT_FALSE(store.microphoneEnabled());
  EXPECT_TRUE(store.systemAudioEnabled());
  EXPECT_FALSE(microphone->recording);
  EXPECT_EQ(deviceAudio->startCalls, 0);
  EXPECT_EQ(controller->sessionStore(), nullptr);

  controller->start();
  settle();
  EXPECT_FALSE(microphone->recording);
  EXPECT_TRUE(deviceAudio->recording);
  EXPECT_EQ(store.sourceLabel(), QStringLiteral("Device audio"));
}

TEST_F(LiveCaptureInputsTest, MutingEveryInputKeepsTheSessionAndUnmutingAddsAPartAtThatMoment) {
  startListening();
  const QUuid session = *controller->activeSessionID();

  controller->toggleCaptureSource(Source::microphone);
  EXPECT_FALSE(microphone->recording);
  EXPECT_FALSE(store.microphoneEnabled());
  EXPECT_EQ(store.statusLine(), QStringLiteral("All inputs muted"));
  EXPECT_EQ(store.sourceLabel(), QStringLiteral("All inputs muted"));
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);
  EXPECT_EQ(controller->activeSessionID(), session);
  ASSERT_EQ(controller->audioParts().size(), 1);

  advance(3.25);
  controller->toggleCaptureSource(Source::microphone);
  // The toggle shows on only once the input records.
  EXPECT_FALSE(store.microphoneEnabled());
  settle();
  EXPECT_TRUE(microphone->recording);
  EXPECT_TRUE(store.microphoneEnabled());
  EXPECT_EQ(store.statusLine(), QStringLiteral("Listening…"));
  EXPECT_EQ(store.sourceLabel(), QStringLiteral("Microphone"));
  ASSERT_EQ(controller->audioParts().size(), 2);
  EXPECT_EQ(controller->audioParts()[1].startMs, 3270);  // 20 ms and 3.25 s into the session
  EXPECT_EQ(controller->audioParts()[1].url, microphone->started.back());
  // A file of its own keeps the resumed input from writing over what was recorded before the mute.
  EXPECT_NE(controller->audioParts()[1].url, controller->audioParts()[0].url);

  // Muting one of two inputs goes on listening to the other.
  controller->toggleCaptureSource(Source::systemAudio);
  settle();
  // Device audio must be recording already, or muting the microphone would repeat the all-muted
  // case above.
  ASSERT_TRUE(deviceAudio->recording);
  controller->toggleCaptureSource(Source::microphone);
  EXPECT_EQ(store.statusLine(), QStringLiteral("Listening…"));
  EXPECT_EQ(store.sourceLabel(), QStringLiteral("Device audio"));
}

TEST_F(LiveCaptureInputsTest, DeviceAudioTurnedOnTwiceQuicklyStartsOnce) {
  startListening();
  // The second toggle arrives while this start is pending. The switch does not show on yet, so it
  // asks for on again, not off.
  deviceAudio->startDelay = 500ms;
  controller->toggleCaptureSource(Source::systemAudio);
  settle();
  controller->toggleCaptureSource(Source::systemAudio);
  settle();
  advance(0.5);
  settle();
  controller->toggleCaptureSource(Source::systemAudio);  // now on: this one turns it off
  EXPECT_EQ(deviceAudio->startCalls, 1);
  EXPECT_EQ(controller->audioParts().size(), 2);
  EXPECT_FALSE(deviceAudio->recording);
}

TEST_F(LiveCaptureInputsTest, AnInputThatCannotStartStaysOffWithBothMessages) {
  // panel is expected on the status line with the reason; status is the last posted message, which
  // leaves the reason out.
  struct Case {
    Source source;
    QString panel;
    QString status;
  };
  const Case cases[] = {
      {Source::microphone, QStringLiteral("Couldn't enable microphone: busy"),
       QStringLiteral("Couldn't enable microphone")},
      {Source::systemAudio, QStringLiteral("Couldn't enable device audio: busy"), LiveModeController::deviceAudioHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel.toStdString());
    // The session records from the other input.
    const bool microphoneCase = c.source == Source::microphone;
    store.setMicrophoneEnabled(!microphoneCase);
    store.setSystemAudioEnabled(microphoneCase);
    controller->start();
    settle();
    ASSERT_TRUE(controller->activeSessionID());
    // Set only after the session has started, or the input it records from would fail as well.
    microphone->failure = Error{QStringLiteral("busy")};
    deviceAudio->failure = Error{QStringLiteral("busy")};

    controller->toggleCaptureSource(c.source);
    settle();
    EXPECT_FALSE(microphoneCase ? store.microphoneEnabled() : store.systemAudioEnabled());
    EXPECT_EQ(store.statusLine(), c.panel);
    EXPECT_EQ(posted().last(), c.status);
    EXPECT_EQ(controller->audioParts().size(), 1);
    EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);

    // Cleared because the next round's session starts from the input that failed in this one.
    microphone->failure.reset();
    deviceAudio->failure.reset();
    stopAndWait();
    advance(1);
  }
}

TEST_F(LiveCaptureInputsTest, AnInputTurnedOnMidSessionReportsItsRolledPartsAndFailures) {
  settings.setKeepLiveSessionAudio(true);
  QList<RecordedAudioPart> joined;
  // Notes the parts handed over and still runs the join, so both the list and the files can be
  // checked after the stop.
  exporter = [&joined](const QList<RecordedAudioPart>& parts, const QUrl& output) {
    joined = parts;
    return exportSessionAudio(parts, output);
  };
  store.setMicrophoneEnabled(false);
  store.setSystemAudioEnabled(true);
  controller->start();
  settle();
  advance(1);
  // Device audio is part 0 and the microphone becomes part 1, so the file rolled below must be
  // part 2.
  controller->toggleCaptureSource(Source::microphone);
  settle();
  ASSERT_TRUE(microphone->recording);
  ASSERT_TRUE(microphone->onPartRolled);

  advance(2);
  const QUrl rolled = QUrl::fromLocalFile(privateDir.filePath(QStringLiteral("live-audio/rolled-1.m4a")));
  // The test plays the recorder here: the file has to exist before it is reported, since the join
  // will read it.
  writePartFile(rolled);
  microphone->onPartRolled(rolled);
  microphone->onFailure(Error{QStringLiteral("unplugged")});
  settle();
  EXPECT_EQ(store.statusLine(), QStringLiteral("Microphone stopped: unplugged"));
  ASSERT_EQ(controller->audioParts().size(), 3);
  EXPECT_EQ(controller->audioParts()[2].url, rolled);

  stopAndWait();
  ASSERT_EQ(joined.size(), 3);
  EXPECT_EQ(joined[2].url, rolled);
  EXPECT_GE(joined[2].startMs, joined[1].startMs);
  // Joined, then deleted with the others.
  EXPECT_FALSE(QFileInfo::exists(rolled.toLocalFile()));
  EXPECT_TRUE(partFiles().isEmpty());
}

TEST_F(LiveCaptureInputsTest, ADeviceAudioStartThatFinishesAfterItsSessionOrToggleEndedLeavesNothingRecording) {
  // Both rounds let a one-second start finish when it is no longer wanted: first the session is
  // gone, then just the switch is off.
  for (const bool stopSession : {true, false}) {
    SCOPED_TRACE(stopSession ? "turned on, then the session stopped" : "turned off while the session's start runs");
    deviceAudio->startDelay = 1s;
    if (stopSession) {
      startListening();
      controller->toggleCaptureSource(Source::systemAudio);
      settle();
      ASSERT_EQ(deviceAudio->startCalls, 1);
      stopAndWait();
    } else {
      store.setSystemAudioEnabled(true);
      controller->start();
      settle();
      ASSERT_EQ(deviceAudio->startCalls, 1);
      controller->toggleCaptureSource(Source::systemAudio);
    }
    advance(1);
    settle();
    EXPECT_FALSE(deviceAudio->recording);
    EXPECT_FALSE(store.systemAudioEnabled());
    // A stopped session lists no parts; in the running one the microphone's part is left alone in
    // the list.
    EXPECT_EQ(controller->audioParts().size(), stopSession ? 0 : 1);
    if (!stopSession) stopAndWait();
    // Reset because each round expects exactly one start.
    deviceAudio->startCalls = 0;
    advance(1);
  }
}
