// The on-device model as a local model server on this computer, against a fake one on loopback.
#include "ai/LocalServerModel.h"
#include "support/ClosedLoopbackPort.h"
#include "support/FakeHttpServer.h"
#include "support/LocalModelServerReplies.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace local_server_model {

using State = LocalServerModel::Probe::State;
using LocalModelServerReplies::chatCompletion;
using LocalModelServerReplies::modelList;

QStringList paths(const QList<RecordedRequest>& requests) {
  QStringList result;
  for (const RecordedRequest& request : requests) result << request.path;
  return result;
}

// Each test names the server's address itself; no probe runs by itself unless the test watches
// the server and moves the clock past the settle delay.
class LocalServerModelTest : public ManualClockTest {
 protected:
  void TearDown() override {
    server.release();
    ManualClockTest::TearDown();
  }

  Result<QString> respond(const QString& instructions, const QString& prompt) {
    return QCoro::waitFor(model.respond(instructions, prompt));
  }
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server.baseUrl().port()); }
  // Lets the probe the last settings change scheduled run, and waits for its result.
  void settle() {
    clock.advance(LocalServerModel::settleDelay);
    ASSERT_TRUE(waitUntil(&model, &LocalServerModel::probeChanged, [&] { return !model.isChecking(); }));
  }

  FakeHttpServer server;
  LocalServerModel model;
};

TEST_F(LocalServerModelTest, AReplyAsksTheChatEndpointWithTheInstructionsAsSystemMessageAndNoKey) {
  model.configure(server.baseUrl().toString(), "llama3.2:3b");
  server.enqueue("/v1/chat/completions", chatCompletion("<think>Keep it short.</think>\n  Osmosis moves water.  "));
  const Result<QString> reply = respond("Be brief.", "What is osmosis?");
  ASSERT_TRUE(reply) << reply.error().message.toStdString();
  EXPECT_EQ(*reply, "Osmosis moves water.") << "the reasoning block is not the answer";
  ASSERT_EQ(server.requestCount(), 1) << "a named model is asked without listing the models first";
  const RecordedRequest sent = server.requests().first();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/v1/chat/completions");
  EXPECT_TRUE(sent.header("authorization").isEmpty()) << "no key goes to the local server";
  const QJsonObject expected{{"model", "llama3.2:3b"},
                             {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", "Be brief."}},
                                                     QJsonObject{{"role", "user"}, {"content", "What is osmosis?"}}}},
                             {"stream", false}};
  EXPECT_EQ(sent.json().object(), expected);
  EXPECT_EQ(model.lastProbe().state, State::ready) << "an answer shows the server ready";
  EXPECT_EQ(model.probeText(), "Local server ready \u00B7 llama3.2:3b");

  server.enqueue("/v1/chat/completions", chatCompletion("Yes."));
  ASSERT_TRUE(respond("  ", "Again?"));
  EXPECT_EQ(server.requests().last().json()["messages"].toArray(),
            (QJsonArray{QJsonObject{{"role", "user"}, {"content", "Again?"}}}))
      << "no instructions, no system message";
}

TEST_F(LocalServerModelTest, WithNoModelNamedTheFirstListedChatModelAnswersAndTheListIsKept) {
  model.configure(server.baseUrl().toString() + "/v1/", "");
  server.enqueue("/v1/models", modelList({"nomic-embed-text:latest", "llama3.2:3b", "qwen2.5:7b"}));
  server.enqueue("/v1/chat/completions", chatCompletion("One."));
  server.enqueue("/v1/chat/completions", chatCompletion("Two."));
  EXPECT_EQ(respond("", "First?").value_or("failed"), "One.");
  EXPECT_EQ(respond("", "Second?").value_or("failed"), "Two.");
  EXPECT_EQ(paths(server.requests()), (QStringList{"/v1/models", "/v1/chat/completions", "/v1/chat/completions"}))
      << "listed once, the \"/v1\" typed with the address not doubled";
  for (const RecordedRequest& request : server.requests().mid(1)) {
    EXPECT_EQ(request.json()["model"].toString(), "llama3.2:3b") << "an embedding model cannot chat";
  }
}

