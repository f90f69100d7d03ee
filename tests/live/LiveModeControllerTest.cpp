/*
 * Drives the live mode controller through whole sessions and checks what the user sees and what is
 * left on disk. The tests follow a session's course: start and stop, model load, transcription
 * cycles, watchdogs and samples, then passage suggestions. Most start a session, move the manual
 * clock, and read the status line, the posted messages and the saved folder. Callbacks and device
 * starts take effect on a later event loop turn, hence settle() before the checks. A stop joins
 * audio off the main thread, hence the wait for stopFinished.
 */
#include "live/LiveModeControllerFixture.h"
#include "support/Waiting.h"

// ---- Start and stop ------------------------------------------------------------------------------

TEST_F(LiveModeControllerTest, BothInputsMutedTurnsTheMicrophoneOnAndRecordsIntoANewFolder) {
  // With both inputs off there would be nothing to record, so the start switches the microphone on
  // rather than refusing.
  store.setMicrophoneEnabled(false);
  store.setSystemAudioEnabled(false);
  store.setSessionDescription(QStringLiteral("Reading group"));
  controller->start();

  EXPECT_TRUE(store.microphoneEnabled());
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);
  EXPECT_TRUE(store.visible());
  EXPECT_TRUE(microphone->recording);
  ASSERT_EQ(controller->audioParts().size(), 1);
  EXPECT_EQ(controller->audioParts()[0].startMs, 0);
  EXPECT_EQ(controller->audioParts()[0].url, microphone->started.at(0));
  // The part lives in the private folder, named by a UUID.
  const QFileInfo part(controller->audioParts()[0].url.toLocalFile());
  EXPECT_EQ(part.dir().path(), privateDir.filePath(QStringLiteral("live-audio")));
  // fromString() gives a null UUID for a name that is not one, so this checks the form of the file
  // name.
  EXPECT_FALSE(QUuid::fromString(part.completeBaseName()).isNull());
  EXPECT_EQ(posted(),
            (QStringList{QStringLiteral("Live Mode: recording"), QStringLiteral("Live Mode: recording microphone")}));

  ASSERT_NE(controller->sessionStore(), nullptr);
  // Read from disk while the session still runs: the folder already says `recording`, which is how
  // a later launch can recognise a session that never ended.
  const auto saved = load(controller->sessionStore()->folder());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->manifest.documentTitle, QStringLiteral("Live Session"));
  EXPECT_EQ(saved->manifest.status, LiveSessionManifest::Status::recording);
  ASSERT_TRUE(saved->intent);
  EXPECT_EQ(saved->intent->description, QStringLiteral("Reading group"));
}

TEST_F(LiveModeControllerTest, DeviceAudioOnlyPreparesUntilTheRecorderStarts) {
  store.setMicrophoneEnabled(false);
  store.setSystemAudioEnabled(true);
  // The device recorder starts asynchronously, so until the event loop turns the session stays in
  // `preparing` and no part is listed.
  controller->start();
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::preparing);
  EXPECT_EQ(store.statusLine(), QStringLiteral("Starting device audio…"));
  EXPECT_FALSE(microphone->recording);

  settle();
  EXPECT_TRUE(deviceAudio->recording);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);
  EXPECT_EQ(store.sourceLabel(), QStringLiteral("Device audio"));
  ASSERT_EQ(controller->audioParts().size(), 1);
  EXPECT_EQ(controller->audioParts()[0].url, deviceAudio->started.at(0));
  EXPECT_EQ(posted().last(), QStringLiteral("Live Mode: recording device audio"));
  // The clock runs from here: the speech model loads.
  advance(0.02);
  EXPECT_EQ(transcribers.size(), 1u);
}

TEST_F(LiveModeControllerTest, DeviceAudioFailingWithNoOtherInputEndsTheSessionAsInterrupted) {
  store.setMicrophoneEnabled(false);
  store.setSystemAudioEnabled(true);
  deviceAudio->failure = Error{QStringLiteral("No monitor source")};
  controller->start();
  // Taken before settle(), because the failure makes the controller drop its session store and the
  // folder could no longer be asked for.
  const QUrl folder = controller->sessionStore()->folder();
  settle();

  EXPECT_EQ(store.phase(), LiveModeStore::Phase::idle);
  EXPECT_FALSE(store.systemAudioEnabled());
  // The status line gives the recorder's own reason, while the status channel tells the user what
  // to check.
  EXPECT_EQ(store.statusLine(), QStringLiteral("Couldn't capture device audio: No monitor source"));
  EXPECT_EQ(status->current(), QStringLiteral("Couldn't capture device audio: check that the sound server (PulseAudio "
                                              "or PipeWire) is running"));
  EXPECT_FALSE(controller->activeSessionID());
  EXPECT_EQ(controller->sessionStore(), nullptr);
  EXPECT_EQ(load(folder)->manifest.status, LiveSessionManifest::Status::interrupted);
  EXPECT_TRUE(partFiles().isEmpty());
  // Nothing is left running: a new start is not refused.
  controller->start();
  EXPECT_NE(status->current(), QStringLiteral("Live Mode already running"));
}

