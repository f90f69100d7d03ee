/*
 * Runs LiveSessionStore against real folders and compares the bytes it leaves on disk. A test
 * creates a store, drives it with heartbeats, appends, intent writes and a finish, and reads the
 * files back through the helpers below, often while the store is still open. Time comes from a
 * manual clock that the tests move with advance(), so write intervals and timestamps can be
 * checked without waiting. The second fixture starts from a finished session and reopens it: new
 * transcript lines then go to a side file, which replaces the saved transcript only if
 * commitRetranscription() succeeds before finish().
 */
#include "base/InternetDateTime.h"
#include "live/records/LiveSessionStore.h"
#include "live/records/LiveSessionStoreError.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Gives "<missing>" for a file that can't be opened, so a comparison with an empty QByteArray
// passes for an empty log but not for an absent one.
QByteArray storeBytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole content, as WriteOnly truncates. A failed ASSERT here ends only this helper:
// the failure is recorded, but the calling test goes on.
void writeStoreBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The expected bytes of one log record. Compact JSON escapes line breaks inside strings, so the
// '\n' added here is the only real one.
QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

// Hidden entries are included because the store's temporary files start with a dot; without them a
// leftover would go unnoticed. Sorting by name lets the result be compared with a literal list.
QStringList entries(const QUrl& folder) {
  return QDir(folder.toLocalFile()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// An unreadable manifest fails the test and prints the raw bytes, then a default manifest is
// returned so that the caller's own comparisons can still run.
LiveSessionManifest manifestIn(const QUrl& folder) {
  const QByteArray bytes = storeBytesOf(QDir(folder.toLocalFile()).filePath("session.json"));
  auto manifest = LiveSessionManifest::fromJson(QJsonDocument::fromJson(bytes).object());
  EXPECT_TRUE(manifest) << bytes.toStdString();
  return manifest.value_or(LiveSessionManifest{});
}

// Every call makes a fresh id, so two segments with the same text still differ. A segment lasts
// 800 ms: a start of 800 gives 800 to 1600.
LiveTranscriptSegment textSegment(const QString& text, qint64 startMs = 0) {
  return LiveTranscriptSegment(QUuid::createUuid(), startMs, startMs + 800, text);
}

}  // namespace

class LiveSessionStoreTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // Keeps a value inherited from the surrounding environment from choosing the sessions folder;
    // the tests expect the default place or the one they put in the settings.
    environment.unset(LiveSessionStore::sessionsDirectoryVariable);
  }

  // Returns nullptr after recording the failure, so a test has to check the pointer before using
  // it. The error is read only when the expectation fails, since the streamed part of the macro
  // runs only then.
  std::unique_ptr<LiveSessionStore> newStore(const QString& title = "Graphs") {
    auto store = LiveSessionStore::create(title, "/docs/graphs.pdf");
    EXPECT_TRUE(store) << store.error().message.toStdString();
    return store ? std::move(*store) : nullptr;
  }

  QString path(const LiveSessionStore& store, const char* name) {
    return QDir(store.folder().toLocalFile()).filePath(name);
  }

  ScopedEnvironment environment;
};

