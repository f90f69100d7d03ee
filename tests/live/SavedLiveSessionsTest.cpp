/*
 * Checks how saved sessions are listed, summed up, loaded and swept, using folders written by hand
 * and only the static functions of LiveSessionStore. A test lays out session folders below a root
 * that the settings name, then calls one of these functions and compares what it returns or leaves
 * on disk. Listing decides which folders count as sessions and in what order; the recent list and
 * the launch sweep show the same order. Damaged files are part of most layouts, since one bad file
 * must not spoil the rest.
 */
#include "live/records/LiveSessionStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Makes the parent folders too, so a test can name a nested session in one step. An existing file
// is replaced, which is how tests damage a manifest.
void writeSavedBytes(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A missing file reads as empty here, so this suits only files the test knows to exist.
QByteArray savedBytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Every manifest starts at 09:15:02 whatever its id says, so the order the tests expect can't come
// from startedAt. The heartbeat follows at 09:16:02, and only a stopped session has a stop time,
// 09:16:03.
LiveSessionManifest manifestNamed(const QString& id,
                                  LiveSessionManifest::Status status = LiveSessionManifest::Status::stopped) {
  LiveSessionManifest manifest;
  manifest.id = id;
  manifest.documentTitle = "Graphs";
  manifest.documentSource = "/docs/graphs.pdf";
  manifest.startedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2), QTimeZone::utc());
  manifest.lastHeartbeatAt = manifest.startedAt.addSecs(60);
  manifest.durationMs = 60000;
  manifest.status = status;
  if (status == LiveSessionManifest::Status::stopped) manifest.stoppedAt = manifest.lastHeartbeatAt.addSecs(1);
  return manifest;
}

}  // namespace

class SavedLiveSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.unset(LiveSessionStore::sessionsDirectoryVariable);
    root = TestEnvironment::home() + "/sessions";
    QSettings().setValue(LiveSessionStore::sessionsDirectoryKey, root);
  }

  // A session folder at `relative` under the root, its manifest written as the store writes it.
  QUrl session(const QString& relative, const LiveSessionManifest& manifest) {
    const QString folder = root + "/" + relative;
    writeSavedBytes(folder + "/session.json", compact(manifest.toJson()));
    return QUrl::fromLocalFile(folder);
  }
  // The id is the last part of the path, so a session below "archive" still gets an id equal to
  // its folder name.
  QUrl session(const QString& relative) { return session(relative, manifestNamed(QFileInfo(relative).fileName())); }

  // Cuts off the root and the slash after it but keeps parents such as "archive/", so a test can
  // see at which level a session was found.
  QStringList names(const QList<QUrl>& folders) {
    QStringList result;
    for (const QUrl& folder : folders) result << folder.toLocalFile().mid(root.size() + 1);
    return result;
  }

  ScopedEnvironment environment;
  QString root;
};

TEST_F(SavedLiveSessionsTest, WithoutARootTheListIsEmptyAndTheRootIsMade) {
  EXPECT_TRUE(LiveSessionStore::sessionFolders().isEmpty());
  // SetUp only names the root; listing is what creates it.
  EXPECT_TRUE(QFileInfo(root).isDir());
}

TEST_F(SavedLiveSessionsTest, ListsTheRootAndOneLevelBelowNewestFirst) {
  // These two differ by one millisecond and are written oldest first, so neither creation order
  // nor whole seconds would give the expected result.
  session("2026-03-01-091502-122-BBBBBBBB");
  session("2026-03-01-091502-123-AAAAAAAA");
  session("archive/2026-02-11-080000-000-CCCCCCCC");
  session("archive/deeper/2026-03-09-080000-000-DDDDDDDD");       // three levels down
  session("2026-01-05-120000-000-EEEEEEEE");
  // A session folder is not searched for further sessions. If it were, this one would head the
  // list with its April date.
  session("2026-01-05-120000-000-EEEEEEEE/2026-04-01-000000-000-FFFFFFFF");  // inside a session folder
  session(".hidden/2026-02-20-000000-000-GGGGGGGG");
  writeSavedBytes(root + "/notes.txt", "a plain file");
  ASSERT_TRUE(QDir().mkpath(root + "/empty"));

  // Sorting goes by the session folder's own name, not by the path: the sessions in ".hidden" and
  // "archive" stand between those of March and January. The plain file and the empty folder are
  // passed over.
  EXPECT_EQ(names(LiveSessionStore::sessionFolders()),
            (QStringList{"2026-03-01-091502-123-AAAAAAAA", "2026-03-01-091502-122-BBBBBBBB",
                         ".hidden/2026-02-20-000000-000-GGGGGGGG", "archive/2026-02-11-080000-000-CCCCCCCC",
                         "2026-01-05-120000-000-EEEEEEEE"}));
}