// One failed input is not fatal while the other records: the session goes on with the microphone's
// single part.
TEST_F(LiveModeControllerTest, DeviceAudioFailingBesideTheMicrophoneKeepsRecording) {
  store.setMicrophoneEnabled(true);
  store.setSystemAudioEnabled(true);
  deviceAudio->failure = Error{QStringLiteral("No monitor source")};
  controller->start();
  settle();
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);
  EXPECT_TRUE(controller->activeSessionID());
  EXPECT_TRUE(microphone->recording);
  EXPECT_EQ(controller->audioParts().size(), 1);
}

TEST_F(LiveModeControllerTest, AMicrophoneThatCannotStartAbandonsTheSession) {
  microphone->failure = Error{QStringLiteral("No microphone input is available.")};
  // The microphone starts within the call, so its failure shows at once and no settle() is needed.
  controller->start();
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::idle);
  EXPECT_EQ(store.statusLine(), QStringLiteral("Couldn't record: No microphone input is available."));
  EXPECT_EQ(status->current(), QStringLiteral("Live Mode failed: No microphone input is available."));
  EXPECT_FALSE(controller->activeSessionID());
  // The folder is made before the microphone is tried, so it remains after the failure and has to
  // be marked interrupted.
  const QList<QUrl> folders = LiveSessionStore::sessionFolders();
  ASSERT_EQ(folders.size(), 1);
  EXPECT_EQ(load(folders[0])->manifest.status, LiveSessionManifest::Status::interrupted);
}

TEST_F(LiveModeControllerTest, StartIsRefusedWhileRecordingPreparingOrStopping) {
  struct Case {
    const char* name;
    bool microphone;
    std::function<void()> then;
  };
  // The preparing case uses device audio alone and never lets the event loop turn, which holds the
  // session in that phase for the second start.
  const std::vector<Case> cases = {
      {"recording", true, [] {}},
      {"preparing", false, [] {}},
      // The join runs off the main thread, so the stop is still under way.
      {"stopping", true,
       [this] {
         controller->stop();
         ASSERT_TRUE(store.isStopping());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller = makeController();
    // The store is shared by the controllers of all cases, so the phase the previous case left has
    // to be cleared by hand.
    store.setPhase(LiveModeStore::Phase::idle);
    store.setMicrophoneEnabled(c.microphone);
    store.setSystemAudioEnabled(!c.microphone);
    controller->start();
    c.then();
    const auto session = controller->activeSessionID();
    const auto sessionStore = controller->sessionStore();
    controller->start();
    // A refused start must leave the running session alone: the same id and the same store, not
    // merely a message.
    EXPECT_EQ(status->current(), QStringLiteral("Live Mode already running"));
    EXPECT_EQ(controller->activeSessionID(), session);
    EXPECT_EQ(controller->sessionStore(), sessionStore);
    QSignalSpy finished(controller.get(), &LiveModeController::stopFinished);
    // The stop has to finish before the fixture destroys the controller that is carrying it out.
    if (store.isStopping()) {
      ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    }
  }
}

TEST_F(LiveModeControllerTest, LateCallbacksOfAnEndedSessionChangeNothing) {
  controller->start();
  // Copies of the first session's callbacks, taken before the second start gives the recorder its
  // own. Calling them later imitates a recorder that reports after its session has ended.
  const auto oldPartRolled = microphone->onPartRolled;
  const auto oldFailure = microphone->onFailure;
  stopAndWait();

  controller->start();
  ASSERT_EQ(controller->audioParts().size(), 1);
  const QString line = store.statusLine();
  oldPartRolled(QUrl::fromLocalFile(privateDir.filePath(QStringLiteral("late.m4a"))));
  oldFailure(Error{QStringLiteral("gone")});
  settle();
  EXPECT_EQ(controller->audioParts().size(), 1);
  EXPECT_EQ(store.statusLine(), line);

  // The running session's own callbacks do count, on the main thread's next turn.
  microphone->onFailure(Error{QStringLiteral("device unplugged")});
  settle();
  EXPECT_EQ(store.statusLine(), QStringLiteral("Microphone stopped: device unplugged"));
}

TEST_F(LiveModeControllerTest, PartsRolledDuringASessionJoinItsListOnceEach) {
  store.setSystemAudioEnabled(true);
  controller->start();
  settle();
  ASSERT_EQ(controller->audioParts().size(), 2);
  // Puts three seconds between the session's start and the change of route, which becomes the new
  // part's offset of 3000 ms.
  advance(3.0);
  const QUrl rolled = QUrl::fromLocalFile(privateDir.filePath(QStringLiteral("live-audio/route-1.m4a")));
  // The same part is reported twice, then the part the recorder began with. Parts are told apart
  // by URL, so the list grows from two to three only.
  deviceAudio->onRouteChange(rolled);
  deviceAudio->onRouteChange(rolled);
  deviceAudio->onRouteChange(deviceAudio->started.at(0));
  settle();
  ASSERT_EQ(controller->audioParts().size(), 3);
  EXPECT_EQ(controller->audioParts()[2], (RecordedAudioPart{rolled, 3000}));
  microphone->onPartRolled(QUrl::fromLocalFile(privateDir.filePath(QStringLiteral("live-audio/mic-1.m4a"))));
  settle();
  EXPECT_EQ(controller->audioParts().size(), 4);
}

TEST_F(LiveModeControllerTest, StopReportsTheSessionLengthAndFinishesTheFolder) {
  // With nothing running, stop() only says so.
  controller->stop();
  EXPECT_EQ(status->current(), QStringLiteral("No Live Mode session running"));

  settings.setKeepLiveSessionAudio(false);
  controller->start();
  const QUrl folder = controller->sessionStore()->folder();
  // 125.5 seconds show as 2:05, with the half second dropped, while the manifest keeps the full
  // 125500 ms.
  advance(125.5);
  QSignalSpy finished(controller.get(), &LiveModeController::stopFinished);
  controller->stop();
  controller->stop();  // while the first is still finishing: ignored
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));

  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(store.statusLine(), QStringLiteral("Stopped · 2:05"));
  EXPECT_EQ(status->current(), QStringLiteral("Live Mode stopped"));
  EXPECT_EQ(posted().count(QStringLiteral("Live Mode: stopping…")), 1);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::idle);
  EXPECT_FALSE(store.visible());
  EXPECT_FALSE(store.isStopping());
  const auto saved = load(folder);
  EXPECT_EQ(saved->manifest.status, LiveSessionManifest::Status::stopped);
  EXPECT_EQ(saved->manifest.durationMs, 125500);
  // The transcriber was finished and released; the session store stays for the commands.
  EXPECT_EQ(transcriber().finishes, 1);
  EXPECT_EQ(transcriber().releases, 1);
  EXPECT_FALSE(controller->hasTranscriber());
  EXPECT_NE(controller->sessionStore(), nullptr);

  controller->start();
  advance(1);
  // A message passed to stop() takes the place of the usual "Live Mode stopped".
  stopAndWait(LiveModeController::inactivityStopMessage);
  EXPECT_EQ(status->current(), LiveModeController::inactivityStopMessage);
}