TEST_F(LiveSessionStoreTest, NewSessionFolderHoldsItsManifestAndThreeEmptyLogs) {
  auto store = newStore();
  ASSERT_TRUE(store);
  const QString root = TestEnvironment::dataHome() + "/Tarnwick/LiveSessions";
  EXPECT_EQ(QDir(store->folder().toLocalFile()).absolutePath(), root + "/" + store->manifest().id);
  const QString name = store->manifest().id;
  // The id is 10 characters of date, 6 of time, 3 of milliseconds and 8 hex digits, joined by
  // three hyphens: 10 + 6 + 3 + 8 + 3 = 30.
  EXPECT_EQ(name.size(), 30);
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}-\\d{6}-\\d{3}-[0-9A-F]{8}$").match(name).hasMatch())
      << name.toStdString();
  // The name uses local time, while the stored timestamps are written in UTC, so the two can
  // differ by the zone's offset.
  EXPECT_TRUE(name.startsWith(clock.wallNow().toLocalTime().toString("yyyy-MM-dd-HHmmss-zzz-")));

  EXPECT_EQ(entries(store->folder()),
            (QStringList{"performance.jsonl", "session.json", "suggestions.jsonl", "transcript.jsonl"}));
  for (const char* log : {"performance.jsonl", "suggestions.jsonl", "transcript.jsonl"}) {
    EXPECT_EQ(storeBytesOf(path(*store, log)), QByteArray()) << log;
  }
  // The address is known before any recording exists: audio.m4a is not among the entries listed
  // above.
  EXPECT_EQ(store->audioURL(), QUrl::fromLocalFile(path(*store, "audio.m4a")));

  const QByteArray manifestBytes = storeBytesOf(path(*store, "session.json"));
  // The manifest is a single JSON object, not a log, so it has no closing line break.
  EXPECT_FALSE(manifestBytes.endsWith('\n'));
  const LiveSessionManifest written = manifestIn(store->folder());
  EXPECT_EQ(written.id, name);
  EXPECT_EQ(written.documentTitle, "Graphs");
  EXPECT_EQ(written.documentSource, "/docs/graphs.pdf");
  EXPECT_EQ(written.startedAt, clock.wallNow());
  EXPECT_EQ(written.lastHeartbeatAt, written.startedAt);
  EXPECT_EQ(written.durationMs, 0);
  EXPECT_EQ(written.status, LiveSessionManifest::Status::recording);
  EXPECT_FALSE(written.stoppedAt || written.audioFile || written.importedAudioPath);
  // The parsed optionals above only show that there is no value. The raw bytes show that the keys
  // themselves are left out, not written as null.
  for (const char* key : {"stoppedAt", "audioFile", "importedAudioPath"}) {
    EXPECT_FALSE(manifestBytes.contains(key)) << key;
  }
}

TEST_F(LiveSessionStoreTest, TwoSessionsInOneMillisecondGetTheirOwnFolders) {
  // The clock stands still between the two creations, so both ids get the same milliseconds, 123.
  advance(0.123);
  auto first = newStore();
  auto second = newStore();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->folder(), second->folder());
  // The first 22 characters are the timestamp with its closing hyphen; the hex digits after them
  // are all that keeps the two folders apart.
  EXPECT_EQ(first->manifest().id.left(22), second->manifest().id.left(22));
  EXPECT_NE(first->manifest().id.mid(22), second->manifest().id.mid(22));
  EXPECT_TRUE(first->manifest().id.contains("-123-"));
}

TEST_F(LiveSessionStoreTest, HeartbeatWritesAtMostEveryTwoSeconds) {
  auto store = newStore();
  ASSERT_TRUE(store);
  advance(0.2);
  store->heartbeat(200);  // the first one always writes
  EXPECT_EQ(manifestIn(store->folder()).durationMs, 200);
  const QDateTime firstBeat = manifestIn(store->folder()).lastHeartbeatAt;

  // Only 1.9 s have passed since the last write, so this heartbeat must leave both the duration
  // and the heartbeat time on disk unchanged.
  advance(1.9);
  store->heartbeat(2100);
  EXPECT_EQ(manifestIn(store->folder()).durationMs, 200);
  EXPECT_EQ(manifestIn(store->folder()).lastHeartbeatAt, firstBeat);

  // Now exactly 2.0 s have passed since the write at 200 ms. The limit is inclusive, so this one
  // writes. The skipped heartbeat must not have restarted the interval, or only 0.1 s would count.
  advance(0.1);
  store->heartbeat(2200);
  const LiveSessionManifest written = manifestIn(store->folder());
  EXPECT_EQ(written.durationMs, 2200);
  // Sending the expected time through the same text form gives it the precision of the stored one,
  // so the equality doesn't hinge on fractions of a second.
  EXPECT_EQ(written.lastHeartbeatAt, InternetDateTime::fromText(InternetDateTime::toText(clock.wallNow())));
  EXPECT_EQ(written.status, LiveSessionManifest::Status::recording);
  EXPECT_EQ(entries(store->folder()).filter(".session-"), QStringList()) << "no temporary manifest remains";
}

