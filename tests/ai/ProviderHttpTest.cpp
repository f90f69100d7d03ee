#include "ai/ProviderRequests.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServiceEndpoint.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ProviderHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Service service : {Service::anthropic, Service::openAI, Service::gemini}) {
      env.set(ServiceEndpoint::environmentName(service), server.baseUrl().toString());
    }
  }

  Result<HttpResponse> send(const HttpRequest& request, QPointer<HttpCancellation> cancellation = {}) {
    return QCoro::waitFor(client.send(request, cancellation));
  }

  FakeHttpServer server;
  ScopedEnvironment env;
  ManualClock clock;
  HttpClient client{&clock};
};

TEST_F(ProviderHttpTest, EachProviderGetsItsPathAndHeadersAndNoKeyInTheAddress) {
  const QByteArray body = R"({"probe":true})";
  const struct {
    const char* name;
    std::optional<HttpRequest> request;
    const char* path;
    QList<std::pair<QByteArray, QByteArray>> headers;
  } cases[] = {
      {"anthropic",
       ProviderRequests::anthropicMessages("sk-ant-secret", body),
       "/v1/messages",
       {{"x-api-key", "sk-ant-secret"}, {"anthropic-version", "2023-06-01"}}},
      {"openai",
       ProviderRequests::openAIChatCompletions("sk-oa-secret", body),
       "/v1/chat/completions",
       {{"authorization", "Bearer sk-oa-secret"}}},
      {"gemini",
       ProviderRequests::geminiGenerateContent("g-secret", "gemini-3.6-flash", body),
       "/v1beta/models/gemini-3.6-flash:generateContent",
       {{"x-goog-api-key", "g-secret"}}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.request) << c.name;
    server.enqueue(c.path, ScriptedReply::json(200, R"({"ok":1})"));
    const Result<HttpResponse> response = send(*c.request);
    ASSERT_TRUE(response) << c.name << ": " << response.error().message.toStdString();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"ok":1})");
    EXPECT_EQ(response->header("content-type"), "application/json");

    const RecordedRequest recorded = server.requests().last();
    EXPECT_EQ(recorded.method, "POST") << c.name;
    EXPECT_EQ(recorded.target, c.path) << c.name << ": no query, so no key in the address";
    EXPECT_EQ(recorded.body, body) << c.name;
    EXPECT_EQ(recorded.header("content-type"), "application/json") << c.name;
    for (const auto& [name, value] : c.headers)
      EXPECT_EQ(recorded.header(name), value) << c.name << " " << name.constData();
  }
}

TEST_F(ProviderHttpTest, ModelNameIsOneEscapedPathSegment) {
  server.enqueue(ScriptedReply::json(404, R"({"error":{"message":"no such model"}})"));
  const auto request = ProviderRequests::geminiGenerateContent("k", "../files/x?alt=1#frag", "{}");
  ASSERT_TRUE(request);
  const Result<HttpResponse> response = send(*request);
  ASSERT_TRUE(response) << "a status is a response, not a failure";
  EXPECT_EQ(response->status, 404);
  EXPECT_FALSE(response->isSuccess());
  EXPECT_EQ(server.requests().last().target, "/v1beta/models/..%2Ffiles%2Fx%3Falt%3D1%23frag:generateContent");
  EXPECT_FALSE(ProviderRequests::geminiGenerateContent("k", "", "{}")) << "no model, no address";
}

TEST_F(ProviderHttpTest, BaseUrlOverride) {
  env.set("TARNWICK_OPENAI_BASE_URL", server.baseUrl().toString() + "/proxy/");
  server.enqueue(ScriptedReply::json(200, "{}"));
  ASSERT_TRUE(send(*ProviderRequests::openAIChatCompletions("k", "{}")));
  EXPECT_EQ(server.requests().last().target, "/proxy/v1/chat/completions");

  const struct {
    const char* value;
    std::optional<QString> url;
  } cases[] = {
      {"", "https://api.anthropic.com/v1/messages"},
      {"   ", "https://api.anthropic.com/v1/messages"},
      {"http://127.0.0.1:9/base", "http://127.0.0.1:9/base/v1/messages"},
      {"ftp://example.org", std::nullopt},
      {"not a url", std::nullopt},
      {"https://user:pw@example.org", std::nullopt},
      {"https://example.org/?key=1", std::nullopt},
  };
  for (const auto& c : cases) {
    env.set("TARNWICK_ANTHROPIC_BASE_URL", c.value);
    const std::optional<HttpRequest> request = ProviderRequests::anthropicMessages("k", "{}");
    ASSERT_EQ(request.has_value(), c.url.has_value()) << c.value;
    if (request) {
      EXPECT_EQ(request->url.toString(), *c.url) << c.value;
    }
  }
  env.unset("TARNWICK_GEMINI_BASE_URL");
  EXPECT_EQ(ServiceEndpoint::baseUrl(Service::gemini), QUrl("https://generativelanguage.googleapis.com"));
}

