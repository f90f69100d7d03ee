#include "retrieval/LiveSourceSuggestion.h"
#include "retrieval/LiveTranscriptSegment.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

const QUuid someId = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));

}  // namespace

TEST(LiveRecordsTest, SegmentJsonRoundTripsWithAnUpperCaseId) {
  const LiveTranscriptSegment segment(someId, 1200, 4899, QStringLiteral("Hello “world”"));
  const QJsonObject json = segment.toJson();
  EXPECT_EQ(json.keys(), (QStringList{"endMs", "id", "startMs", "text"}));
  EXPECT_EQ(json["id"].toString(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  const QByteArray line = QJsonDocument(json).toJson(QJsonDocument::Compact);
  EXPECT_FALSE(line.contains('\n')) << "one object is one line";
  const auto back = LiveTranscriptSegment::fromJson(QJsonDocument::fromJson(line).object());
  ASSERT_TRUE(back) << back.error().message.toStdString();
  EXPECT_EQ(*back, segment);
  EXPECT_NE(*back, LiveTranscriptSegment(someId, 1200, 4899, QStringLiteral("Hello")));
}

TEST(LiveRecordsTest, SegmentNeedsAllFourFieldsOfTheRightKind) {
  const struct {
    const char* json;
    bool readable;
  } cases[] = {
      {R"({"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","startMs":0,"endMs":5,"text":"a"})", true},
      {R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","startMs":0,"endMs":5,"text":"a","extra":1})", true},
      {R"({"startMs":0,"endMs":5,"text":"a"})", false},
      {R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","endMs":5,"text":"a"})", false},
      {R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","startMs":0,"text":"a"})", false},
      {R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","startMs":0,"endMs":5})", false},
      {R"({"id":"not-an-id","startMs":0,"endMs":5,"text":"a"})", false},
      {R"({"id":"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}","startMs":0,"endMs":5,"text":"a"})", false},
      {R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","startMs":1.5,"endMs":5,"text":"a"})", false},
      {R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","startMs":"0","endMs":5,"text":"a"})", false},
      {R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","startMs":0,"endMs":5,"text":null})", false},
  };
  for (const auto& c : cases) {
    const auto segment = LiveTranscriptSegment::fromJson(parse(c.json));
    EXPECT_EQ(bool(segment), c.readable) << c.json;
    if (!segment) {
      EXPECT_FALSE(segment.error().message.isEmpty());
    }
  }
  EXPECT_FALSE(LiveTranscriptSegment::fromJson(QJsonValue(QStringLiteral("text"))));
  const auto missing = LiveTranscriptSegment::fromJson(parse(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301"})"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.contains("startMs")) << "the error names the field";
}

TEST(LiveRecordsTest, SuggestionHeadingIsOptionalBothWays) {
  LiveSourceSuggestion suggestion{someId, 65000, 12, std::nullopt, "a passage", "", 3.25};
  const auto json = suggestion.toJson();
  ASSERT_TRUE(json);
  EXPECT_FALSE(json->contains("heading"));
  EXPECT_EQ(json->keys(), (QStringList{"atMs", "highlightTerm", "id", "pageIndex", "score", "snippet"}));
  const auto back = LiveSourceSuggestion::fromJson(*json);
  ASSERT_TRUE(back) << back.error().message.toStdString();
  EXPECT_EQ(*back, suggestion);

  suggestion.heading = "2.1 Methods";
  const auto withHeading = LiveSourceSuggestion::fromJson(*suggestion.toJson());
  ASSERT_TRUE(withHeading);
  EXPECT_EQ(withHeading->heading, "2.1 Methods");
  EXPECT_EQ(*withHeading, suggestion);
  EXPECT_NE(*withHeading, *back) << "equality compares the heading too";
}

TEST(LiveRecordsTest, SuggestionReadingChecksEveryRequiredField) {
  const QByteArray full =
      R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","atMs":10,"pageIndex":2,"snippet":"s","highlightTerm":"h","score":1.5})";
  ASSERT_TRUE(LiveSourceSuggestion::fromJson(QJsonDocument::fromJson(full).object()));
  for (const char* key : {"id", "atMs", "pageIndex", "snippet", "highlightTerm", "score"}) {
    QJsonObject object = QJsonDocument::fromJson(full).object();
    object.remove(QString::fromLatin1(key));
    const auto read = LiveSourceSuggestion::fromJson(object);
    ASSERT_FALSE(read) << key;
    EXPECT_TRUE(read.error().message.contains(QString::fromLatin1(key))) << read.error().message.toStdString();
  }
  const struct {
    const char* key;
    QJsonValue value;
    bool readable;
  } cases[] = {
      {"heading", QJsonValue(), true},  // null reads as no heading
      {"heading", 3, false},
      {"score", QStringLiteral("high"), false},
      {"pageIndex", 2.5, false},
      {"pageIndex", 1e12, false},
      {"atMs", 1e12, true},
  };
  for (const auto& c : cases) {
    QJsonObject object = QJsonDocument::fromJson(full).object();
    object.insert(QString::fromLatin1(c.key), c.value);
    EXPECT_EQ(bool(LiveSourceSuggestion::fromJson(object)), c.readable) << c.key;
  }
}

TEST(LiveRecordsTest, SuggestionWithAScoreJsonCannotHoldIsNotEncoded) {
  for (double score : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    const LiveSourceSuggestion suggestion{someId, 0, 0, std::nullopt, "s", "h", score};
    EXPECT_FALSE(suggestion.toJson());
  }
}
