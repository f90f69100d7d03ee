/*
 * Runs the model and voice listings of four providers against a local fake HTTP server, checking
 * the options parsed, the requests sent and the sentence a user sees after a failure. The fixture
 * points each service's endpoint variable at that server. A test queues replies, runs a listing to
 * its end, then looks at the options or the error and at the recorded requests. Replies are used
 * in queue order, so a listing that pages needs one for each page it asks for. The plain tests at
 * the start, middle and end need no server: they cover failure wording, dates and option equality.
 */
#include "ai/providers/ClaudeModelService.h"
#include "ai/providers/ElevenLabsOptionService.h"
#include "ai/providers/GeminiModelService.h"
#include "ai/providers/OpenAIModelService.h"
#include "platform/DateFormatting.h"
#include "platform/net/ServiceEndpoint.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

// These sentences are compared in full, so a change of wording in the providers' code has to be
// made here too.
const QString rejectedKeyText = "The API key was rejected. Check the key and provider, then try again.";
const QString unreachable = "Couldn't reach the provider. Check your connection and try again.";
const QString unreadable = "The provider returned an unreadable response. Try again.";

using Listing = std::function<QCoro::Task<ProviderListing>(HttpClient&, QString)>;

// Keeps the listing's order, so comparing the result checks sorting as well as content.
QStringList ids(const QList<ProviderModelOption>& options) {
  QStringList result;
  for (const ProviderModelOption& option : options) result.append(option.id);
  return result;
}

QStringList displayNames(const QList<ProviderModelOption>& options) {
  QStringList result;
  for (const ProviderModelOption& option : options) result.append(option.displayName);
  return result;
}

// Gives each test its own server, environment overrides and client, so queued replies and request
// counts start afresh.
class ProviderModelServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All four services are redirected, so whichever listing a test runs reaches the local server
    // unless the test sets the variable again.
    for (Service service : {Service::anthropic, Service::openAI, Service::gemini, Service::elevenLabs}) {
      env.set(ServiceEndpoint::environmentName(service), server.baseUrl().toString());
    }
  }
  // Some tests change the process-wide default locale, which date texts and name sorting depend
  // on; without this the change would leak into later tests.
  void TearDown() override { QLocale::setDefault(savedLocale); }

  // Blocks in an event loop until the coroutine has finished, so tests can read the result on the
  // next line.
  ProviderListing run(const Listing& listing, const QString& key = "secret-key") {
    return QCoro::waitFor(listing(http, key));
  }

  FakeHttpServer server;
  ScopedEnvironment env;
  ManualClock clock;
  // The client keeps a pointer to the clock, so the clock must stay declared before it: members
  // are destroyed in reverse order.
  HttpClient http{&clock};
  // A default-constructed QLocale takes the default in force at that moment, which is before the
  // test body can change it.
  QLocale savedLocale;
};

// One signature for all listings lets the tables and run() treat them alike. ElevenLabs has two,
// for voices and for speech models, behind a single service endpoint.
const Listing claude = [](HttpClient& http, QString key) { return ClaudeModelService::fetchModels(http, key); };
const Listing gemini = [](HttpClient& http, QString key) { return GeminiModelService::fetchModels(http, key); };
const Listing openAI = [](HttpClient& http, QString key) { return OpenAIModelService::fetchModels(http, key); };
const Listing voices = [](HttpClient& http, QString key) { return ElevenLabsOptionService::fetchVoices(http, key); };
const Listing speechModels = [](HttpClient& http, QString key) {
  return ElevenLabsOptionService::fetchModels(http, key);
};