TEST_F(ProviderHttpTest, TimeOutAndCancellationRunOnTheClock) {
  ScriptedReply held = ScriptedReply::json(200, "{}");
  held.held = true;
  server.enqueue(held);
  server.enqueue(held);

  HttpRequest request = *ProviderRequests::anthropicMessages("secret-key", "{}");
  request.timeout = 60s;
  QCoro::Task<Result<HttpResponse>> timing = client.send(request);
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  clock.advance(59s);
  EXPECT_FALSE(timing.isReady());
  clock.advance(1s);
  const Result<HttpResponse> timedOut = QCoro::waitFor(timing);
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(timedOut.error().message, "The request timed out.");

  HttpCancellation cancellation;
  QCoro::Task<Result<HttpResponse>> cancelling = client.send(request, &cancellation);
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));
  cancellation.cancel();
  const Result<HttpResponse> cancelled = QCoro::waitFor(cancelling);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "The request was cancelled.");
  EXPECT_EQ(clock.pendingCount(), 0) << "a finished request leaves no timer behind";

  EXPECT_EQ(send(request, &cancellation).error().message, "The request was cancelled.");
  EXPECT_EQ(server.requestCount(), 2) << "an already cancelled request is never sent";
}

TEST_F(ProviderHttpTest, CancellingAllEndsTheRequestsOutAndRefusesLaterOnes) {
  ScriptedReply held = ScriptedReply::json(200, "{}");
  held.held = true;
  server.enqueue(held);

  const HttpRequest request = *ProviderRequests::anthropicMessages("secret-key", "{}");
  QCoro::Task<Result<HttpResponse>> outstanding = client.send(request);
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  client.cancelAll();
  const Result<HttpResponse> ended = QCoro::waitFor(outstanding);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "The request was cancelled.");

  EXPECT_EQ(send(request).error().message, "The request was cancelled.");
  EXPECT_EQ(server.requestCount(), 1) << "a request after the cancel is never sent";
  server.release();
}

// A cancelled request ends on a later turn, and a client torn down at once (with the state that
// owns it) deletes the reply before that turn: the request's timer must go with the client rather
// than fire into the deleted reply.
TEST_F(ProviderHttpTest, AClientThatGoesBeforeItsRequestsEndLeavesNoTimerBehind) {
  ScriptedReply held = ScriptedReply::json(200, "{}");
  held.held = true;
  server.enqueue(held);
  auto going = std::make_unique<HttpClient>(&clock);
  // Not awaited: its end never comes once the manager has deleted the reply.
  QCoro::Task<Result<HttpResponse>> outstanding =
      going->send(HttpRequest::get(server.baseUrl().resolved(QUrl("/slow"))));
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  going->cancelAll();
  going.reset();
  EXPECT_EQ(clock.pendingCount(), 0);
  clock.advance(2min);  // past the request's time-out
  server.release();
}

TEST_F(ProviderHttpTest, RedirectsLeaveTheOriginOnlyWhenTheRequestAllowsIt) {
  FakeHttpServer other;
  const QByteArray elsewhere = other.baseUrl().toString().toUtf8() + "/file";
  const ScriptedReply moved{302, "", "text/plain", {{"Location", elsewhere}}};
  server.enqueue("/moved", moved);
  server.enqueue("/moved", moved);
  other.enqueue("/file", {200, "the file", "text/plain"});

  HttpRequest request = HttpRequest::get(server.baseUrl().resolved(QUrl("/moved")), {{"x-api-key", "secret"}});
  const Result<HttpResponse> kept = send(request);
  EXPECT_FALSE(kept && kept->isSuccess()) << "a keyed request stays with its origin";
  EXPECT_EQ(other.requestCount(), 0);

  request.headers.clear();
  request.redirects = HttpRequest::Redirects::acrossOrigins;
  const Result<HttpResponse> followed = send(request);
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "the file");
  EXPECT_EQ(other.requestCount(), 1);
}

TEST_F(ProviderHttpTest, FailuresNeverShowTheAddressOrTheKey) {
  // A port nobody listens on: bind one and let it go.
  QUrl closed;
  {
    FakeHttpServer gone;
    closed = gone.baseUrl();
  }
  HttpRequest refused = HttpRequest::postJson(closed.resolved(QUrl("/v1beta/models/m:generateContent")), "{}",
                                              {{"x-goog-api-key", "g-secret"}});
  const Result<HttpResponse> failed = send(refused);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().message.isEmpty());
  for (const QString& secret :
       {QString("g-secret"), QString("127.0.0.1"), QString("generateContent"), QString("http")}) {
    EXPECT_FALSE(failed.error().message.contains(secret)) << failed.error().message.toStdString();
  }

  HttpRequest injected = *ProviderRequests::anthropicMessages("key\r\nX-Other: 1", "{}");
  const Result<HttpResponse> refusedHeader = send(injected);
  ASSERT_FALSE(refusedHeader);
  EXPECT_FALSE(refusedHeader.error().message.contains("X-Other"));
  EXPECT_EQ(server.requestCount(), 0) << "a request with a broken header is never sent";

  EXPECT_FALSE(send(HttpRequest::get(QUrl("file:///etc/passwd"))));
}

}  // namespace