TEST_F(LiveModeControllerTest, KeepingTheAudioJoinsThePartsAndNeverLeavesPartFiles) {
  // Both settings run on one controller, so the second round also shows that a finished session
  // leaves nothing in the way of the next.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    settings.setKeepLiveSessionAudio(keep);
    store.setSystemAudioEnabled(true);
    controller->start();
    settle();
    ASSERT_EQ(partFiles().size(), 2);
    const QUrl folder = controller->sessionStore()->folder();
    advance(1);
    stopAndWait();

    // The private folder is emptied either way. The setting decides only whether a joined file is
    // left in the session folder.
    EXPECT_TRUE(partFiles().isEmpty());
    const auto saved = load(folder);
    EXPECT_EQ(QFileInfo::exists(saved->audioURL.toLocalFile()), keep);
    EXPECT_EQ(saved->manifest.audioFile, keep ? std::optional(QStringLiteral("audio.m4a")) : std::nullopt);
    advance(1);  // past the status channel's duplicate window
  }
}

TEST_F(LiveModeControllerTest, QuittingWhileRecordingEndsTheSessionWithAllItsPartsBeforeReturning) {
  // With no session there is nothing to wait for: the call reports success at once.
  EXPECT_TRUE(controller->stopBeforeExit(20s));
  EXPECT_TRUE(posted().isEmpty()) << "nothing running: nothing said";

  settings.setKeepLiveSessionAudio(true);
  store.setSystemAudioEnabled(true);
  controller->start();
  settle();
  const QUrl folder = controller->sessionStore()->folder();
  qsizetype joined = 0;
  // Counts the parts and then runs the real export, so the check for the joined file still holds.
  exporter = [&joined](const QList<RecordedAudioPart>& parts, const QUrl& output) {
    joined = parts.size();
    return exportSessionAudio(parts, output);
  };
  advance(3);
  // Blocks until the stop is complete, for at most the given time. The process may end right after
  // it, so no work can be left for a later event loop turn.
  EXPECT_TRUE(controller->stopBeforeExit(20s));

  EXPECT_EQ(store.phase(), LiveModeStore::Phase::idle) << "finished before returning, with no wait of the test's own";
  EXPECT_EQ(joined, 2) << "the microphone's part and the device audio's";
  const auto saved = load(folder);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->manifest.status, LiveSessionManifest::Status::stopped);
  EXPECT_EQ(saved->manifest.durationMs, 3000);
  EXPECT_EQ(saved->manifest.audioFile, std::optional(QStringLiteral("audio.m4a")));
  EXPECT_TRUE(partFiles().isEmpty());

  // The next launch finds nothing to mark interrupted.
  LiveSessionStore::markInterruptedSessions();
  EXPECT_EQ(load(folder)->manifest.status, LiveSessionManifest::Status::stopped);
}