TEST_F(LocalServerModelTest, EachFailureIsOneSentence) {
  const struct {
    int status;
    const char* body;
    const char* said;
  } cases[] = {
      {500, R"({"error":{"message":"llama runner process has terminated: signal: killed"}})",
       "llama runner process has terminated: signal: killed"},
      {400, R"({"error":"invalid   options"})", "invalid options"},
      {503, "", "The local model server answered with HTTP status 503"},
      {200, "<html>busy</html>", "The local model server sent a reply that could not be read"},
      {200, R"({"choices":[]})", "The local model server sent a reply that could not be read"},
      {404, R"({"error":{"message":"model \"llama3.2:3b\" not found, try pulling it first"}})",
       "The local server has no model named llama3.2:3b"},
  };
  model.configure(server.baseUrl().toString(), "llama3.2:3b");
  for (const auto& c : cases) {
    server.enqueue("/v1/chat/completions", ScriptedReply::json(c.status, c.body));
    const Result<QString> reply = respond("", "Why?");
    ASSERT_FALSE(reply) << c.body;
    EXPECT_EQ(reply.error().message, c.said) << c.body;
  }
  EXPECT_EQ(model.unavailableReason(), "The local server has no model named llama3.2:3b")
      << "a missing model is known until the settings change";

  ClosedLoopbackPort closed;
  model.configure(closed.url().toString(), "llama3.2:3b");
  const Result<QString> noServer = respond("", "Anyone there?");
  const QString sentence = QStringLiteral("No local model server answers at 127.0.0.1:%1").arg(closed.port());
  ASSERT_FALSE(noServer);
  EXPECT_EQ(noServer.error().message, sentence);
  EXPECT_EQ(model.unavailableReason(), sentence) << "the next call is refused without waiting";
}

TEST_F(LocalServerModelTest, AServerThatNeverAnswersIsCancelledAtOnceOrTimesOutOnTheClock) {
  ScriptedReply held = chatCompletion("Too late.");
  held.held = true;
  server.enqueue("/v1/chat/completions", held);
  server.enqueue("/v1/chat/completions", held);
  model.configure(server.baseUrl().toString(), "llama3.2:3b");

  HttpCancellation stop;
  QCoro::Task<Result<QString>> asking = model.respond("", "Slow?", &stop);
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(asking.isReady());
  stop.cancel();
  const Result<QString> cancelled = QCoro::waitFor(asking);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "The request was cancelled.");
  EXPECT_EQ(model.unavailableReason(), std::nullopt) << "a cancelled call says nothing about the server";

  QCoro::Task<Result<QString>> waiting = model.respond("", "Slower?");
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));
  clock.advance(LocalServerModel::replyTimeout - 1s);
  QCoreApplication::processEvents();
  EXPECT_FALSE(waiting.isReady()) << "a slow model has minutes";
  clock.advance(1s);
  const Result<QString> late = QCoro::waitFor(waiting);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "The local model server at " + host() + " gave no answer within 5 minutes");
}