TEST(CredentialFailureMessage, ValidationErrorsAndDescriptions) {
  const struct {
    ProviderValidationError error;
    QString text;
  } validation[] = {
      {ProviderValidationError::missingKey("Gemini"), "Enter a Gemini API key first."},
      {ProviderValidationError::missingKey("Claude"), "Enter a Claude API key first."},
      {ProviderValidationError::missingKey("OpenAI"), "Enter an OpenAI API key first."},
      {ProviderValidationError::httpStatus(401), rejectedKeyText},
      {ProviderValidationError::httpStatus(403), rejectedKeyText},
      {ProviderValidationError::httpStatus(429), "The provider returned HTTP 429. Try again shortly."},
      {ProviderValidationError::invalidResponse(), unreadable},
  };
  // The free function and the error's own description must agree, so either may be shown to the
  // user.
  for (const auto& c : validation) {
    EXPECT_EQ(credentialFailureMessage(c.error), c.text);
    EXPECT_EQ(c.error.errorDescription(), c.text);
  }

  // With a bare description only its words can decide. A 401, a 403 or "API key" in any letter
  // case means a rejected key, and this is tested before the network words: "401 and a network
  // problem" gives the key sentence. Text that matches nothing is quoted after a fixed prefix.
  const struct {
    const char* description;
    QString text;
  } descriptions[] = {
      {"OpenAI models HTTP 500", "Credential check failed: OpenAI models HTTP 500"},
      {"Claude models HTTP 401", rejectedKeyText},
      {"OpenAI models HTTP 403", rejectedKeyText},
      {"Your aPi KeY is wrong", rejectedKeyText},
      {"Network is down", unreachable},
      {"The request timed out.", unreachable},
      {"You appear to be OFFLINE", unreachable},
      {"401 and a network problem", rejectedKeyText},
      {"Overloaded, Retry Later", "Credential check failed: Overloaded, Retry Later"},
  };
  for (const auto& c : descriptions) {
    EXPECT_EQ(credentialFailureMessage(Error{c.description}), c.text) << c.description;
  }
}

// Every listing, every way a check can go wrong, from the listing's message to the status line.
TEST_F(ProviderModelServicesTest, FailuresGiveTheirCredentialSentence) {
  QUrl closed;
  {
    // The server lives just long enough to be given an address. Once the block ends nothing
    // listens there, so a connection to it fails.
    FakeHttpServer gone;
    closed = gone.baseUrl();
  }
  // Claude's errors use the message in the reply when there is one and otherwise fall back to
  // "Claude models HTTP 403" and the like; ElevenLabs does so with detail.message. Gemini and
  // OpenAI give the status text even when the reply holds a message. An unreadable reply came with
  // status 200, yet its error carries status 0.
  const struct {
    const char* name;
    Listing listing;
    Service service;
    ScriptedReply reply;
    ProviderServiceError::Kind kind;
    int status;
    QString message;  // empty: only the kind and the sentence matter
    QString sentence;
  } cases[] = {
      {"claude 401 with message",
       claude,
       Service::anthropic,
       {401, R"({"error":{"message":"invalid x-api-key"}})"},
       ProviderServiceError::Kind::httpStatus,
       401,
       "invalid x-api-key",
       rejectedKeyText},
      {"claude 403 empty",
       claude,
       Service::anthropic,
       {403, ""},
       ProviderServiceError::Kind::httpStatus,
       403,
       "Claude models HTTP 403",
       rejectedKeyText},
      {"claude 500 message",
       claude,
       Service::anthropic,
       {500, R"({"error":{"message":"Overloaded"}})"},
       ProviderServiceError::Kind::httpStatus,
       500,
       "Overloaded",
       "Credential check failed: Overloaded"},
      {"claude 500 error not an object",
       claude,
       Service::anthropic,
       {500, R"({"error":"boom"})"},
       ProviderServiceError::Kind::httpStatus,
       500,
       "Claude models HTTP 500",
       "Credential check failed: Claude models HTTP 500"},
      {"claude garbage",
       claude,
       Service::anthropic,
       {200, "<html>oops"},
       ProviderServiceError::Kind::unreadable,
       0,
       "",
       unreadable},
      {"claude no data",
       claude,
       Service::anthropic,
       {200, R"({"has_more":false})"},
       ProviderServiceError::Kind::unreadable,
       0,
       "",
       unreadable},
      {"gemini 401",
       gemini,
       Service::gemini,
       {401, R"({"error":{"message":"API key not valid"}})"},
       ProviderServiceError::Kind::httpStatus,
       401,
       "Gemini models HTTP 401",
       rejectedKeyText},
      {"gemini 500",
       gemini,
       Service::gemini,
       {500, "{}"},
       ProviderServiceError::Kind::httpStatus,
       500,
       "Gemini models HTTP 500",
       "Credential check failed: Gemini models HTTP 500"},
      {"gemini garbage",
       gemini,
       Service::gemini,
       {200, R"({"models":[{"displayName":"no name"}]})"},
       ProviderServiceError::Kind::unreadable,
       0,
       "",
       unreadable},
      {"openai 403",
       openAI,
       Service::openAI,
       {403, R"({"error":{"message":"nope"}})"},
       ProviderServiceError::Kind::httpStatus,
       403,
       "OpenAI models HTTP 403",
       rejectedKeyText},
      {"openai 500",
       openAI,
       Service::openAI,
       {500, ""},
       ProviderServiceError::Kind::httpStatus,
       500,
       "OpenAI models HTTP 500",
       "Credential check failed: OpenAI models HTTP 500"},
      {"openai garbage",
       openAI,
       Service::openAI,
       {200, R"({"data":[{"id":7}]})"},
       ProviderServiceError::Kind::unreadable,
       0,
       "",
       unreadable},
      {"voices 401 detail",
       voices,
       Service::elevenLabs,
       {401, R"({"detail":{"status":"invalid_api_key","message":"Invalid API key"}})"},
       ProviderServiceError::Kind::httpStatus,
       401,
       "Invalid API key",
       rejectedKeyText},
      {"voices 422 detail text",
       voices,
       Service::elevenLabs,
       {422, R"({"detail":"bad page size"})"},
       ProviderServiceError::Kind::httpStatus,
       422,
       "ElevenLabs HTTP 422",
       "Credential check failed: ElevenLabs HTTP 422"},
      {"models not an array",
       speechModels,
       Service::elevenLabs,
       {200, R"({"models":[]})"},
       ProviderServiceError::Kind::unreadable,
       0,
       "",
       unreadable},
  };
  for (const auto& c : cases) {
    // One reply is queued for one request; a listing that sent more or fewer would shift the
    // replies of the cases after it.
    server.enqueue(c.reply);
    const ProviderListing listing = run(c.listing);
    ASSERT_FALSE(listing) << c.name;
    EXPECT_EQ(listing.error().kind, c.kind) << c.name;
    EXPECT_EQ(listing.error().status, c.status) << c.name;
    if (!c.message.isEmpty()) {
      EXPECT_EQ(listing.error().message, c.message) << c.name;
    }
    // Holds for the unreadable cases too, whose exact message the table leaves open.
    EXPECT_FALSE(listing.error().message.isEmpty()) << c.name;
    EXPECT_EQ(credentialFailureMessage(listing.error()), c.sentence) << c.name;
  }

  // The first entry spells out its pair type so that the braces after it can be read as the same
  // type.
  for (const auto& [listing, service] : {std::pair{claude, Service::anthropic},
                                         {gemini, Service::gemini},
                                         {openAI, Service::openAI},
                                         {voices, Service::elevenLabs}}) {
    // Replaces the fixture's address for this service, so the failure happens in the connection
    // and no HTTP status exists.
    env.set(ServiceEndpoint::environmentName(service), closed.toString());
    const ProviderListing failed = run(listing, "k-secret-123");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ProviderServiceError::Kind::transport);
    EXPECT_EQ(credentialFailureMessage(failed.error()), unreachable);
    // Error text can be quoted to the user, as in "Credential check failed: Overloaded", so
    // neither the key nor the host may appear in it.
    EXPECT_FALSE(failed.error().message.contains("k-secret-123"));
    EXPECT_FALSE(failed.error().message.contains("127.0.0.1"));
  }
}