TEST_F(LiveModeControllerTest, AJoinThatFailsKeepsThePartsInTheSessionFolder) {
  exporter = [](const QList<RecordedAudioPart>&, const QUrl&) -> Result<void> {
    return fail(QStringLiteral("The encoder is missing"));
  };
  store.setSystemAudioEnabled(true);
  controller->start();
  settle();
  const QUrl folder = controller->sessionStore()->folder();
  advance(2.5);
  const QUrl rolled = QUrl::fromLocalFile(privateDir.filePath(QStringLiteral("live-audio/rolled.m4a")));
  // The callback passes only a URL, so the file has to be written here for the controller to have
  // something to keep.
  writePartFile(rolled);
  microphone->onPartRolled(rolled);
  settle();
  stopAndWait();

  EXPECT_TRUE(posted().contains(
      QStringLiteral("Couldn't keep session audio: The encoder is missing · parts kept in the session folder")));
  EXPECT_TRUE(partFiles().isEmpty());
  const QStringList kept =
      QDir(folder.toLocalFile()).entryList({QStringLiteral("part-*.m4a")}, QDir::Files, QDir::Name);
  // A kept part is named by its place in the list and its start: the two inputs began at 0 ms, and
  // the third part came after 2.5 seconds, hence 2500ms. The names alone are enough to line the
  // parts up again.
  EXPECT_EQ(kept, (QStringList{QStringLiteral("part-1-0ms.m4a"), QStringLiteral("part-2-0ms.m4a"),
                               QStringLiteral("part-3-2500ms.m4a")}));
  EXPECT_GT(QFileInfo(QDir(folder.toLocalFile()).filePath(kept[2])).size(), 0);
  EXPECT_EQ(load(folder)->manifest.status, LiveSessionManifest::Status::stopped);
}

// ---- Speech model --------------------------------------------------------------------------------

TEST_F(LiveModeControllerTest, TheModelLoadReportsItsProgressAndTimeThenListens) {
  transcriberStartDelay = std::chrono::seconds(2);
  QStringList lines;
  QObject::connect(&store, &Store::changed, [&] {
    // A line is added only when it differs from the last one, since the store also signals changes
    // that leave the status line as it was.
    if (lines.isEmpty() || lines.last() != store.statusLine()) lines << store.statusLine();
  });
  controller->start();
  advance(0.02);
  settle();
  // The load has begun but needs two seconds, so there is no load time to show yet.
  EXPECT_FALSE(store.modelLoadMs());
  advance(2.0);
  settle();

  const QStringList expected = {QStringLiteral("Recording now · loading speech model…"),
                                QStringLiteral("Recording · loading speech model…"),
                                QStringLiteral("Recording · downloading Parakeet… 5%"),
                                QStringLiteral("Recording · downloading Parakeet… 100%"), QStringLiteral("Listening…")};
  // Compares from the first loading line onwards, leaving out whatever the store showed before it.
  EXPECT_EQ(lines.mid(lines.indexOf(expected[0])), expected);
  EXPECT_EQ(traces, (QStringList{QStringLiteral("live mode model load: begin"),
                                 QStringLiteral("live mode model load: ready (2000 ms)")}));
  // Measured on the test's clock, from the start of the load to its end, so it equals the delay
  // exactly.
  EXPECT_EQ(store.modelLoadMs(), 2000);
  EXPECT_TRUE(controller->hasTranscriber());
}

TEST_F(LiveModeControllerTest, AModelThatCannotOpenLeavesAnAudioOnlyRecording) {
  transcriberStartError = RemoteTranscriberError{QStringLiteral("The model service is not running"), false};
  controller->start();
  const QUrl folder = controller->sessionStore()->folder();
  advance(0.02);
  settle();
  EXPECT_EQ(store.statusLine(),
            QStringLiteral("Recording audio · speech model unavailable: The model service is not running"));
  EXPECT_EQ(status->current(), QStringLiteral("Live Mode: recording audio only"));
  EXPECT_FALSE(store.modelLoadMs());
  EXPECT_FALSE(controller->hasTranscriber());
  // Only the begin mark is traced: a failed load has no ready line and so no load time.
  EXPECT_EQ(traces.size(), 1);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);

  advance(3);
  stopAndWait();
  const auto saved = load(folder);
  EXPECT_EQ(saved->manifest.status, LiveSessionManifest::Status::stopped);
  // The audio is saved although nothing was transcribed. This relies on keeping the audio being
  // the default setting.
  EXPECT_TRUE(QFileInfo::exists(saved->audioURL.toLocalFile()));
}

TEST_F(LiveModeControllerTest, AStopDuringTheLoadReleasesTheTranscriberItOpens) {
  transcriberStartDelay = std::chrono::seconds(2);
  settings.setKeepLiveSessionAudio(false);
  controller->start();
  // Half way through the two-second load, so the stop arrives before there is a transcriber to
  // finish.
  advance(1.0);
  stopAndWait();
  advance(2.0);
  settle();
  ASSERT_EQ(transcribers.size(), 1u);
  // The transcriber opens after its session has gone. It is released so that it does not linger,
  // but not finished, since it never heard any audio.
  EXPECT_EQ(transcriber().releases, 1);
  EXPECT_EQ(transcriber().finishes, 0);
  EXPECT_FALSE(controller->hasTranscriber());
  EXPECT_FALSE(store.modelLoadMs());
  EXPECT_EQ(store.statusLine(), QStringLiteral("Stopped · 0:01"));
}

// ---- Transcription -------------------------------------------------------------------------------