TEST_F(LocalServerModelTest, OnlyAnAddressOnThisComputerIsSpokenTo) {
  const struct {
    const char* typed;
    const char* base;  // empty: refused
  } cases[] = {
      {"", "http://127.0.0.1:11434"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080"},
      {" http://localhost:11434/v1/ ", "http://localhost:11434"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"http://127.8.9.10", "http://127.8.9.10"},
      {"https://LOCALHOST:8443/llama/", "https://localhost:8443/llama"},
      {"http://192.168.1.20:11434", ""},
      {"https://api.example.com/v1", ""},
      {"http://127.0.0.1.example.com", ""},
      {"http://0.0.0.0:11434", ""},
      {"http://user:secret@127.0.0.1:11434", ""},
      {"ftp://127.0.0.1", ""},
      {"http://", ""},
  };
  for (const auto& c : cases) {
    const Result<QUrl> base = LocalServerModel::serverUrl(c.typed);
    if (*c.base) {
      ASSERT_TRUE(base) << c.typed << ": " << base.error().message.toStdString();
      EXPECT_EQ(base->toString(), c.base) << c.typed;
    } else {
      EXPECT_FALSE(base) << c.typed << " gives " << base.value_or(QUrl()).toString().toStdString();
    }
  }
  EXPECT_EQ(LocalServerModel::hostText(QUrl("http://[::1]:8080")), "[::1]:8080");
  EXPECT_EQ(LocalServerModel::hostText(QUrl("http://localhost")), "localhost:80");

  // Refused before anything is sent: the card, the gate and a call all say the same sentence.
  const QString refusal =
      "The on-device model only talks to a server on this computer (127.0.0.1, ::1 or localhost), not to "
      "192.168.1.20";
  model.configure("http://192.168.1.20:11434", "");
  EXPECT_EQ(model.unavailableReason(), refusal);
  model.probe();
  EXPECT_FALSE(model.isChecking());
  EXPECT_EQ(model.probeText(), refusal);
  const Result<QString> reply = respond("", "Hello?");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message, refusal);
}

TEST_F(LocalServerModelTest, TheProbeIsKeptAndReadWithoutAskingTheServerAgain) {
  const QObject card;
  model.setWatchedBy(&card, true);
  server.enqueue("/v1/models", modelList({"llama3.2:3b"}));
  model.configure(server.baseUrl().toString(), "llama3.2:3b");
  EXPECT_EQ(model.probeText(), "");
  clock.advance(LocalServerModel::settleDelay);
  EXPECT_TRUE(model.isChecking());
  EXPECT_EQ(model.probeText(), "Checking " + host() + "\u2026");
  ASSERT_TRUE(waitUntil(&model, &LocalServerModel::probeChanged, [&] { return !model.isChecking(); }));
  EXPECT_EQ(model.probeText(), "Local server ready \u00B7 llama3.2:3b");
  for (int look = 0; look < 50; ++look) EXPECT_EQ(model.unavailableReason(), std::nullopt);
  EXPECT_EQ(server.requestCount(), 1);
  // "Check" looks again, keeping the result on show while it does.
  server.enqueue("/v1/models", modelList({"llama3.2:3b"}));
  model.probe();
  EXPECT_TRUE(model.isChecking());
  EXPECT_EQ(model.probeText(), "Local server ready \u00B7 llama3.2:3b");
  ASSERT_TRUE(waitUntil(&model, &LocalServerModel::probeChanged, [&] { return !model.isChecking(); }));
  EXPECT_EQ(server.requestCount(), 2);

  // The same settings again change nothing; new ones are probed once they have settled, with
  // Ollama's own list where the server has no OpenAI-compatible one.
  model.configure(" " + server.baseUrl().toString() + " ", "llama3.2:3b ");
  clock.advance(LocalServerModel::settleDelay);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.lastProbe().state, State::ready);
  EXPECT_EQ(server.requestCount(), 2);
  server.enqueue("/v1/models", ScriptedReply::json(404, "404 page not found"));
  server.enqueue("/api/tags", ScriptedReply::json(200, R"({"models":[{"name":"qwen2.5:3b","model":"qwen2.5:3b"}]})"));
  model.configure(server.baseUrl().toString(), "");
  EXPECT_EQ(model.lastProbe().state, State::unknown) << "what was found for other settings is forgotten";
  clock.advance(LocalServerModel::settleDelay - 1ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(server.requestCount(), 2) << "typing is not probed key by key";
  clock.advance(1ms);
  ASSERT_TRUE(waitUntil(&model, &LocalServerModel::probeChanged, [&] { return !model.isChecking(); }));
  EXPECT_EQ(model.probeText(), "Local server ready \u00B7 qwen2.5:3b");
  EXPECT_EQ(paths(server.requests()), (QStringList{"/v1/models", "/v1/models", "/v1/models", "/api/tags"}));

  // A model the server does not list.
  server.enqueue("/v1/models", modelList({"llama3.2:latest", "phi3:mini"}));
  model.configure(server.baseUrl().toString(), "qwen2.5");
  settle();
  EXPECT_EQ(model.probeText(), "The local server has no model named qwen2.5");
  EXPECT_EQ(model.unavailableReason(), "The local server has no model named qwen2.5");

  // No server: believed for a while, then looked at again by the next call.
  ClosedLoopbackPort closed;
  model.configure(closed.url().toString(), "");
  settle();
  const QString noServer = QStringLiteral("No local model server answers at 127.0.0.1:%1").arg(closed.port());
  EXPECT_EQ(model.probeText(), noServer);
  EXPECT_EQ(model.unavailableReason(), noServer);
  clock.advance(LocalServerModel::failureLifetime - 1s);
  EXPECT_EQ(model.unavailableReason(), noServer);
  clock.advance(1s);
  EXPECT_EQ(model.unavailableReason(), std::nullopt) << "a server started since then is used at once";
}