TEST_F(LiveSessionStoreTest, EveryAppendedRecordTakesOneLine) {
  auto store = newStore();
  ASSERT_TRUE(store);
  // The line breaks in the text must end up escaped; written raw, they would split one record over
  // several lines and spoil the file for line-by-line reading.
  const LiveTranscriptSegment first = textSegment("first line\nsecond line\r\n", 0);
  const LiveTranscriptSegment second = textSegment("next", 800);
  store->appendTranscript(first);
  store->appendTranscript(second);
  // The store is still open, so an append has to reach the file without waiting for finish().
  EXPECT_EQ(storeBytesOf(path(*store, "transcript.jsonl")), line(first.toJson()) + line(second.toJson()));

  LiveSourceSuggestion suggestion{QUuid::createUuid(), 1600, 3, std::nullopt, "Breadth first", "breadth", 0.5};
  LiveSourceSuggestion unwritable = suggestion;
  // JSON has no infinity, so this record has no valid form. It must leave nothing behind, not even
  // an empty line, and the valid suggestion after it must still be written.
  unwritable.score = std::numeric_limits<double>::infinity();
  store->appendSuggestion(unwritable);
  store->appendSuggestion(suggestion);
  EXPECT_EQ(storeBytesOf(path(*store, "suggestions.jsonl")), line(*suggestion.toJson()));

  const LivePerformanceSample sample{clock.wallNow(), 5000, 4.5, 200, 0.5, "nominal", 1, 1600, 30, true, true};
  store->appendPerformance(sample);
  EXPECT_EQ(storeBytesOf(path(*store, "performance.jsonl")), line(*sample.toJson()));

  const auto loaded = LiveSessionStore::loadSession(store->folder());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->segments, (QList<LiveTranscriptSegment>{first, second}));
  EXPECT_EQ(loaded->suggestions, QList<LiveSourceSuggestion>{suggestion});
}

TEST_F(LiveSessionStoreTest, IntentIsWrittenTrimmedWholeAndOverAgain) {
  auto store = newStore();
  ASSERT_TRUE(store);
  // Description and goals are trimmed, and a goal that is blank after trimming is dropped: three
  // goals go in, two are stored.
  ASSERT_TRUE(store->updateIntent(" \n Learn graph search \t", {"  BFS ", "   ", "DFS"}));
  EXPECT_EQ(storeBytesOf(path(*store, "intent.json")),
            R"({"description":"Learn graph search","goals":["BFS","DFS"],"updatedAt":"2026-01-01T09:00:00Z"})");
  advance(61);
  // The static form works on a folder without a store. Empty input replaces the earlier intent
  // with an empty one; it neither removes the file nor keeps old fields.
  ASSERT_TRUE(LiveSessionStore::writeIntent("", {" ", "\n"}, store->folder()));
  EXPECT_EQ(storeBytesOf(path(*store, "intent.json")),
            R"({"description":"","goals":[],"updatedAt":"2026-01-01T09:01:01Z"})");
  // The four files made at creation plus intent.json: writing twice leaves no second copy and no
  // temporary file.
  EXPECT_EQ(entries(store->folder()).size(), 5) << entries(store->folder()).join(", ").toStdString();

  // A missing folder is reported as a failure.
  EXPECT_FALSE(
      LiveSessionStore::writeIntent("x", {}, QUrl::fromLocalFile(TestEnvironment::home() + "/no/such/folder")));
}

TEST_F(LiveSessionStoreTest, FinishWritesTheFinalManifestAndClosesTheLogs) {
  auto store = newStore();
  ASSERT_TRUE(store);
  store->heartbeat(100);
  advance(95.5);
  // The change is made in the store's own manifest, so finish() must carry it along when it writes
  // the final state.
  store->manifest().audioFile = "audio.m4a";
  store->writeManifest();
  store->finish(95500, LiveSessionManifest::Status::stopped);
  const LiveSessionManifest written = manifestIn(store->folder());
  const auto now = InternetDateTime::fromText(InternetDateTime::toText(clock.wallNow()));
  EXPECT_EQ(written.status, LiveSessionManifest::Status::stopped);
  EXPECT_EQ(written.stoppedAt, now);
  EXPECT_EQ(written.lastHeartbeatAt, now);
  EXPECT_EQ(written.durationMs, 95500);
  EXPECT_EQ(written.audioFile, "audio.m4a");

  store->appendTranscript(textSegment("too late"));
  // Five seconds is well past the two-second interval, so it is the finished state that stops this
  // heartbeat, not the write limit.
  advance(5);
  store->heartbeat(100500);
  EXPECT_EQ(storeBytesOf(path(*store, "transcript.jsonl")), QByteArray());
  EXPECT_EQ(manifestIn(store->folder()), written);
}

