/*
 * Runs sessions whose sound comes from a file: importing a recording and transcribing a saved
 * session again. Each test writes a small file or session, starts the controller, scripts the fake
 * recogniser's replies and turns the manual clock with drive() until reading ends or a chosen
 * number of turns is done. The outcome is then compared in three places that must agree: the
 * store's status and phase, the messages posted, and the manifest and transcript on disk.
 */
#include "live/LiveModeControllerFixture.h"
#include "live/records/LiveClockText.h"

#include <sndfile.h>

namespace {

class LiveFileSessionTest : public LiveReviewTest {
 protected:
  // The file goes into the test's own home folder under the given name, so a second call with the
  // same name replaces the first file. The check is an EXPECT because a fatal assertion cannot be
  // used in a function that returns a value.
  QString tone(const QString& name, double seconds, int sampleRate, int channels = 1, int format = 0) {
    const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
    EXPECT_TRUE(AudioSignals::writeTone(
        path, {.seconds = seconds, .sampleRate = sampleRate, .channels = channels, .format = format}));
    return path;
  }

  // Gives plain text under an audio name, so the failure has to come from the content and not from
  // the suffix.
  QString textFile(const QString& name) {
    const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are notes, not sound");
    return path;
  }

  // Lengths are in frames, not samples, so a stereo block counts the same as a mono one of equal
  // duration.
  std::vector<qint64> blockLengths() {
    std::vector<qint64> lengths;
    for (const CapturedAudio& block : transcriber().appended) lengths.push_back(block.frameLength);
    return lengths;
  }

  // The marker keeps a transcript that cannot be opened apart from one that is empty.
  QString transcriptBytes(const QUrl& folder) const {
    QFile file(QDir(folder.toLocalFile()).filePath(QStringLiteral("transcript.jsonl")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
  }
};

}  // namespace

// ---- Importing ----------------------------------------------------------------------------------

TEST_F(LiveFileSessionTest, AFileIsReadAtItsOwnRateInBlocksOfAQuarterSecondOrMore) {
  // At 48000 Hz a quarter second is 12000 frames, which gives four equal blocks. At 8000 Hz it
  // would be 2000, but the blocks hold 2048 frames, or 256 ms, and the last takes the rest: 8000 -
  // 3 * 2048 = 1856.
  const struct {
    int rate;
    int channels;
    std::vector<qint64> blocks;
  } cases[] = {
      {48000, 2, {12000, 12000, 12000, 12000}},
      {8000, 1, {2048, 2048, 2048, 1856}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    controller->importRecording(QUrl::fromLocalFile(tone(QStringLiteral("%1.wav").arg(c.rate), 1, c.rate, c.channels)));
    drive();
    EXPECT_EQ(blockLengths(), c.blocks);
    for (const CapturedAudio& block : transcriber().appended) {
      EXPECT_EQ(block.sampleRate, c.rate);
      EXPECT_EQ(block.channelCount, c.channels);
    }
    // Still one in the second round, so each import finishes and releases a recogniser of its own.
    EXPECT_EQ(transcriber().finishes, 1);
    EXPECT_EQ(transcriber().releases, 1);
    advance(1);
  }
}

TEST_F(LiveFileSessionTest, AnImportBecomesAStoppedSessionThatOpensForReview) {
  // The delay holds the session in its preparing phase long enough to look at it, and is also the
  // load time expected below.
  transcriberStartDelay = 250ms;
  const QString path = tone(QStringLiteral("lecture.wav"), 61.5, 8000);
  controller->importRecording(QUrl::fromLocalFile(path));
  EXPECT_TRUE(controller->isFileSession());
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::preparing);
  EXPECT_EQ(store.sourceLabel(), QStringLiteral("lecture.wav"));
  EXPECT_EQ(posted().last(), QStringLiteral("Live Mode: importing lecture.wav"));
  settle();
  EXPECT_EQ(store.statusLine(), QStringLiteral("Downloading Parakeet… 5%"));
  advance(0.25);
  settle();
  EXPECT_EQ(store.modelLoadMs(), 250);
  EXPECT_EQ(traces, (QStringList{QStringLiteral("live mode file model load: begin"),
                                 QStringLiteral("live mode file model load: ready (250ms)")}));
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);
  // Queued before drive() starts feeding blocks. The leading ▁ marks the start of a word in the
  // recogniser's pieces and becomes a space between words in the saved text.
  transcriber().replies.push_back(heard(QStringLiteral("cells divide"),
                                        {{QStringLiteral("▁cells"), 0.1, 0.4}, {QStringLiteral("▁divide"), 0.4, 0.9}}));
  drive();