// Nothing on screen shows the server and the on-device model is not the chosen one: starts and
// settings changes send it nothing, and the first request is the one a feature makes.
TEST_F(LocalServerModelTest, AnUnwatchedServerIsAskedOnlyWhenAFeatureAsks) {
  model.restart(server.baseUrl().toString(), "", 1s);
  model.configure(server.baseUrl().toString(), "llama3.2:3b");
  clock.advance(10min);
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.isChecking());
  EXPECT_EQ(server.requestCount(), 0);

  server.enqueue("/v1/chat/completions", chatCompletion("Asked."));
  EXPECT_EQ(respond("", "Anyone?").value_or("failed"), "Asked.");
  EXPECT_EQ(paths(server.requests()), QStringList{"/v1/chat/completions"});

  // A watch that begins with nothing known probes once settled; one that ends, or whose watcher
  // goes, leaves later changes unprobed.
  model.configure(server.baseUrl().toString(), "");
  {
    const QObject card;
    model.setWatchedBy(&card, true);
    model.setWatchedBy(&card, true);
    EXPECT_TRUE(model.isWatched());
    server.enqueue("/v1/models", modelList({"llama3.2:3b"}));
    settle();
    EXPECT_EQ(model.probeText(), "Local server ready \u00B7 llama3.2:3b");
    EXPECT_EQ(server.requestCount(), 2) << "watched twice, probed once";
  }
  EXPECT_FALSE(model.isWatched());
  model.configure(server.baseUrl().toString(), "qwen2.5");
  clock.advance(10min);
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.isChecking());
  EXPECT_EQ(server.requestCount(), 2);
}

TEST(LocalServerModelChoice, TheModelAskedIsTheNamedOneOrTheFirstThatCanChat) {
  const struct {
    QStringList listed;
    const char* wanted;
    const char* chosen;
  } cases[] = {
      {{"llama3.2:latest"}, "llama3.2", "llama3.2"},
      {{"llama3.2:3b"}, "llama3.2:3b", "llama3.2:3b"},
      {{"llama3.2:3b"}, "llama3.2", "The local server has no model named llama3.2"},
      {{"nomic-embed-text:latest", "mistral:7b"}, "", "mistral:7b"},
      {{"mxbai-embed-large"}, "", "mxbai-embed-large"},
      {{},
       "",
       "The local server at 127.0.0.1:8080 has no model yet: pull one first, for example with \u201Collama pull "
       "llama3.2:3b\u201D"},
  };
  for (const auto& c : cases) {
    const Result<QString> chosen = LocalServerModel::chosenModel(c.listed, c.wanted, "127.0.0.1:8080");
    EXPECT_EQ(chosen ? *chosen : chosen.error().message, c.chosen) << c.listed.join(",").toStdString();
  }
  // llama.cpp's server lists its one model in both shapes; entries without a name are skipped.
  EXPECT_EQ(LocalServerModel::listedModels(R"({"models":[{"name":"m.gguf"}],"data":[{"id":"m.gguf"},{"x":1}]})")
                .value_or(QStringList{"failed"}),
            QStringList{"m.gguf"});
  EXPECT_FALSE(LocalServerModel::listedModels(R"({"status":"ok"})"));
}

}  // namespace local_server_model