// Out of file descriptors, nothing in the folder can be opened: the store keeps no log handle
// and cannot even write its first manifest. Finishing afterwards still writes it.
TEST_F(LiveSessionStoreTest, FinishWithoutAnyOpenLogStillWritesTheManifest) {
  LiveSessionStore::sessionsDirectory();  // made before the limit, like the settings folder
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup() returns the lowest free descriptor. With that number as the soft limit, every new
  // descriptor would be at or above it, so each open fails: if 5 is free, only 0 to 4 are allowed
  // and all are taken. Descriptors already open keep working.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto created = LiveSessionStore::create("Graphs", "");
  // Restored before any assertion, since a failed one would leave the test and the rest of the
  // process unable to open files.
  setrlimit(RLIMIT_NOFILE, &saved);
  // Making a directory takes no descriptor, so creation still succeeds although none of the files
  // could be opened.
  ASSERT_TRUE(created) << created.error().message.toStdString();
  auto& store = *created;
  EXPECT_EQ(entries(store->folder()), QStringList());

  store->appendTranscript(textSegment("dropped"));
  store->heartbeat(1000);  // tries, fails quietly, and the next write tries again
  advance(3);
  store->finish(3000, LiveSessionManifest::Status::stopped);
  // The logs don't appear later either: the store doesn't retry opening them, and the appended
  // segment is lost.
  EXPECT_EQ(entries(store->folder()), QStringList{"session.json"});
  EXPECT_EQ(manifestIn(store->folder()).durationMs, 3000);
  EXPECT_EQ(manifestIn(store->folder()).status, LiveSessionManifest::Status::stopped);
}

TEST_F(LiveSessionStoreTest, ASessionFolderCannotBeMadeInsideAFile) {
  const QString blocked = TestEnvironment::home() + "/not-a-folder";
  writeStoreBytes(blocked, "x");
  // The root itself is a plain file here, so no folder can be made below it.
  QSettings().setValue(LiveSessionStore::sessionsDirectoryKey, blocked);
  const auto store = LiveSessionStore::create("Graphs", "");
  ASSERT_FALSE(store);
  // Only the start is compared because the path goes on with the new session's id, which ends in
  // digits the test can't predict.
  EXPECT_TRUE(store.error().message.startsWith("Couldn't create the session folder " + blocked + "/"))
      << store.error().message.toStdString();
}

// ---- re-transcription ----

class LiveRetranscriptionTest : public LiveSessionStoreTest {
 protected:
  // A finished session with one transcript line.
  QUrl savedSession(const QString& text) {
    // The store is released on return, so a test that reopens the folder is its only user.
    auto store = newStore();
    store->appendTranscript(textSegment(text));
    store->finish(800, LiveSessionManifest::Status::stopped);
    return store->folder();
  }

  std::unique_ptr<LiveSessionStore> reopen(const QUrl& folder) {
    auto store = LiveSessionStore::reopenForRetranscription(folder);
    EXPECT_TRUE(store) << store.error().message.toStdString();
    return store ? std::move(*store) : nullptr;
  }

  // The piece after the last line break is empty and skipped. A damaged line is kept as an empty
  // string, so it shows up in the comparison instead of vanishing.
  QStringList transcriptTexts(const QString& file) {
    QStringList texts;
    for (const QByteArray& bytes : storeBytesOf(file).split('\n')) {
      if (!bytes.isEmpty()) texts << QJsonDocument::fromJson(bytes).object().value("text").toString();
    }
    return texts;
  }
};

TEST_F(LiveRetranscriptionTest, CommittingTwiceKeepsTheRunBeforeTheLast) {
  const QUrl folder = savedSession("first run");
  const QString dir = folder.toLocalFile();
  // After the first pass "second run" is current and "first run" is previous. The second pass
  // moves "second run" to previous, which replaces "first run", so just one earlier version is
  // kept.
  for (const char* run : {"second run", "third run"}) {
    auto store = reopen(folder);
    store->appendTranscript(textSegment(run));
    EXPECT_EQ(transcriptTexts(dir + "/transcript.jsonl").size(), 1) << "the saved transcript stays until commit";
    // The commit has to come before finish(), which drops a new transcript that was not committed.
    ASSERT_TRUE(store->commitRetranscription());
    store->finish(900, LiveSessionManifest::Status::stopped);
  }
  EXPECT_EQ(transcriptTexts(dir + "/transcript.jsonl"), QStringList{"third run"});
  EXPECT_EQ(transcriptTexts(dir + "/transcript-previous.jsonl"), QStringList{"second run"});
  EXPECT_EQ(entries(folder), (QStringList{"performance.jsonl", "session.json", "suggestions.jsonl",
                                          "transcript-previous.jsonl", "transcript.jsonl"}));
}

