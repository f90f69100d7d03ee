#include "live/records/LivePerformanceSample.h"
#include "live/records/LiveSessionInsights.h"
#include "live/records/LiveSessionIntent.h"
#include "live/records/LiveSessionManifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

QDateTime utc(int hour, int minute, int second, int ms = 0) {
  return QDateTime(QDate(2026, 3, 1), QTime(hour, minute, second, ms), QTimeZone::utc());
}

// A manifest as a recording session writes it first: no stoppedAt, audioFile or importedAudioPath.
const char* recordingManifest =
    R"({"id":"2026-03-01-091502-123-ABCDEF12","documentTitle":"Graphs","documentSource":"/docs/graphs.pdf",)"
    R"("startedAt":"2026-03-01T09:15:02Z","lastHeartbeatAt":"2026-03-01T09:20:00Z","durationMs":298000,)"
    R"("status":"recording"})";

const char* draftJson =
    R"({"id":"6F1C2A57-0B1E-4C5D-9E3F-2A4B6C8D0E1F","title":"Euler","body":"Seven bridges",)"
    R"("source":{"id":"0E2F6B1A-3C4D-4E5F-8A9B-0C1D2E3F4A5B","atMs":1200,"pageIndex":4,"snippet":"The bridges)"
    R"( of the town","highlightTerm":"bridges","score":0.75}})";

}  // namespace

TEST(LiveSessionRecordsTest, ManifestLeavesAbsentFieldsOutAndReadsNullAsAbsent) {
  const auto manifest = LiveSessionManifest::fromJson(parse(recordingManifest));
  ASSERT_TRUE(manifest) << manifest.error().message.toStdString();
  EXPECT_EQ(manifest->id, "2026-03-01-091502-123-ABCDEF12");
  EXPECT_EQ(manifest->startedAt, utc(9, 15, 2));
  EXPECT_EQ(manifest->durationMs, 298000);
  EXPECT_EQ(manifest->status, LiveSessionManifest::Status::recording);
  EXPECT_FALSE(manifest->stoppedAt);
  EXPECT_FALSE(manifest->audioFile);
  EXPECT_FALSE(manifest->importedAudioPath);
  EXPECT_EQ(manifest->toJson(), parse(recordingManifest));

  QJsonObject withNulls = parse(recordingManifest);
  for (const char* key : {"stoppedAt", "audioFile", "importedAudioPath"}) withNulls.insert(key, QJsonValue::Null);
  EXPECT_EQ(LiveSessionManifest::fromJson(withNulls), manifest);
}

TEST(LiveSessionRecordsTest, ManifestRoundTripsEveryFieldAndIgnoresUnknownKeys) {
  LiveSessionManifest manifest;
  manifest.id = "2026-03-01-091502-123-ABCDEF12";
  manifest.documentTitle = "Graphs \"and\" trees";
  manifest.documentSource = "";
  manifest.startedAt = utc(9, 15, 2);
  manifest.lastHeartbeatAt = utc(9, 21, 0);
  manifest.stoppedAt = utc(9, 21, 0);
  manifest.durationMs = 358000;
  manifest.status = LiveSessionManifest::Status::interrupted;
  manifest.audioFile = "audio.m4a";
  manifest.importedAudioPath = "/home/reader/talk.m4a";
  QJsonObject json = manifest.toJson();
  EXPECT_EQ(json.value("status"), "interrupted");
  EXPECT_EQ(json.value("stoppedAt"), "2026-03-01T09:21:00Z");
  json.insert("addedLater", QJsonObject{{"nested", true}});
  EXPECT_EQ(LiveSessionManifest::fromJson(json), manifest);
}

TEST(LiveSessionRecordsTest, DatesLoseTheirFractionOnTheWayThroughAFile) {
  LiveSessionManifest manifest = *LiveSessionManifest::fromJson(parse(recordingManifest));
  manifest.startedAt = utc(10, 0, 0, 900);
  const auto read = LiveSessionManifest::fromJson(manifest.toJson());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->startedAt, utc(10, 0, 0));
}

TEST(LiveSessionRecordsTest, ManifestThatIsNotWhole) {
  const struct {
    const char* key;
    QJsonValue value;  // undefined removes the key
  } cases[] = {
      {"status", "paused"},
      {"status", "Recording"},
      {"durationMs", QJsonValue::Undefined},
      {"durationMs", "298000"},
      {"durationMs", 1.5},
      {"id", QJsonValue::Undefined},
      {"documentSource", QJsonValue::Null},
      {"startedAt", "2026-03-01T09:15:02.500Z"},
      {"startedAt", 794564102.0},  // seconds since 2001: the study records' form, not this one
      {"lastHeartbeatAt", QJsonValue::Undefined},
      {"stoppedAt", "yesterday"},
      {"audioFile", 7},
  };
  for (const auto& c : cases) {
    QJsonObject json = parse(recordingManifest);
    if (c.value.isUndefined()) {
      json.remove(c.key);
    } else {
      json.insert(c.key, c.value);
    }
    EXPECT_FALSE(LiveSessionManifest::fromJson(json)) << c.key << " " << c.value.toVariant().toString().toStdString();
  }
  EXPECT_FALSE(LiveSessionManifest::fromJson(QJsonArray{}));
}