TEST_F(LiveModeControllerTest, TheShownTranscriptKeepsFinishedSegmentsAndShowsTheUnfinishedTail) {
  struct Case {
    const char* name;
    QList<ModelTokenTiming> finished;
    QString running;
    QString transcript;
    QString tail;
  };
  // The mark "▁" begins a new word, so these two tokens make the finished text "hello world".
  const QList<ModelTokenTiming> helloWorld = {{QStringLiteral("▁hello"), 0.1, 0.4},
                                              {QStringLiteral("▁world"), 0.5, 0.9}};
  // The tail is what the running text adds to the finished text: "hello world again" leaves
  // "again". A running text that does not begin with the finished words is joined on after them,
  // with no tail, and a blank one adds nothing.
  const std::vector<Case> cases = {
      {"nothing finished",
       {},
       QStringLiteral("hello world"),
       QStringLiteral("hello world"),
       QStringLiteral("hello world")},
      {"running text goes on", helloWorld, QStringLiteral("hello world again"), QStringLiteral("hello world again"),
       QStringLiteral("again")},
      {"running text started over", helloWorld, QStringLiteral("again"), QStringLiteral("hello world again"), {}},
      {"blank running text", helloWorld, QStringLiteral("  \n"), QStringLiteral("hello world"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store outlives each controller, so the previous case's transcript has to be cleared as
    // well.
    store.resetForNewSession();
    controller = makeController();
    controller->appendSegment(c.finished);
    controller->applyTranscription(c.running, {}, 4200);
    EXPECT_EQ(store.liveTranscript(), c.transcript);
    EXPECT_EQ(store.livePartialTranscript(), c.tail);
    EXPECT_EQ(store.elapsedMs(), 4200);
  }
}

TEST_F(LiveModeControllerTest, TimingsBecomeOneSegmentWithWordsJoinedAtTheirMarks) {
  controller->applyTranscription(QStringLiteral("Hello world"),
                                 {{QStringLiteral("▁Hel"), 1.2345, 1.5},
                                  {QStringLiteral("lo"), 1.5, 1.7},
                                  {QStringLiteral("▁world"), 1.8, 2.3459}},
                                 2400);
  ASSERT_EQ(store.segments().size(), 1);
  EXPECT_EQ(store.segments()[0].text(), QStringLiteral("Hello world"));
  EXPECT_EQ(store.segments()[0].startMs(), 1234);
  EXPECT_EQ(store.segments()[0].endMs(), 2345);
  EXPECT_EQ(store.liveTranscriptBlocks().size(), 1);
  controller->applyTranscription(QStringLiteral("Hello world again"), {{QStringLiteral("▁again"), 2.5, 2.9}}, 3000);
  // The same text without timings finishes nothing, so the segments stay at two.
  controller->applyTranscription(QStringLiteral("Hello world again"), {}, 3800);
  EXPECT_EQ(store.segments().size(), 2);
  EXPECT_EQ(controller->finalizedTranscript(), QStringLiteral("Hello world again"));
}

TEST_F(LiveModeControllerTest, EachCycleSendsTheNewAudioAtSixteenKilohertzAndWritesOneSegment) {
  startListening();
  const QUrl folder = controller->sessionStore()->folder();
  transcriber().replies = {heard(QStringLiteral("hello world"),
                                 {{QStringLiteral("▁hello"), 0.1, 0.4}, {QStringLiteral("▁world"), 0.5, 0.9}}),
                           heard(QStringLiteral("hello world and"))};
  // Half a second captured since recording began.
  clock.advance(480ms);
  // startListening() has already used 20 ms, so 480 ms more make room for exactly the half second
  // the chunk holds.
  capture();
  clock.advance(500ms);  // the loop's first cycle, 0.8 s after the model opened
  ASSERT_EQ(transcriber().processCalls, 1);
  ASSERT_EQ(transcriber().appended.size(), 1u);
  EXPECT_EQ(transcriber().appended[0].sampleRate, 16000);
  // 24000 samples at 48 kHz are half a second, which at 16 kHz is 8000 samples.
  EXPECT_EQ(transcriber().appended[0].frameLength, 8000);
  ASSERT_EQ(store.segments().size(), 1);
  EXPECT_EQ(store.segments()[0].text(), QStringLiteral("hello world"));
  EXPECT_EQ(store.segments()[0].startMs(), 100);
  EXPECT_EQ(store.segments()[0].endMs(), 900);

  capture();
  clock.advance(800ms);
  EXPECT_EQ(transcriber().processCalls, 2);
  EXPECT_EQ(store.segments().size(), 1);  // no timings, no segment
  // "hello world" is already a segment, so only the "and" after it counts as unfinished.
  EXPECT_EQ(store.livePartialTranscript(), QStringLiteral("and"));
  EXPECT_EQ(load(folder)->segments.size(), 1);
  // An idle loop asks for nothing.
  advance(5);
  EXPECT_EQ(transcriber().processCalls, 2);
}

TEST_F(LiveModeControllerTest, OnlyThreeFailuresInARowStopTheTranscription) {
  startListening();
  // Each "ok" sets the count of failures back to zero, so a, b and c, d do not add up. Only e, f,
  // g are three in a row.
  transcriber().replies = {broken(QStringLiteral("a")), broken(QStringLiteral("b")), heard(QStringLiteral("ok")),
                           broken(QStringLiteral("c")), broken(QStringLiteral("d")), heard(QStringLiteral("ok")),
                           broken(QStringLiteral("e")), broken(QStringLiteral("f")), broken(QStringLiteral("g"))};
  advance(0.8);
  for (int cycle = 1; cycle <= 6; ++cycle) {
    // One chunk per round, and one second is longer than the 0.8 s cycle, so each round makes
    // exactly one call and uses up one reply.
    capture();
    advance(1.0);
    EXPECT_EQ(transcriber().processCalls, cycle);
  }
  EXPECT_EQ(store.statusLine(), QStringLiteral("Listening…"));
  for (int cycle = 7; cycle <= 9; ++cycle) {
    capture();
    advance(1.0);
  }
  // The message of the last failure is the one shown.
  EXPECT_EQ(store.statusLine(), QStringLiteral("Recording audio · transcription stopped: g"));
  EXPECT_EQ(status->current(), QStringLiteral("Live Mode: transcription stopped"));
  capture();
  advance(2.0);
  // Audio still arrives, but the ended loop no longer sends it, so the count stays at nine.
  EXPECT_EQ(transcriber().processCalls, 9);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);  // capture goes on
}

TEST_F(LiveModeControllerTest, ASupersededTranscriberEndsTheLoopWithoutAWord) {
  startListening();
  // A single superseded error ends the loop, without the three tries an ordinary failure gets. The
  // status line and the posted messages stay as they were.
  transcriber().replies = {broken(QStringLiteral("Another session took over"), true)};
  const QStringList before = posted();
  advance(0.8);
  capture();
  advance(1.0);
  EXPECT_EQ(transcriber().processCalls, 1);
  capture();
  advance(2.0);
  EXPECT_EQ(transcriber().processCalls, 1);
  EXPECT_EQ(store.statusLine(), QStringLiteral("Listening…"));
  EXPECT_EQ(posted(), before);
}

// ---- Watchdogs and samples -----------------------------------------------------------------------

TEST_F(LiveModeControllerTest, SilenceWarnsAtNineMinutesOnceAndStopsAtTen) {
  // Without a model no words can arrive by themselves, so the silence lasts until the test adds
  // some.
  transcriberStartError = RemoteTranscriberError{QStringLiteral("no model"), false};
  controller->start();
  auto warnings = [&] { return posted().count(LiveModeController::inactivityWarning); };
  clock.advance(539900ms);
  // Ticks by hand just short of the limit: 539.9 s is under nine minutes, and the next 100 ms make
  // it 540 s.
  controller->sessionTick();
  EXPECT_EQ(warnings(), 0);
  clock.advance(100ms);
  EXPECT_EQ(warnings(), 1);
  clock.advance(30s);
  EXPECT_EQ(warnings(), 1);

  // New words clear the warning; the next silent stretch warns again.
  controller->applyTranscription(QStringLiteral("we are back"), {}, 0);
  clock.advance(539s);
  // Silence is counted from the new words and not from the start, so 539 s are still too few and
  // one more second warns.
  EXPECT_EQ(warnings(), 1);
  clock.advance(1s);
  EXPECT_EQ(warnings(), 2);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);

  QSignalSpy finished(controller.get(), &LiveModeController::stopFinished);
  // Nine minutes are already behind, so this minute makes ten since the last words and the session
  // stops by itself.
  advance(60);
  settle();
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
  EXPECT_EQ(status->current(), LiveModeController::inactivityStopMessage);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::idle);
}

