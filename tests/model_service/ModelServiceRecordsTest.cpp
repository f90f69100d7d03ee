/*
 * Pins down the JSON form of requests and responses by encoding records, inspecting the text, and
 * decoding both encoded and handwritten JSON. Decoding tolerates unknown keys but refuses missing
 * required keys, wrong types and unknown names.
 */
#include "model_service/ModelServiceRequest.h"
#include "model_service/ModelServiceResponse.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using Operation = ModelServiceRequest::Operation;

namespace {
// Text that is not a JSON object yields an empty object, so a bad encoding shows up as failed
// comparisons on its keys.
QJsonObject parse(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

TEST(ModelServiceRecordsTest, PingCarriesOnlyVersionAndOperation) {
  const QJsonObject json = parse(ModelServiceRequest(Operation::ping).encode());
  // QJsonObject returns its keys sorted, so this list is exact. Fields that were not set must be
  // left out, since even a null would add a key.
  EXPECT_EQ(json.keys(), (QStringList{"operation", "version"}));
  EXPECT_EQ(json.value("version").toInteger(), 16);
  EXPECT_EQ(json.value("operation").toString(), "ping");
}

TEST(ModelServiceRecordsTest, RequestRoundTripsEveryFieldWithUpperCaseSession) {
  ModelServiceRequest request(Operation::processParakeet);
  request.text = "Hello";
  request.voice = "af_heart";
  request.language = "en";
  request.totalSteps = 8;
  // 1.25 is exact in binary, so the comparison after the round trip does not hinge on rounding.
  request.speed = 1.25f;
  request.outputPath = "/run/user/1000/Tarnwick/a.wav";
  // Given in lower case and expected in upper case on the wire. QUuid ignores case when parsing,
  // so the decoded id still equals this one.
  request.sessionID = QUuid::fromString(QStringLiteral("6f1c2b1e-3c1d-4c55-9b1a-0a2b3c4d5e6f"));
  request.sampleRate = 48000;
  request.channelCount = 2;
  request.active = true;

  const QByteArray bytes = request.encode();
  EXPECT_EQ(parse(bytes).value("sessionID").toString(), "6F1C2B1E-3C1D-4C55-9B1A-0A2B3C4D5E6F");
  EXPECT_EQ(parse(bytes).value("operation").toString(), "processParakeet");
  const auto decoded = ModelServiceRequest::decode(bytes);
  ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
  EXPECT_EQ(*decoded, request);
}

TEST(ModelServiceRecordsTest, RequestDecodingIsStrictAboutWhatItReads) {
  struct Case {
    const char* json;
    bool decodes;
  };
  // Apart from the last, each refused entry is an object with a single defect: a required key left
  // out, an unknown operation, text for a number, a fraction for a whole number, or a malformed
  // id. The last is valid JSON but an array.
  const Case cases[] = {
      {R"({"version":16,"operation":"warmKokoro","futureKey":[1,2]})", true},  // unknown keys ignored
      {R"({"version":16,"operation":"shutdown","text":null})", true},          // null is absent
      {R"({"operation":"ping"})", false},
      {R"({"version":16})", false},
      {R"({"version":16,"operation":"sing"})", false},
      {R"({"version":16,"operation":"ping","speed":"fast"})", false},
      {R"({"version":16,"operation":"ping","channelCount":1.5})", false},
      {R"({"version":16,"operation":"startParakeet","sessionID":"not-a-uuid"})", false},
      {R"([1,2])", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelServiceRequest::decode(c.json).has_value(), c.decodes) << c.json;
  }
}

TEST(ModelServiceRecordsTest, ResponseDecodingRequiresTimingsAndKnownCodes) {
  struct Case {
    const char* json;
    bool decodes;
  };
  // An empty timings list is accepted while a missing one is not. An unknown error code refuses
  // the whole response instead of being dropped, and so does a timing that has only its token and
  // start time.
  const Case cases[] = {
      {R"({"version":16,"success":true,"timings":[]})", true},
      {R"({"version":16,"success":false,"errorCode":"liveSessionSuperseded","timings":[]})", true},
      {R"({"version":16,"success":true})", false},
      {R"({"version":16,"success":false,"errorCode":"liveSessionLost","timings":[]})", false},
      {R"({"version":16,"timings":[]})", false},
      {R"({"success":true,"timings":[]})", false},
      {R"({"version":16,"success":true,"timings":[{"token":"a","startTime":0}]})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelServiceResponse::decode(c.json).has_value(), c.decodes) << c.json;
  }

  // A failed response may still carry a transcript, a path and timings, and all of them must
  // survive the round trip. The error code travels as its name, not as a number.
  ModelServiceResponse full = ModelServiceResponse::failed("gone", ModelServiceErrorCode::liveSessionInactive);
  full.transcript = "hello there";
  full.outputPath = "/x.wav";
  full.timings = {{"hello", 0.1, 0.4}, {"there", 0.4, 0.9}};
  const auto decoded = ModelServiceResponse::decode(full.encode());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, full);
  EXPECT_EQ(parse(full.encode()).value("errorCode").toString(), "liveSessionInactive");
}