TEST_F(ProviderModelServicesTest, UnsendableKeyOrEndpointSendsNothing) {
  // A line break inside a header value would end that header and start another one, so such a key
  // is refused before a request is built, and the error does not repeat it.
  const ProviderListing badKey = run(gemini, "abc\r\nX-Injected: 1");
  ASSERT_FALSE(badKey);
  EXPECT_EQ(badKey.error().kind, ProviderServiceError::Kind::invalidKey);
  EXPECT_EQ(credentialFailureMessage(badKey.error()), rejectedKeyText);
  EXPECT_FALSE(badKey.error().message.contains("X-Injected"));

  // The address is well formed but its scheme is not one the listing accepts. The whole error is
  // compared, including status -1, which differs from the 0 of an unreadable reply.
  env.set("TARNWICK_ANTHROPIC_BASE_URL", "ftp://example.org");
  const ProviderListing badEndpoint = run(claude);
  ASSERT_FALSE(badEndpoint);
  EXPECT_EQ(badEndpoint.error(),
            (ProviderServiceError{ProviderServiceError::Kind::invalidEndpoint, -1, "Invalid Claude models endpoint"}));
  // Counts over the whole test, so it covers the refused key as well as the refused endpoint.
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ProviderModelServicesTest, ClaudeFollowsTheCursorInTheProvidersOrder) {
  // The cursor holds & and = on purpose. Sent as it stands it would add a parameter x to the
  // query; encoded it becomes claude-a%26x%3D1. It also differs from the last model's id, which
  // shows that last_id is what gets followed.
  server.enqueue(ScriptedReply::json(200, R"({"data":[
      {"id":"claude-b","display_name":"Claude B","created_at":"2025-02-19T00:00:00Z"},
      {"id":"claude-a"}],"has_more":true,"last_id":"claude-a&x=1"})"));
  server.enqueue(ScriptedReply::json(200, R"({"data":[{"id":"claude-0","display_name":null}],
      "has_more":false,"last_id":"claude-0"})"));
  const ProviderListing listing = run(claude, "sk-ant");
  ASSERT_TRUE(listing) << listing.error().message.toStdString();
  // Nothing is sorted here: claude-b stays ahead of claude-a. A display name that is missing or
  // null falls back to the id, and a missing creation date becomes empty text.
  EXPECT_EQ(*listing, (QList<ProviderModelOption>{{"claude-b", "Claude B", "2025-02-19T00:00:00Z"},
                                                  {"claude-a", "claude-a", ""},
                                                  {"claude-0", "claude-0", ""}}));

  const QList<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].target, "/v1/models?limit=100");
  EXPECT_EQ(requests[1].target, "/v1/models?limit=100&after_id=claude-a%26x%3D1");
  // The key and version headers must go out with the follow-up page as well as with the first.
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("x-api-key"), "sk-ant");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.header("accept"), "application/json");
  }
}