TEST_F(LiveModeControllerTest, ACaptureFaultIsReportedOncePerStretchAndTheMicrophoneFirst) {
  store.setSystemAudioEnabled(true);
  controller->start();
  settle();
  const QString micSilent = QStringLiteral("Microphone went silent — the audio device may have changed");
  const QString deviceSilent = QStringLiteral("Device audio went silent — the audio device may have changed");

  advance(5);
  // Freezes the time of the last buffer while the clock runs on, as a recorder does that is open
  // but delivers nothing.
  microphone->lastBuffer = secondsOf(clock.now());
  advance(10);
  EXPECT_EQ(posted().count(micSilent), 1);
  EXPECT_EQ(store.statusLine(), micSilent);

  // Recovered, then silent again: reported again.
  microphone->lastBuffer.reset();
  advance(2);
  // A fresh buffer has ended the first fault, so this silence is a new stretch and earns a second
  // message.
  microphone->lastBuffer = secondsOf(clock.now());
  advance(10);
  EXPECT_EQ(posted().count(micSilent), 2);

  // Both silent: only the microphone's fault is told while it lasts.
  deviceAudio->lastBuffer = secondsOf(clock.now());
  advance(10);
  // The microphone is judged first, and while its fault lasts the device audio's is held back.
  EXPECT_EQ(posted().count(deviceSilent), 0);

  // A muted input is not judged, even while its recorder still runs.
  store.setMicrophoneEnabled(false);
  advance(2);
  // With the microphone muted, the fault that was held back is now told.
  EXPECT_EQ(posted().count(deviceSilent), 1);
  store.setSystemAudioEnabled(false);
  advance(10);
  EXPECT_EQ(posted().count(deviceSilent), 1);
  EXPECT_EQ(posted().count(micSilent), 2);
}