TEST_F(LiveRetranscriptionTest, WithoutCommitTheTranscriptStaysAsItWas) {
  const QUrl folder = savedSession("the only run");
  const QString transcript = folder.toLocalFile() + "/transcript.jsonl";
  const QByteArray before = storeBytesOf(transcript);
  const QStringList filesBefore = entries(folder);
  {
    auto failed = reopen(folder);
    failed->appendTranscript(textSegment("half a run"));
    EXPECT_EQ(entries(folder).size(), filesBefore.size() + 1) << "the new transcript is written beside it";
    // Finishing without a commit removes the side file and leaves the saved transcript as it was.
    failed->finish(400, LiveSessionManifest::Status::stopped);
  }
  {
    // The destructor has to clean up as well, because a run can end without reaching finish().
    auto dropped = reopen(folder);  // released without finishing
    dropped->appendTranscript(textSegment("abandoned"));
  }
  EXPECT_EQ(storeBytesOf(transcript), before);
  EXPECT_EQ(entries(folder), filesBefore);
}

// A file-size limit fails writes the way a full disk does. A new transcript that lost a line is
// not committed over a complete one; the lines after the failure still start on lines of their own.
TEST_F(LiveRetranscriptionTest, ANewTranscriptThatLostALineIsNotCommitted) {
  const QUrl folder = savedSession("complete");
  const QString transcript = folder.toLocalFile() + "/transcript.jsonl";
  const QByteArray before = storeBytesOf(transcript);
  auto store = reopen(folder);
  // Gives the side file a complete first line, so the limit below can be set relative to its size.
  store->appendTranscript(textSegment("fits"));
  const QStringList pending = entries(folder).filter(".transcript-");
  ASSERT_EQ(pending.size(), 1);
  const QString pendingPath = folder.toLocalFile() + "/" + pending.first();

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tight = saved;
  // Leaves room for 20 more bytes, so the next line can be written in part at most.
  tight.rlim_cur = static_cast<rlim_t>(QFileInfo(pendingPath).size() + 20);
  // By default SIGXFSZ ends the process. With the signal ignored, the write just returns an error,
  // so this must come before the limit is lowered.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  store->appendTranscript(textSegment("this line is longer than the twenty bytes left"));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  store->appendTranscript(textSegment("after"));

  QStringList readable;
  // Whatever is left of the cut-off line doesn't parse and is passed over. "after" is found only
  // if it wasn't glued to that fragment.
  for (const QByteArray& bytes : storeBytesOf(pendingPath).split('\n')) {
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (object.contains("text")) readable << object.value("text").toString();
  }
  EXPECT_EQ(readable, (QStringList{"fits", "after"}));

  // The loss is remembered: the last append succeeded, yet the commit is refused.
  const auto committed = store->commitRetranscription();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().message,
            "Couldn't write the whole new transcript of " + folder.toLocalFile() + "; the earlier one is kept.");
  store->finish(900, LiveSessionManifest::Status::stopped);
  EXPECT_EQ(storeBytesOf(transcript), before);
  EXPECT_TRUE(entries(folder).filter(".transcript-").isEmpty());
}