TEST_F(ProviderModelServicesTest, PagingEndsWithoutCursorOnRepeatOrAtTheCap) {
  // The second argument is pasted into the object as raw JSON members, so each case can leave out
  // or repeat the paging fields.
  const auto page = [](const QString& id, const char* more) {
    return ScriptedReply::json(200, QStringLiteral(R"({"data":[{"id":"%1"}],%2})").arg(id, more).toUtf8());
  };
  // Each page holds one model, so a single number serves as both the expected list size and the
  // expected request count. In the repeating case the second reply returns the cursor just used,
  // "a"; the listing stops after two requests and keeps both models.
  const struct {
    const char* name;
    QList<ScriptedReply> pages;
    int requests;
  } cases[] = {
      {"has_more without last_id", {page("a", R"("has_more":true)")}, 1},
      {"last_id without has_more", {page("a", R"("last_id":"a")")}, 1},
      {"cursor repeats",
       {page("a", R"("has_more":true,"last_id":"a")"), page("b", R"("has_more":true,"last_id":"a")")},
       2},
  };
  for (const auto& c : cases) {
    // The server counts requests over the whole test, so each case compares against the count at
    // its start.
    const int before = server.requestCount();
    for (const ScriptedReply& reply : c.pages) server.enqueue(reply);
    const ProviderListing listing = run(claude);
    ASSERT_TRUE(listing) << c.name;
    EXPECT_EQ(listing->size(), c.requests) << c.name;
    EXPECT_EQ(server.requestCount() - before, c.requests) << c.name;
  }

  // A provider that always has more: voices and models alike stop at the cap with what they have.
  const int before = server.requestCount();
  // Five replies more than the cap are queued, so running out of replies cannot be what ends the
  // listing.
  for (int i = 0; i < ProviderModelServices::maxPages + 5; ++i) {
    // The number goes into both places, giving v0 with t0, then v1 with t1. As no token repeats,
    // the rule about repeated cursors cannot stop the paging before the cap does.
    const QString page = QStringLiteral(R"({"voices":[{"voice_id":"v%1"}],"has_more":true,"next_page_token":"t%1"})");
    server.enqueue(ScriptedReply::json(200, page.arg(i).toUtf8()));
  }
  const ProviderListing endless = run(voices);
  ASSERT_TRUE(endless);
  EXPECT_EQ(endless->size(), ProviderModelServices::maxPages);
  EXPECT_EQ(server.requestCount() - before, ProviderModelServices::maxPages);
}

TEST_F(ProviderModelServicesTest, LaterPageFailureDropsEarlierPages) {
  // Unlike reaching the page cap, which keeps what was gathered, a failed page fails the whole
  // listing: model "a" is not handed back as a partial result.
  server.enqueue(ScriptedReply::json(200, R"({"data":[{"id":"a"}],"has_more":true,"last_id":"a"})"));
  server.enqueue(ScriptedReply::json(529, R"({"error":{"message":"Overloaded"}})"));
  const ProviderListing listing = run(claude);
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().message, "Overloaded");
  EXPECT_EQ(listing.error().status, 529);
}