TEST_F(LiveModeControllerTest, PerformanceSamplesMeasureCPUShareBetweenSamples) {
  QStringList printed;
  PerformanceProbe::Hooks hooks;
  // The hooks replace the probe's clock and output, and `post` runs its work at once, so a printed
  // line is there as soon as a sample is taken.
  hooks.mediaClock = [] { return 0.0; };
  hooks.log = [](const QString&) {};
  hooks.print = [&](const QString& line) { printed << line; };
  hooks.post = [](std::function<void()> fn) { fn(); };
  PerformanceProbe::configureForTesting(true, hooks);

  controller->start();  // takes the first sample at once
  // 2.5 s of CPU over 5 s of uptime make the 50 percent of the second sample. The first has
  // nothing before it to compare with and reads 0.
  metrics.uptime += 5;
  metrics.cpu += 2.5;
  controller->samplePerformance();
  // Only 0.4 ms pass, less than the floor of 1 ms, so the 0.5 ms of CPU are divided by 1 ms. This
  // gives 50 percent, where the true interval would give 125.
  metrics.uptime += 0.0004;
  metrics.cpu += 0.0005;
  controller->samplePerformance();
  // Switching the probe off stops the printing but not the samples: the file ends with four and
  // the printed list with three.
  PerformanceProbe::configureForTesting(false, hooks);
  metrics.load.reset();
  metrics.uptime += 5;
  metrics.cpu -= 1;  // a clock that went backwards never gives a negative share
  controller->samplePerformance();

  QFile file(controller->sessionStore()->performanceURL().toLocalFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QList<LivePerformanceSample> samples;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    auto sample = LivePerformanceSample::fromJson(QJsonDocument::fromJson(line).object());
    ASSERT_TRUE(sample);
    samples << *sample;
  }
  ASSERT_EQ(samples.size(), 4);
  EXPECT_EQ(samples[0].processCPUPercent, 0);
  EXPECT_DOUBLE_EQ(samples[1].processCPUPercent, 50);
  EXPECT_NEAR(samples[2].processCPUPercent, 50, 1e-6);  // 0.5 ms of CPU over the 1 ms floor
  EXPECT_EQ(samples[3].processCPUPercent, 0);
  EXPECT_EQ(samples[1].residentMemoryMB, 300);
  EXPECT_EQ(samples[1].systemLoadOneMinute, 1.25);
  // A load average that cannot be read is saved as 0.
  EXPECT_EQ(samples[3].systemLoadOneMinute, 0);
  EXPECT_EQ(samples[1].thermalState, QStringLiteral("unknown"));
  EXPECT_TRUE(samples[1].microphoneEnabled);

  ASSERT_EQ(printed.size(), 3);
  EXPECT_EQ(printed[1], QStringLiteral("[TarnwickPerf] live cpu=50.0% rss=300MB load=1.25 decode=0.0ms pending=0/0 "
                                       "thermal=unknown"));
}

// ---- Passage suggestions -----------------------------------------------------------------------

namespace {

// Four pages that all speak of glaciers (more than the three results a search gives) and one
// that alone speaks of volcanoes.
DocumentSearchIndex studyIndex() {
  return DocumentSearchIndex::build({QStringLiteral("Glaciers carve valleys over many centuries."),
                                     QStringLiteral("A glacier moves slowly downhill under its weight."),
                                     QStringLiteral("Glaciers store most of the fresh water on earth."),
                                     QStringLiteral("Melting glaciers raise the level of the sea."),
                                     QStringLiteral("Volcanoes erupt when magma reaches the surface.")},
                                    {});
}

QStringList fileLines(const QUrl& url) {
  QFile file(url.toLocalFile());
  // A file that is missing or cannot be opened counts as having no lines.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.isEmpty()) lines << QString::fromUtf8(line);
  }
  return lines;
}

LiveSourceSuggestion savedSuggestion(int pageIndex) {
  return LiveSourceSuggestion{QUuid::createUuid(), 500, pageIndex, std::nullopt, QStringLiteral("saved"), {}, 1.0};
}

}  // namespace