TEST_F(SavedLiveSessionsTest, RecentSessionsTakeTheirPlacesBeforeReading) {
  for (int day = 1; day <= 6; ++day) session(QString("2026-03-%1-090000-000-AAAAAAAA").arg(day, 2, 10, QChar('0')));
  writeSavedBytes(root + "/2026-03-06-090000-000-AAAAAAAA/session.json", "{\"id\":");  // the newest is damaged
  ASSERT_TRUE(LiveSessionStore::writeIntent(" Bridges ", {"Euler"},
                                            QUrl::fromLocalFile(root + "/2026-03-05-090000-000-AAAAAAAA")));
  // The goals key is missing, so the intent can't be read; the session must still be listed, only
  // without it.
  writeSavedBytes(root + "/2026-03-04-090000-000-AAAAAAAA/intent.json",
                  "{\"description\":\"no goals\",\"updatedAt\":\"2026-03-04T09:00:00Z\"}");

  EXPECT_TRUE(LiveSessionStore::recentSessions(0).isEmpty());
  // The five newest folders, days 6 to 2, are picked first and read afterwards. Day 6 is damaged
  // and drops out, and day 1 does not move up, which leaves four.
  const QList<LiveSessionSummary> recent = LiveSessionStore::recentSessions(5);
  ASSERT_EQ(recent.size(), 4);
  QStringList ids;
  for (const LiveSessionSummary& summary : recent) ids << summary.id();
  EXPECT_EQ(ids, (QStringList{"2026-03-05-090000-000-AAAAAAAA", "2026-03-04-090000-000-AAAAAAAA",
                              "2026-03-03-090000-000-AAAAAAAA", "2026-03-02-090000-000-AAAAAAAA"}));
  ASSERT_TRUE(recent[0].intent);
  EXPECT_EQ(recent[0].intent->description, "Bridges");
  EXPECT_FALSE(recent[1].intent) << "an intent without goals is none";
  EXPECT_FALSE(recent[2].intent);
  EXPECT_EQ(recent[0].folder, QUrl::fromLocalFile(root + "/2026-03-05-090000-000-AAAAAAAA"));
  EXPECT_EQ(recent[3].manifest, manifestNamed("2026-03-02-090000-000-AAAAAAAA"));
  // With room for all six folders, only the damaged one is missing.
  EXPECT_EQ(LiveSessionStore::recentSessions(100).size(), 5);
}

TEST_F(SavedLiveSessionsTest, LoadingSkipsWhatDoesNotDecode) {
  LiveSessionManifest manifest = manifestNamed("2026-03-01-091502-123-AAAAAAAA");
  manifest.audioFile = "other.m4a";
  const QUrl folder = session(manifest.id, manifest);
  const QString dir = folder.toLocalFile();
  const LiveTranscriptSegment first(QUuid::createUuid(), 0, 800, "first");
  const LiveTranscriptSegment second(QUuid::createUuid(), 800, 1600, "second");
  // Between the two good lines come JSON without the needed fields, an empty line and bytes that
  // aren't UTF-8. The last line breaks off without a line end, as after a crash during a write.
  writeSavedBytes(dir + "/transcript.jsonl", compact(first.toJson()) + "\n{\"id\":\"broken\"}\n\n\xff\xfe\n" +
                                                 compact(second.toJson()) + "\n{\"id\":\"half wr");

  const auto loaded = LiveSessionStore::loadSession(folder);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->folder, folder);
  EXPECT_EQ(loaded->manifest, manifest);
  EXPECT_EQ(loaded->segments, (QList<LiveTranscriptSegment>{first, second}));
  EXPECT_TRUE(loaded->suggestions.isEmpty()) << "no suggestions.jsonl";
  EXPECT_FALSE(loaded->insights);
  EXPECT_FALSE(loaded->intent);
  // Unlike a store reopened for re-transcription, a loaded session's audioURL ignores the name in
  // the manifest.
  EXPECT_EQ(loaded->audioURL, QUrl::fromLocalFile(dir + "/audio.m4a")) << "whatever the manifest names";

  writeSavedBytes(dir + "/insights.json", "{\"summary\":\"s\",\"updatedAt\":\"2026-03-01T10:00:00Z\"}");
  // An empty list of goals is a valid intent; only a missing one makes it unreadable.
  writeSavedBytes(dir + "/intent.json", "{\"description\":\"d\",\"goals\":[],\"updatedAt\":\"2026-03-01T10:00:00Z\"}");
  const auto again = LiveSessionStore::loadSession(folder);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->insights) << "insights without questions are none";
  ASSERT_TRUE(again->intent);
  EXPECT_EQ(again->intent->description, "d");

  // The manifest is the one file that loading can't do without; the good transcript beside it
  // doesn't help.
  writeSavedBytes(dir + "/session.json", "{}");
  EXPECT_FALSE(LiveSessionStore::loadSession(folder));
  EXPECT_FALSE(LiveSessionStore::loadSession(QUrl::fromLocalFile(root + "/missing")));
}