TEST_F(ProviderModelServicesTest, GeminiKeepsGenerateContentModelsStripsThePrefixAndSortsById) {
  // A model is kept only if its methods include generateContent in exactly that letter case, so
  // the embedding model, the one without methods and the one with "GenerateContent" all go. Only a
  // leading "models/" is removed; "tuned/alpha" keeps its full name.
  server.enqueue(ScriptedReply::json(200, R"({"models":[
      {"name":"models/a-10","displayName":"A ten","supportedGenerationMethods":["generateContent"]},
      {"name":"models/embed","supportedGenerationMethods":["embedContent"]},
      {"name":"models/b-2","supportedGenerationMethods":["countTokens","generateContent"]},
      {"name":"models/bare"},
      {"name":"models/cased","supportedGenerationMethods":["GenerateContent"]},
      {"name":"tuned/alpha","supportedGenerationMethods":["generateContent"]},
      {"name":"models/a-9","supportedGenerationMethods":["generateContent"]}],
      "nextPageToken":"ignored"})"));
  const ProviderListing listing = run(gemini, "g-key");
  ASSERT_TRUE(listing) << listing.error().message.toStdString();
  // Ids sort in descending order, character by character. That puts a-9 before a-10, because 9 is
  // greater than 1 at the first difference. A model without a display name shows its shortened id.
  EXPECT_EQ(*listing,
            (QList<ProviderModelOption>{
                {"tuned/alpha", "tuned/alpha", ""}, {"b-2", "b-2", ""}, {"a-9", "a-9", ""}, {"a-10", "A ten", ""}}));
  const RecordedRequest request = server.requests().last();
  EXPECT_EQ(request.target, "/v1beta/models?pageSize=1000") << "the key never travels in the address";
  EXPECT_EQ(request.header("x-goog-api-key"), "g-key");
  EXPECT_EQ(server.requestCount(), 1) << "a page token is not followed";

  // An object without a model list counts as an empty listing for Gemini, whereas Claude's reply
  // without data is unreadable.
  server.enqueue(ScriptedReply::json(200, "{}"));
  const ProviderListing empty = run(gemini);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());
}

TEST_F(ProviderModelServicesTest, OpenAIFiltersAndOrdersNewestFirstWithTheDate) {
  // The date text follows the default locale, so it is fixed here; TearDown puts the earlier one
  // back.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Noon UTC, the tests' own time zone (support/TestMain.cpp).
  server.enqueue(ScriptedReply::json(200, R"({"object":"list","data":[
      {"id":"gpt-4o","created":1736078400},
      {"id":"text-embedding-3","created":1800000000},
      {"id":"O3-Mini","created":1746446400},
      {"id":"omni-moderation-latest","created":1800000000},
      {"id":"gpt-4o-audio-preview","created":1800000000},
      {"id":"gpt-image-1","created":1800000000},
      {"id":"gpt-4o-search-preview","created":1800000000},
      {"id":"gpt-realtime","created":1800000000},
      {"id":"gpt-4o-mini-tts","created":1800000000},
      {"id":"gpt-4o-transcribe","created":1800000000},
      {"id":"chatgpt-4o-latest","created":1800000000},
      {"id":"gpt-4.1","created":1736078400},
      {"id":"o1"},
      {"id":"whisper-1","created":1}]})"));
  // Most of the unwanted entries have the latest creation time in the reply, so any that got past
  // the filter would head the list. O3-Mini shows that the filter ignores letter case while the id
  // keeps its own.
  const ProviderListing listing = run(openAI, "sk-oa");
  ASSERT_TRUE(listing) << listing.error().message.toStdString();
  // The newest comes first. The two models created at the same second appear in the order of the
  // reply, and o1, which has no creation time, goes last with an empty date.
  EXPECT_EQ(*listing, (QList<ProviderModelOption>{{"O3-Mini", "O3-Mini", "May 5, 2025"},
                                                  {"gpt-4o", "gpt-4o", "Jan 5, 2025"},
                                                  {"gpt-4.1", "gpt-4.1", "Jan 5, 2025"},
                                                  {"o1", "o1", ""}}));
  const RecordedRequest request = server.requests().last();
  EXPECT_EQ(request.target, "/v1/models");
  EXPECT_EQ(request.header("authorization"), "Bearer sk-oa");
}