TEST_F(LiveModeControllerTest, SuggestionsOfARunningSessionAreShownWrittenAndCounted) {
  documents.setSearchIndex(studyIndex());
  startListening();
  const QUrl file = controller->sessionStore()->suggestionsURL();
  // Left over from an earlier look at the transcript: the next search must clear both, even when
  // it finds nothing.
  store.setInsightsSummary(QStringLiteral("old summary"));
  store.setInsightsQuestions({QStringLiteral("old question")});

  // Nothing said yet: nothing found, nothing shown.
  controller->suggestPassagesNow();
  EXPECT_TRUE(store.suggestions().isEmpty());
  EXPECT_EQ(store.insightsStatus(),
            QStringLiteral("No relevant document passages found yet. Try again after more transcript."));
  EXPECT_TRUE(store.insightsSummary().isEmpty());
  EXPECT_TRUE(store.insightsQuestions().isEmpty());

  store.setLiveTranscript(QStringLiteral("we talked about how glaciers shape the land"));
  controller->suggestPassagesNow();
  // Four pages speak of glaciers, so this also shows the limit of three results.
  ASSERT_EQ(store.suggestions().size(), 3);
  EXPECT_EQ(store.insightsStatus(), QStringLiteral("3 relevant passages found."));
  QStringList written = fileLines(file);
  ASSERT_EQ(written.size(), 3);
  for (int i = 0; i < 3; ++i) {
    auto read = LiveSourceSuggestion::fromJson(QJsonDocument::fromJson(written[i].toUtf8()).object());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, store.suggestions()[i].id) << "in the order shown";
  }

  // A transcript that now finds nothing keeps the earlier list and its count, and writes nothing.
  const QList<LiveSourceSuggestion> shown = store.suggestions();
  // A word that is on no page, so the search comes back empty while an earlier list is still
  // showing.
  store.setLiveTranscript(QStringLiteral("zzyzx"));
  controller->suggestPassagesNow();
  EXPECT_EQ(store.suggestions(), shown);
  EXPECT_EQ(store.insightsStatus(), QStringLiteral("3 relevant passages found."));
  EXPECT_EQ(fileLines(file).size(), 3);

  store.setLiveTranscript(QStringLiteral("volcanoes and magma"));
  controller->suggestPassagesNow();
  ASSERT_EQ(store.suggestions().size(), 1);
  EXPECT_EQ(store.suggestions()[0].pageIndex, 4);
  EXPECT_EQ(store.insightsStatus(), QStringLiteral("1 relevant passage found."));
  // The file is added to and not rewritten: three passages from before and this one make four,
  // although only one is shown.
  EXPECT_EQ(fileLines(file).size(), 4);

  // Once stopped, the session's folder is finished: passages are shown but never written.
  stopAndWait();
  store.setLiveTranscript(QStringLiteral("glaciers again"));
  controller->suggestPassagesNow();
  EXPECT_EQ(store.suggestions().size(), 3);
  EXPECT_EQ(fileLines(file).size(), 4);
}

TEST_F(LiveModeControllerTest, AReviewedSessionSearchesItsOwnTranscriptAndWritesNothing) {
  documents.setSearchIndex(studyIndex());
  LoadedLiveSession replay;
  replay.segments = {LiveTranscriptSegment(QUuid::createUuid(), 0, 900, QStringLiteral("volcanoes")),
                     LiveTranscriptSegment(QUuid::createUuid(), 900, 1800, QStringLiteral("magma"))};
  replay.suggestions = {savedSuggestion(1), savedSuggestion(2)};
  store.setReplaySession(replay);
  store.setPhase(LiveModeStore::Phase::replay);
  // New suggestions in a review are stamped with this position, which the check on `atMs` reads
  // back.
  store.setReplayPositionMs(1200);
  // Would give three passages if it were searched. The single result about volcanoes shows that
  // the reviewed session's segments are used instead.
  store.setLiveTranscript(QStringLiteral("glaciers"));

  controller->suggestPassagesNow();
  ASSERT_EQ(store.suggestions().size(), 1);
  EXPECT_EQ(store.suggestions()[0].pageIndex, 4);
  EXPECT_EQ(store.suggestions()[0].atMs, 1200);

  // Nothing found in the reviewed session: what it saved is shown again.
  replay.segments = {LiveTranscriptSegment(QUuid::createUuid(), 0, 900, QStringLiteral("zzyzx"))};
  store.setReplaySession(replay);
  controller->suggestPassagesNow();
  EXPECT_EQ(store.suggestions(), replay.suggestions);
  EXPECT_EQ(store.insightsStatus(), QStringLiteral("2 relevant passages found."));

  // The replay phase with no session loaded searches the live transcript.
  store.setReplaySession(std::nullopt);
  // Three passages again: the words now come from the live transcript, which still says
  // "glaciers".
  controller->suggestPassagesNow();
  EXPECT_EQ(store.suggestions().size(), 3);

  // None of these searches may create a session folder, as a review has nothing of its own to
  // save.
  EXPECT_TRUE(
      QDir(LiveSessionStore::sessionsDirectory().toLocalFile()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(LiveModeControllerTest, ChoosingASuggestionHighlightsItsTermOrSnippetOnItsPage) {
  // Collects the calls made to the viewer: the terms to highlight and the zero-based page.
  QList<std::pair<QStringList, int>> highlighted;
  controller->setHighlightTerms([&](const QStringList& terms, int pageIndex) {
    highlighted.append({terms, pageIndex});
  });
  LiveSourceSuggestion suggestion = savedSuggestion(0);
  suggestion.snippet = QStringLiteral("Glaciers carve valleys");
  // No highlight term is set yet, so the whole snippet is highlighted. Once the second call has a
  // term, the term is used instead.
  controller->jumpToSuggestion(suggestion);
  suggestion.pageIndex = 6;
  suggestion.highlightTerm = QStringLiteral("valleys");
  controller->jumpToSuggestion(suggestion);

  const QList<std::pair<QStringList, int>> expected{{{QStringLiteral("Glaciers carve valleys")}, 0},
                                                    {{QStringLiteral("valleys")}, 6}};
  EXPECT_EQ(highlighted, expected);
  // Pages are counted from zero inside and from one for the user: index 0 is p.1 and index 6 is
  // p.7.
  EXPECT_EQ(posted(), (QStringList{QStringLiteral("Jumped to p.1"), QStringLiteral("Jumped to p.7")}));
  EXPECT_EQ(status->current(), QStringLiteral("Jumped to p.7"));
}