  EXPECT_FALSE(controller->isFileSession());
  // The clock text drops the half second: 61.5 s reads 1:01, while the manifest keeps 61500 ms.
  EXPECT_EQ(store.statusLine(), QStringLiteral("Done · 1:01"));
  EXPECT_EQ(posted().last(), QStringLiteral("Loaded Live Mode session · Live Session"));
  // Opening the review posts a message of its own after this one, so it is looked for anywhere in
  // the list and not at its end.
  EXPECT_TRUE(posted().contains(QStringLiteral("Live Mode: recording processed")));
  ASSERT_TRUE(store.replaySession());
  const LoadedLiveSession& saved = *store.replaySession();
  EXPECT_EQ(saved.folder, controller->sessionStore()->folder());
  EXPECT_EQ(saved.manifest.durationMs, 61500);
  EXPECT_EQ(saved.manifest.status, LiveSessionManifest::Status::stopped);
  EXPECT_EQ(saved.manifest.documentTitle, QStringLiteral("Live Session"));
  EXPECT_EQ(saved.manifest.documentSource, QString());
  EXPECT_EQ(saved.manifest.importedAudioPath, path);
  // The manifest points to the imported file by its path and names no audio file of the session's
  // own.
  EXPECT_FALSE(saved.manifest.audioFile);
  ASSERT_EQ(saved.segments.size(), 1);
  EXPECT_EQ(saved.segments[0].text(), QStringLiteral("cells divide"));
  // The review plays the recording it was made from.
  ASSERT_NE(controller->replayPlayer(), nullptr);
  EXPECT_DOUBLE_EQ(controller->replayPlayer()->duration(), 61.5);
}

TEST_F(LiveFileSessionTest, AnEmptyRecordingIsDoneAtZero) {
  controller->importRecording(QUrl::fromLocalFile(tone(QStringLiteral("empty.wav"), 0, 16000)));
  drive();
  // Without a single block the recogniser must still be finished and released, and the session
  // ends as stopped rather than failed.
  EXPECT_TRUE(transcriber().appended.empty());
  EXPECT_EQ(transcriber().finishes, 1);
  EXPECT_EQ(transcriber().releases, 1);
  EXPECT_EQ(store.statusLine(), QStringLiteral("Done · 0:00"));
  const auto saved = load(controller->sessionStore()->folder());
  EXPECT_EQ(saved->manifest.status, LiveSessionManifest::Status::stopped);
  EXPECT_EQ(saved->manifest.durationMs, 0);
}

TEST_F(LiveFileSessionTest, AnImportThatCannotReadItsFileFailsAndKeepsAnInterruptedFolder) {
  const struct {
    const char* name;
    QString reason;
  } cases[] = {
      {"notes.wav", QStringLiteral("Couldn't read notes.wav")},
      // Its header promises two seconds; the data stops after one.
      {"cut.flac", QStringLiteral("Couldn't read cut.flac at 0:0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromUtf8(c.name);
    QString path;
    if (name.endsWith(QLatin1String(".flac"))) {
      path = tone(name, 2, 8000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
      QFile file(path);
      // Only the data is cut. The header at the front of the file survives, so opening succeeds
      // and the failure comes while reading.
      ASSERT_TRUE(file.resize(file.size() / 2));
    } else {
      path = textFile(name);
    }
    controller->importRecording(QUrl::fromLocalFile(path));
    drive();
    // Only the start is compared, since the reason may go on after it. For the cut file this
    // leaves the last digit of the position open.
    EXPECT_TRUE(store.statusLine().startsWith(QStringLiteral("Import failed: ") + c.reason))
        << store.statusLine().toStdString();
    EXPECT_TRUE(posted().last().startsWith(QStringLiteral("Live Mode import failed: ") + c.reason));
    EXPECT_EQ(store.phase(), LiveModeStore::Phase::idle);
    EXPECT_FALSE(controller->isFileSession());
    EXPECT_EQ(controller->sessionStore(), nullptr);
    EXPECT_EQ(transcriber().releases, 1);
    // The controller has let go of its session store by now, so the folder has to be found on
    // disk.
    const QList<QUrl> folders = LiveSessionStore::sessionFolders();
    ASSERT_FALSE(folders.isEmpty());
    const auto saved = load(folders.first());
    EXPECT_EQ(saved->manifest.status, LiveSessionManifest::Status::interrupted);
    // The duration covers what was read before the failure, not the length the header promised.
    EXPECT_EQ(saved->manifest.durationMs, controller->lastAudioMs());
    EXPECT_TRUE(saved->segments.isEmpty());
    advance(1);
  }
}

TEST_F(LiveFileSessionTest, AnImportWaitsForNoOneAndAStopEndsItWithWhatWasRead) {
  startListening();
  controller->importRecording(QUrl::fromLocalFile(tone(QStringLiteral("busy.wav"), 1, 8000)));
  EXPECT_EQ(posted().last(), QStringLiteral("Live Mode already running"));
  EXPECT_FALSE(controller->isFileSession());
  stopAndWait();
  advance(1);

  controller->importRecording(QUrl::fromLocalFile(tone(QStringLiteral("long.wav"), 10, 8000)));
  // Few enough turns that the ten seconds are not read to the end, so the stop falls in the middle
  // of the file.
  drive(5);
  ASSERT_TRUE(controller->isFileSession());
  controller->stop();
  drive();
  EXPECT_EQ(transcriber().finishes, 1);
  EXPECT_EQ(transcriber().releases, 1);
  const qint64 read = controller->lastAudioMs();
  EXPECT_GT(read, 0);
  EXPECT_LT(read, 10000);
  // Each full block of 2048 frames at 8000 Hz lasts 256 ms, so four blocks would make 1024 ms. The
  // sum is exact because the stop comes before the shorter last block.
  EXPECT_EQ(qint64(blockLengths().size()) * 2048 * 1000 / 8000, read);
  const auto saved = load(controller->sessionStore()->folder());
  EXPECT_EQ(saved->manifest.status, LiveSessionManifest::Status::stopped);
  EXPECT_EQ(saved->manifest.durationMs, read);
  EXPECT_EQ(store.statusLine(), QStringLiteral("Done · ") + liveClockText(read));
  // A stopped import is opened for review like a complete one.
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::replay);
}

TEST_F(LiveFileSessionTest, ALongImportRewritesItsManifestAtMostEveryTwoSeconds) {
  controller->importRecording(QUrl::fromLocalFile(tone(QStringLiteral("long.wav"), 61.5, 8000)));
  const auto manifestDuration = [this] { return load(controller->sessionStore()->folder())->manifest.durationMs; };
  drive(3);
  // The first block's heartbeat always writes; blocks of 256 ms come every 10 ms of clock.
  EXPECT_EQ(manifestDuration(), 256);
  // At 10 ms a turn, 153 turns make about 1.5 s, which is still inside the two seconds, so the
  // manifest keeps its first value.
  drive(150);
  EXPECT_EQ(manifestDuration(), 256);
  // Now about 2.1 s have passed and a second write is due. The file has 241 blocks and at most 213
  // have been read, so this is not yet the write at the end.
  drive(60);
  const qint64 second = manifestDuration();
  EXPECT_GT(second, 256);
  // Blocks read after that write are not in the manifest yet.
  EXPECT_LT(second, controller->lastAudioMs());
  // The end of the import writes the full length without waiting for the interval.
  drive();
  EXPECT_EQ(manifestDuration(), 61500);
}

// ---- Re-transcribing ----------------------------------------------------------------------------

TEST_F(LiveFileSessionTest, ARetranscriptionIsRefusedWhenBusyUnreadableOrWithoutAudio) {
  const QUrl silent = savedSession(QStringLiteral("Silent"), SavedAudio::none);
  const QUrl imported = savedSession(QStringLiteral("Imported"), SavedAudio::imported);
  // The session still names this recording, but the file is gone, so it must be refused just like
  // the session that never had audio.
  ASSERT_TRUE(QFile::remove(TestEnvironment::home() + QStringLiteral("/Imported.wav")));
  const QString before = transcriptBytes(silent);
  // An existing folder without a manifest gets a different message from a session without sound.
  QTemporaryDir notASession;

  for (const QUrl& folder : {silent, imported}) {
    controller->retranscribeSession(folder);
    EXPECT_EQ(store.statusLine(), QStringLiteral("This session kept no audio, so it can't be re-transcribed."));
    EXPECT_EQ(posted().last(), QStringLiteral("No audio saved for this session"));
    EXPECT_FALSE(controller->isFileSession());
    advance(1);
  }
  // The refusal has to come before anything is reset, or the only transcript would be lost.
  EXPECT_EQ(transcriptBytes(silent), before);

  controller->retranscribeSession(QUrl::fromLocalFile(notASession.path()));
  EXPECT_EQ(posted().last(), QStringLiteral("Couldn't load that session"));

  startListening();
  controller->retranscribeSession(savedSession(QStringLiteral("Kept")));
  EXPECT_EQ(posted().last(), QStringLiteral("Stop the running Live session first"));
  EXPECT_FALSE(controller->isFileSession());
  stopAndWait();
}

TEST_F(LiveFileSessionTest, ARetranscriptionReplacesTheTranscriptAndKeepsTheSessionsStatus) {
  for (const auto status : {LiveSessionManifest::Status::interrupted, LiveSessionManifest::Status::stopped}) {
    SCOPED_TRACE(int(status));
    const QUrl folder = savedSession(QStringLiteral("Seminar"), SavedAudio::kept, 125);
    if (status == LiveSessionManifest::Status::interrupted) {
      // Reopening and finishing the session gives it the interrupted status. The 900 ms written
      // here are wrong for its 125 s of audio, so the duration checked below must come from the
      // new run.
      auto reopened = LiveSessionStore::reopenForRetranscription(folder);
      ASSERT_TRUE(reopened);
      (*reopened)->finish(900, status);
    }
    // Taken after the reopening, so it is the text that the new run finds and has to set aside.
    const QString before = transcriptBytes(folder);
    // With a review already open, the empty replay session checked below shows that starting the
    // run closes it.
    replayAndWait(folder);

    controller->retranscribeSession(folder);
    EXPECT_EQ(store.statusLine(), QStringLiteral("Re-transcribing Seminar…"));
    EXPECT_EQ(posted().last(), QStringLiteral("Live Mode: re-transcribing session"));
    EXPECT_FALSE(store.replaySession());
    settle();
    transcriber().replies.push_back(
        heard(QStringLiteral("new words"), {{QStringLiteral("▁new"), 0.1, 0.3}, {QStringLiteral("▁words"), 0.3, 0.6}}));
    drive();

    EXPECT_EQ(store.statusLine(), QStringLiteral("Re-transcribed · 2:05"));
    EXPECT_TRUE(posted().contains(QStringLiteral("Live Mode: session re-transcribed")));
    const auto saved = load(folder);
    // Reading to the end does not turn an interrupted session into a stopped one.
    EXPECT_EQ(saved->manifest.status, status);
    EXPECT_EQ(saved->manifest.durationMs, 125000);
    ASSERT_EQ(saved->segments.size(), 1);
    EXPECT_EQ(saved->segments[0].text(), QStringLiteral("new words"));
    // The replaced transcript is kept beside the new one, byte for byte.
    QFile previous(QDir(folder.toLocalFile()).filePath(QStringLiteral("transcript-previous.jsonl")));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(previous.readAll()), before);
    ASSERT_TRUE(store.replaySession());
    EXPECT_EQ(store.replaySession()->folder, folder);
    advance(1);
  }
}

TEST_F(LiveFileSessionTest, AFailedRetranscriptionLeavesTheSavedTranscriptInPlace) {
  const QUrl folder = savedSession(QStringLiteral("Fragile"), SavedAudio::kept, 3);
  const QString before = transcriptBytes(folder);
  controller->retranscribeSession(folder);
  settle();
  // One good reply comes before the broken one, so new words already exist when the run fails.
  // They must not reach the saved transcript.
  transcriber().replies.push_back(heard(QStringLiteral("half"), {{QStringLiteral("▁half"), 0.1, 0.3}}));
  transcriber().replies.push_back(broken(QStringLiteral("model service went away")));
  drive();

  EXPECT_EQ(store.statusLine(), QStringLiteral("Re-transcription failed: model service went away"));
  EXPECT_EQ(posted().last(), QStringLiteral("Live Mode re-transcription failed: model service went away"));
  EXPECT_EQ(transcriptBytes(folder), before);
  // The manifest does record the failed run, although the transcript beside it is the old one.
  EXPECT_EQ(load(folder)->manifest.status, LiveSessionManifest::Status::interrupted);
  EXPECT_FALSE(controller->isFileSession());
}