TEST(DateFormatting, AbbreviatedDateFollowsLocaleAndZone) {
  // Half past eleven at night in UTC is already 08:30 the next morning in Tokyo, nine hours ahead.
  // The same instant therefore reads Jan 5 or Jan 6, and a conversion that ignored the zone would
  // show.
  const QDateTime lateEvening = QDateTime(QDate(2025, 1, 5), QTime(23, 30), QTimeZone::utc());
  const struct {
    QLocale locale;
    QByteArray zone;
    QString text;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "UTC", "Jan 5, 2025"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "Asia/Tokyo", "Jan 6, 2025"},
      {QLocale(QLocale::German, QLocale::Germany), "UTC", "05.01.2025"},
      {QLocale::c(), "UTC", "Jan 5, 2025"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateFormatting::abbreviatedDate(lateEvening, c.locale, QTimeZone(c.zone)), c.text) << c.zone.constData();
  }
}

TEST_F(ProviderModelServicesTest, ElevenLabsVoicesPageAndShowTheirCategory) {
  // Category text is trimmed and each word capitalised, so "  premade \n" becomes "Premade" and
  // "GENERATED" becomes "Generated". A blank category drops the separating dot as well, and a
  // voice without a name uses its id.
  server.enqueue(ScriptedReply::json(200, R"({"voices":[
      {"voice_id":"v1","name":"Ada","category":"  premade \n"},
      {"voice_id":"v2","category":"professional voice clone"}],
      "has_more":true,"next_page_token":"tok/1+2"})"));
  server.enqueue(ScriptedReply::json(200, R"({"voices":[
      {"voice_id":"v3","name":"ben","category":"  "},
      {"voice_id":"v4","name":"Cleo","category":"GENERATED"}],"has_more":false})"));
  const ProviderListing listing = run(voices, "xi-key");
  ASSERT_TRUE(listing) << listing.error().message.toStdString();
  // Sorting happens after the pages are joined: v2 came on the first page yet ends up last. Letter
  // case is ignored, which places "ben" between "Ada" and "Cleo".
  EXPECT_EQ(*listing, (QList<ProviderModelOption>{{"v1", "Ada \u00B7 Premade", ""},
                                                  {"v3", "ben", ""},
                                                  {"v4", "Cleo \u00B7 Generated", ""},
                                                  {"v2", "v2 \u00B7 Professional Voice Clone", ""}}));
  const QList<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].target, "/v2/voices?page_size=100");
  // The slash and plus in the token must be encoded, since a bare plus in a query is often read as
  // a space.
  EXPECT_EQ(requests[1].target, "/v2/voices?page_size=100&next_page_token=tok%2F1%2B2");
  EXPECT_EQ(requests[1].header("xi-api-key"), "xi-key");
  EXPECT_EQ(requests[1].header("accept"), "application/json");
}

TEST_F(ProviderModelServicesTest, ElevenLabsModelsThatSpeakSortedInTheUsersLanguage) {
  // Names are compared by the rules of the default locale, so the expected order needs a fixed
  // one.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  server.enqueue(ScriptedReply::json(200, R"([
      {"model_id":"m1","name":"beta","can_do_text_to_speech":true},
      {"model_id":"m2","name":"Zed"},
      {"model_id":"m3","name":"alpha 2"},
      {"model_id":"m4","name":"listener","can_do_text_to_speech":false},
      {"model_id":"m5","name":"\u00C9mile"},
      {"model_id":"m6","name":"Alpha"},
      {"model_id":"m7"}])"));
  const ProviderListing listing = run(speechModels);
  ASSERT_TRUE(listing) << listing.error().message.toStdString();
  // Only the explicit false removes a model; a missing flag keeps it. The accented name sorts as
  // an e, between beta and m7, and case is ignored. Order by character code would put Zed before
  // beta and the accented name at the end.
  EXPECT_EQ(displayNames(*listing), (QStringList{"Alpha", "alpha 2", "beta", "\u00C9mile", "m7", "Zed"}));
  // The ids must move along with their names when the list is sorted.
  EXPECT_EQ(ids(*listing), (QStringList{"m6", "m3", "m1", "m5", "m7", "m2"}));
  EXPECT_EQ(server.requests().last().target, "/v1/models");
}

TEST(ProviderModelOption, EqualOptionsAreOneSetMember) {
  const ProviderModelOption a{"id", "Name", ""};
  const ProviderModelOption b{"id", "Name", "Jan 5, 2025"};
  EXPECT_NE(a, b);
  // The two equal options collapse into one, while b counts separately because the date is part of
  // equality. Any change to the comparison has to keep the hash in step: options that compare
  // equal must hash alike.
  EXPECT_EQ(QSet<ProviderModelOption>({a, a, b}).size(), 2);
}

}  // namespace