TEST(LiveSessionRecordsTest, OnlyAPlainAudioFileNameIsKept) {
  const struct {
    const char* audioFile;
    bool kept;
  } cases[] = {
      {"audio.m4a", true}, {"other.m4a", true},    {".hidden.m4a", true},  {"../x", false}, {"..", false},
      {".", false},        {"parts/a.m4a", false}, {"/etc/passwd", false}, {"", false},
  };
  for (const auto& c : cases) {
    QJsonObject json = parse(recordingManifest);
    json.insert("audioFile", c.audioFile);
    const auto manifest = LiveSessionManifest::fromJson(json);
    ASSERT_TRUE(manifest) << c.audioFile;
    EXPECT_EQ(manifest->audioFile.has_value(), c.kept) << c.audioFile;
    if (c.kept) {
      EXPECT_EQ(*manifest->audioFile, c.audioFile);
    }
  }
}

TEST(LiveSessionRecordsTest, IntentIsTrimmedAsWrittenAndNeedsItsGoals) {
  const LiveSessionIntent intent =
      LiveSessionIntent::make(" \n Learn graph search\t\n", {"  BFS ", " ", "\n", "DFS", ""}, utc(9, 30, 0));
  EXPECT_EQ(intent.description, "Learn graph search");
  EXPECT_EQ(intent.goals, (QStringList{"BFS", "DFS"}));
  EXPECT_EQ(LiveSessionIntent::fromJson(intent.toJson()), intent);

  const LiveSessionIntent blank = LiveSessionIntent::make("   ", {"  ", "\n"}, utc(9, 30, 0));
  EXPECT_EQ(blank.description, "");
  EXPECT_TRUE(blank.goals.isEmpty());
  EXPECT_EQ(blank.toJson(), parse(R"({"description":"","goals":[],"updatedAt":"2026-03-01T09:30:00Z"})"));

  EXPECT_FALSE(LiveSessionIntent::fromJson(parse(R"({"description":"x","updatedAt":"2026-03-01T09:30:00Z"})")));
  EXPECT_FALSE(
      LiveSessionIntent::fromJson(parse(R"({"description":"x","goals":["a",3],"updatedAt":"2026-03-01T09:30:00Z"})")));
  EXPECT_TRUE(LiveSessionIntent::fromJson(
      parse(R"({"description":"x","goals":[],"updatedAt":"2026-03-01T09:30:00Z","model":"later"})")));
}

TEST(LiveSessionRecordsTest, InsightsDecodeWithoutDraftsButNotWithABadOne) {
  const auto bare = LiveSessionInsights::fromJson(
      parse(R"({"summary":"Bridges","questions":["Why seven?"],"updatedAt":"2026-03-01T10:00:00Z"})"));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->annotationDrafts);
  EXPECT_FALSE(bare->toJson()->contains("annotationDrafts"));

  const QJsonObject draft = parse(draftJson);
  QJsonObject full{{"summary", "Bridges"},
                   {"questions", QJsonArray{"Why seven?"}},
                   {"annotationDrafts", QJsonArray{draft, draft}},
                   {"updatedAt", "2026-03-01T10:00:00Z"}};
  const auto withDrafts = LiveSessionInsights::fromJson(full);
  ASSERT_TRUE(withDrafts) << withDrafts.error().message.toStdString();
  ASSERT_EQ(withDrafts->annotationDrafts->size(), 2);
  const LiveAnnotationDraft& first = withDrafts->annotationDrafts->first();
  EXPECT_EQ(first.title, "Euler");
  EXPECT_EQ(first.source.pageIndex, 4);
  EXPECT_EQ(first.source.highlightTerm, "bridges");
  EXPECT_EQ(LiveSessionInsights::fromJson(*withDrafts->toJson()), withDrafts);

  QJsonObject noQuestions = full;
  noQuestions.remove("questions");
  EXPECT_FALSE(LiveSessionInsights::fromJson(noQuestions));
  for (const char* key : {"id", "title", "body", "source"}) {
    QJsonObject broken = draft;
    broken.remove(key);
    QJsonObject oneBad = full;
    oneBad.insert("annotationDrafts", QJsonArray{draft, broken});
    EXPECT_FALSE(LiveSessionInsights::fromJson(oneBad)) << key;
  }
}

TEST(LiveSessionRecordsTest, PerformanceSampleNeedsAllElevenKeys) {
  const LivePerformanceSample sample{utc(9, 16, 0), 58000, 12.5, 310.25, 1.75, "nominal", 3, 48000, 41.5, true, false};
  const auto json = sample.toJson();
  ASSERT_TRUE(json);
  EXPECT_EQ(json->size(), 11);
  EXPECT_EQ(LivePerformanceSample::fromJson(*json), sample);
  for (const QString& key : json->keys()) {
    QJsonObject missing = *json;
    missing.remove(key);
    EXPECT_FALSE(LivePerformanceSample::fromJson(missing)) << key.toStdString();
  }
  QJsonObject wrongKind = *json;
  wrongKind.insert("microphoneEnabled", 1);
  EXPECT_FALSE(LivePerformanceSample::fromJson(wrongKind));

  LivePerformanceSample unmeasurable = sample;
  unmeasurable.processCPUPercent = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(unmeasurable.toJson());
}