TEST_F(LiveRetranscriptionTest, AFolderWithoutLogsStartsEmptyAndOtherLogsGrow) {
  const QUrl folder = savedSession("gone");
  const QString dir = folder.toLocalFile();
  QFile::remove(dir + "/transcript.jsonl");
  QFile::remove(dir + "/performance.jsonl");
  // Not a valid suggestion on purpose: the old content must survive as bytes, not be read and
  // written out again.
  const QByteArray oldSuggestion = "{\"earlier\":true}\n";
  writeStoreBytes(dir + "/suggestions.jsonl", oldSuggestion);

  auto store = reopen(folder);
  const LiveSessionManifest before = manifestIn(folder);
  EXPECT_EQ(store->manifest(), before);
  store->heartbeat(1234);  // the first heartbeat of a reopened store writes at once
  EXPECT_EQ(manifestIn(folder).durationMs, 1234);
  // The heartbeat updates the duration but keeps the stop time of the finished session.
  EXPECT_EQ(manifestIn(folder).stoppedAt, before.stoppedAt);

  const LiveSourceSuggestion suggestion{QUuid::createUuid(), 10, 0, "Intro", "Graphs are", "graphs", 1};
  const LivePerformanceSample sample{clock.wallNow(), 5000, 4.5, 200, 0.5, "nominal", 1, 1600, 30, true, false};
  store->appendTranscript(textSegment("new words"));
  store->appendSuggestion(suggestion);
  store->appendPerformance(sample);
  ASSERT_TRUE(store->commitRetranscription());
  store->finish(2000, LiveSessionManifest::Status::interrupted);

  EXPECT_EQ(transcriptTexts(dir + "/transcript.jsonl"), QStringList{"new words"});
  // There was no earlier transcript to set aside, so the commit makes no previous file.
  EXPECT_FALSE(QFile::exists(dir + "/transcript-previous.jsonl"));
  // Suggestions and performance samples go straight to the end of their logs; only the transcript
  // takes the way through a side file.
  EXPECT_EQ(storeBytesOf(dir + "/suggestions.jsonl"), oldSuggestion + line(*suggestion.toJson()));
  EXPECT_EQ(storeBytesOf(dir + "/performance.jsonl"), line(*sample.toJson()));
  EXPECT_EQ(manifestIn(folder).status, LiveSessionManifest::Status::interrupted);
}

TEST_F(LiveRetranscriptionTest, AudioComesFromThePlainNameTheManifestGives) {
  const struct {
    QJsonValue audioFile;
    const char* expected;
  } cases[] = {{"other.m4a", "other.m4a"},
               {"../x", "audio.m4a"},
               {"/etc/passwd", "audio.m4a"},
               {QJsonValue::Undefined, "audio.m4a"}};
  // A plain file name is taken as it is, even though no such file exists here. A name with a path
  // in it could point outside the folder, so it falls back to audio.m4a, as does a manifest
  // without the key.
  for (const auto& c : cases) {
    const QUrl folder = savedSession("words");
    const QString manifestPath = folder.toLocalFile() + "/session.json";
    QJsonObject json = QJsonDocument::fromJson(storeBytesOf(manifestPath)).object();
    if (!c.audioFile.isUndefined()) json.insert("audioFile", c.audioFile);
    writeStoreBytes(manifestPath, QJsonDocument(json).toJson(QJsonDocument::Compact));
    auto store = reopen(folder);
    EXPECT_EQ(store->audioURL(), QUrl::fromLocalFile(folder.toLocalFile() + "/" + c.expected)) << c.expected;
  }
}

TEST_F(LiveRetranscriptionTest, AFolderWithoutAReadableManifestIsLeftAlone) {
  const QString dir = TestEnvironment::home() + "/not-a-session";
  ASSERT_TRUE(QDir().mkpath(dir));
  writeStoreBytes(dir + "/transcript.jsonl", "{}\n");
  // The empty entry stands for no manifest at all and has to come first, because the later rounds
  // leave a session.json behind. The other two are JSON without the needed fields and text that
  // isn't JSON.
  for (const QByteArray& manifest : {QByteArray(), QByteArray("{\"id\":\"x\"}"), QByteArray("not json")}) {
    if (!manifest.isEmpty()) writeStoreBytes(dir + "/session.json", manifest);
    // Taken after the manifest is written, so a difference can only come from the refused
    // reopening, such as a side file left behind.
    const QStringList before = entries(QUrl::fromLocalFile(dir));
    const auto store = LiveSessionStore::reopenForRetranscription(QUrl::fromLocalFile(dir));
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().message, "That session folder has no readable manifest.");
    EXPECT_EQ(store.error().domain, LiveSessionStoreError::domain);
    EXPECT_EQ(store.error().code, LiveSessionStoreError::noReadableManifest);
    EXPECT_EQ(entries(QUrl::fromLocalFile(dir)), before);
  }
}