TEST_F(SavedLiveSessionsTest, PlayableAudioIsTheSessionsOwnElseTheImportedRecording) {
  const QString imported = TestEnvironment::home() + "/talk.m4a";
  const QString outside = TestEnvironment::home() + "/secret.m4a";
  // This file does exist, exactly where "../../secret.m4a" leads from a session folder. The last
  // case therefore shows that the name is refused, not that the file wasn't found.
  writeSavedBytes(outside, "not for replay");
  const struct {
    const char* name;
    std::optional<QString> audioFile;
    bool audioExists;
    bool importedExists;
    std::optional<QString> playable;  // relative to the folder, or an absolute path
  } cases[] = {
      {"kept audio", "audio.m4a", true, true, "audio.m4a"},
      {"imported, no audio", std::nullopt, false, true, imported},
      {"audio deleted", "audio.m4a", false, true, imported},
      {"neither", "audio.m4a", false, false, std::nullopt},
      {"escaping name", "../../secret.m4a", false, false, std::nullopt},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Removes the recording left by the case before, so each case starts without one.
    QFile::remove(imported);
    if (c.importedExists) writeSavedBytes(imported, "recording");
    LiveSessionManifest manifest = manifestNamed(QString("2026-03-01-090000-00%1-AAAAAAAA").arg(index++));
    manifest.audioFile = c.audioFile;
    // The path is set in all cases, even where no file is there, so a result of none shows that
    // existence is checked.
    manifest.importedAudioPath = imported;
    const QUrl folder = session(manifest.id, manifest);
    if (c.audioExists) writeSavedBytes(folder.toLocalFile() + "/" + *c.audioFile, "audio");
    const auto loaded = LiveSessionStore::loadSession(folder);
    ASSERT_TRUE(loaded) << c.name;
    std::optional<QUrl> expected;
    if (c.playable) {
      // A leading slash marks the imported recording; other names lie in the session folder.
      expected =
          QUrl::fromLocalFile(c.playable->startsWith('/') ? *c.playable : folder.toLocalFile() + "/" + *c.playable);
    }
    EXPECT_EQ(loaded->playableAudioURL(), expected) << c.name;
  }
}

TEST_F(SavedLiveSessionsTest, LaunchSweepMarksSessionsLeftRecording) {
  const LiveSessionManifest crashed =
      manifestNamed("2026-03-01-090000-000-AAAAAAAA", LiveSessionManifest::Status::recording);
  const QUrl crashedFolder = session(crashed.id, crashed);
  const QUrl nested = session("archive/2026-02-01-090000-000-CCCCCCCC",
                              manifestNamed("2026-02-01-090000-000-CCCCCCCC", LiveSessionManifest::Status::recording));
  const QUrl stopped = session("2026-03-02-090000-000-BBBBBBBB");
  const QUrl interrupted =
      session("2026-03-03-090000-000-DDDDDDDD",
              manifestNamed("2026-03-03-090000-000-DDDDDDDD", LiveSessionManifest::Status::interrupted));
  // Written by hand, as another version might: the sweep must not touch it.
  const QString stoppedPath = stopped.toLocalFile() + "/session.json";
  QJsonObject stoppedJson = QJsonDocument::fromJson(savedBytesOf(stoppedPath)).object();
  // The unknown key and the indented layout would hardly outlast a rewrite, so comparing bytes
  // shows whether the sweep wrote to a stopped session.
  stoppedJson.insert("addedLater", 1);
  writeSavedBytes(stoppedPath, QJsonDocument(stoppedJson).toJson(QJsonDocument::Indented));
  const QByteArray stoppedBytes = savedBytesOf(stoppedPath);
  const QByteArray interruptedBytes = savedBytesOf(interrupted.toLocalFile() + "/session.json");
  // Cut off before the closing brace: although it says "recording", it can't be read and must not
  // appear in the result.
  writeSavedBytes(root + "/2026-03-04-090000-000-EEEEEEEE/session.json", "{\"status\":\"recording\"");

  EXPECT_EQ(LiveSessionStore::markInterruptedSessions(), (QList<QUrl>{crashedFolder, nested}));
  const auto swept = LiveSessionStore::loadSession(crashedFolder);
  ASSERT_TRUE(swept);
  // Only the status may change. The stop time stays empty, and the duration is still that of the
  // last heartbeat.
  LiveSessionManifest expected = crashed;
  expected.status = LiveSessionManifest::Status::interrupted;
  EXPECT_EQ(swept->manifest, expected);
  EXPECT_FALSE(swept->manifest.stoppedAt);
  EXPECT_EQ(swept->manifest.durationMs, 60000);
  EXPECT_EQ(savedBytesOf(stoppedPath), stoppedBytes);
  EXPECT_EQ(savedBytesOf(interrupted.toLocalFile() + "/session.json"), interruptedBytes);
  EXPECT_EQ(QDir(crashedFolder.toLocalFile()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"session.json"});

  // The first sweep left nothing in the recording state, so a second one finds no work.
  EXPECT_TRUE(LiveSessionStore::markInterruptedSessions().isEmpty());
}
