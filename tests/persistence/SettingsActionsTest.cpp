// The settings window's listing and credential actions against a loopback provider server.
#include "persistence/SettingsStore.h"
#include "platform/net/HttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {
// Expected for both 401 and 403, whatever message the provider's own reply carries.
const QString rejectedKeyMessage =
    QStringLiteral("The API key was rejected. Check the key and provider, then try again.");

// Builds a listing whose names count up from gemini-10, so a count of 12 ends at gemini-21 and a
// count of 3 at gemini-12. The selections expected in the refresh table rest on this numbering.
QByteArray geminiModels(int count) {
  QStringList models;
  for (int i = 0; i < count; ++i) {
    models << QStringLiteral(R"({"name":"models/gemini-%1","supportedGenerationMethods":["generateContent"]})")
                  .arg(10 + i);
  }
  return QStringLiteral(R"({"models":[%1]})").arg(models.join(',')).toUtf8();
}
}  // namespace

// Points a SettingsStore at the loopback server through the environment, so that its real request
// and parsing code runs without leaving the machine. Each test queues replies on the server, runs
// an action to its end, then reads the store's fields and the server's request log.
class SettingsActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All four providers get the same server, so its request count takes in a request sent to the
    // wrong provider as well.
    for (const char* name : {"TARNWICK_GEMINI_BASE_URL", "TARNWICK_OPENAI_BASE_URL", "TARNWICK_ANTHROPIC_BASE_URL",
                             "TARNWICK_ELEVENLABS_BASE_URL"}) {
      environment.set(name, server.baseUrl().toString());
    }
    // A key exported in the developer's shell would otherwise be used when the field is empty, and
    // the cases that expect a request for a key would send one instead.
    for (const char* name : {"GEMINI_API_KEY", "CLAUDE_API_KEY", "OPENAI_API_KEY", "ELEVENLABS_API_KEY"}) {
      environment.unset(name);
    }
    store.setActionClients(&http, nullptr);
  }

  FakeHttpServer server;
  ScopedEnvironment environment;
  // Declared before the store because members are destroyed in reverse order: the store, which was
  // handed this client's address, goes first.
  HttpClient http;
  SettingsStore store;
};

TEST_F(SettingsActionsTest, ModelRefreshesReportAndKeepOrReplaceTheSelection) {
  using Refresh = QCoro::Task<> (SettingsStore::*)();
  // Member pointers let one loop drive three providers. The seven pointers of a row must all
  // belong to the same provider, or the row would refresh one list and check another.
  struct Case {
    const char* name;
    Refresh refresh;
    void (SettingsStore::*setKey)(const QString&);
    const QList<ProviderModelOption>& (SettingsStore::*models)() const;
    const QString& (SettingsStore::*selected)() const;
    void (SettingsStore::*setSelected)(const QString&);
    const QString& (SettingsStore::*status)() const;
    QString key;
    QString selectedBefore;
    // Without a reply the row expects that no request is sent at all.
    std::optional<ScriptedReply> reply;
    QString expectedStatus;
    qsizetype expectedCount;  // -1: the list before the refresh stays
    QString expectedSelection;
  };
  // A selection the new list contains stays: gemini-11 is among gemini-10 to gemini-12. One that
  // is missing gives way, as gemini-old does to gemini-21, the last of twelve. An empty list
  // empties the options but leaves the selection, since there is nothing to replace it with; a
  // failure or a blank key leaves both.
  const Case cases[] = {
      {"gemini twelve", &SettingsStore::refreshGeminiModels, &SettingsStore::setGeminiKey, &SettingsStore::geminiModels,
       &SettingsStore::geminiModel, &SettingsStore::setGeminiModel, &SettingsStore::geminiModelsStatus, " g-key ",
       "gemini-old", ScriptedReply::json(200, geminiModels(12)), "Fetched 12 Gemini models.", 12, "gemini-21"},
      {"gemini selection listed", &SettingsStore::refreshGeminiModels, &SettingsStore::setGeminiKey,
       &SettingsStore::geminiModels, &SettingsStore::geminiModel, &SettingsStore::setGeminiModel,
       &SettingsStore::geminiModelsStatus, "g-key", "gemini-11", ScriptedReply::json(200, geminiModels(3)),
       "Fetched 3 Gemini models.", 3, "gemini-11"},
      {"gemini empty", &SettingsStore::refreshGeminiModels, &SettingsStore::setGeminiKey, &SettingsStore::geminiModels,
       &SettingsStore::geminiModel, &SettingsStore::setGeminiModel, &SettingsStore::geminiModelsStatus, "g-key",
       "gemini-old", ScriptedReply::json(200, "{}"), "No compatible Gemini models returned.", 0, "gemini-old"},
      {"gemini failure", &SettingsStore::refreshGeminiModels, &SettingsStore::setGeminiKey,
       &SettingsStore::geminiModels, &SettingsStore::geminiModel, &SettingsStore::setGeminiModel,
       &SettingsStore::geminiModelsStatus, "g-key", "gemini-old", ScriptedReply::json(500, "{}"),
       "Gemini models failed: Gemini models HTTP 500", -1, "gemini-old"},
      {"openai one", &SettingsStore::refreshOpenAIModels, &SettingsStore::setOpenAIKey, &SettingsStore::openAIModels,
       &SettingsStore::openAIModel, &SettingsStore::setOpenAIModel, &SettingsStore::openAIModelsStatus, "o-key",
       "gpt-old", ScriptedReply::json(200, R"({"data":[{"id":"gpt-5","created":1736078400}]})"),
       "Fetched 1 OpenAI model.", 1, "gpt-5"},
      {"openai without key", &SettingsStore::refreshOpenAIModels, &SettingsStore::setOpenAIKey,
       &SettingsStore::openAIModels, &SettingsStore::openAIModel, &SettingsStore::setOpenAIModel,
       &SettingsStore::openAIModelsStatus, "  ", "gpt-old", std::nullopt, "Enter an OpenAI API key first.", -1,
       "gpt-old"},
      {"claude empty", &SettingsStore::refreshClaudeModels, &SettingsStore::setClaudeKey, &SettingsStore::claudeModels,
       &SettingsStore::claudeModel, &SettingsStore::setClaudeModel, &SettingsStore::claudeModelsStatus, "c-key",
       "claude-old", ScriptedReply::json(200, R"({"data":[]})"), "No Claude models returned.", 0, "claude-old"},
  };
  for (const auto& c : cases) {
    // A new store for each row keeps the status, list and selection of one row out of the next.
    SettingsStore local;
    local.setActionClients(&http, nullptr);
    // A list that no reply contains, so finding it afterwards proves the refresh left the options
    // alone.
    const QList<ProviderModelOption> before{{"kept", "Kept", ""}};
    local.setGeminiModels(before);
    local.setOpenAIModels(before);
    local.setClaudeModels(before);
    (local.*c.setKey)(c.key);
    (local.*c.setSelected)(c.selectedBefore);
    // The server lives through all rows, so each row counts only the requests added since this
    // point.
    const int requestsBefore = server.requestCount();
    if (c.reply) server.enqueue(*c.reply);

    QCoro::waitFor((local.*c.refresh)());
    EXPECT_EQ((local.*c.status)(), c.expectedStatus) << c.name;
    EXPECT_EQ((local.*c.selected)(), c.expectedSelection) << c.name;
    if (c.expectedCount < 0) {
      EXPECT_EQ((local.*c.models)(), before) << c.name;
    } else {
      EXPECT_EQ((local.*c.models)().size(), c.expectedCount) << c.name;
    }
    EXPECT_EQ(server.requestCount() - requestsBefore, c.reply ? 1 : 0) << c.name;
    // The loading flags must be down after every outcome, including the early return for a blank
    // key.
    EXPECT_FALSE(local.geminiModelsLoading() || local.openAIModelsLoading() || local.claudeModelsLoading()) << c.name;
  }
}

TEST_F(SettingsActionsTest, ASecondPressWhileARefreshRunsSendsNothingAndTheEnvironmentKeyIsUsed) {
  environment.set("GEMINI_API_KEY", "from-shell");
  // A held reply keeps the first refresh waiting until release is called, which gives the second
  // press something to collide with.
  ScriptedReply held = ScriptedReply::json(200, geminiModels(2));
  held.held = true;
  server.enqueue(held);
  // A QCoro task starts running when it is called and goes on to its first suspension, so the flag
  // and the status are already set when the call returns.
  auto first = store.refreshGeminiModels();
  EXPECT_TRUE(store.geminiModelsLoading());
  EXPECT_EQ(store.geminiModelsStatus(), "Fetching Gemini models...");
  // If this call waited for the first refresh it would never end, because the reply is released
  // only on the next line.
  QCoro::waitFor(store.refreshGeminiModels());  // returns at once
  server.release();
  QCoro::waitFor(std::move(first));
  EXPECT_EQ(server.requestCount(), 1);
  // The key field was never filled, so the key sent is the one from the environment.
  EXPECT_EQ(server.requests().first().header("x-goog-api-key"), "from-shell");
  EXPECT_EQ(store.geminiModelsStatus(), "Fetched 2 Gemini models.");
  EXPECT_FALSE(store.geminiModelsLoading());
}

// The voices and the models come from two requests, and the store takes over their results
// together or not at all.
TEST_F(SettingsActionsTest, ElevenLabsNeedsBothListingsToChangeAnything) {
  store.setElevenLabsKey("xi-key");
  store.setElevenLabsVoiceID("gone");
  store.setElevenLabsModelID("m2");
  // Each reply is queued under its path, so the test does not depend on which listing is asked for
  // first.
  server.enqueue("/v2/voices", ScriptedReply::json(200, R"({"voices":[{"voice_id":"v1","name":"Ada"},
                                                                       {"voice_id":"v2","name":"Ben"}]})"));
  server.enqueue("/v1/models", ScriptedReply::json(200, R"([{"model_id":"m2","name":"Two"}])"));
  QCoro::waitFor(store.refreshElevenLabsOptions());
  EXPECT_EQ(store.elevenLabsOptionsStatus(), "Fetched 2 voices and 1 TTS model.");
  // The voice "gone" is not listed and gives way to the first voice; the model m2 is listed and
  // stays.
  EXPECT_EQ(store.elevenLabsVoiceID(), "v1");
  EXPECT_EQ(store.elevenLabsModelID(), "m2");
  EXPECT_EQ(store.elevenLabsVoices().size(), 2);

  // The voices arrive but the models are refused. Taking over half of it would leave one voice,
  // v9, in place of the two kept here.
  server.enqueue("/v2/voices", ScriptedReply::json(200, R"({"voices":[{"voice_id":"v9"}]})"));
  server.enqueue("/v1/models", ScriptedReply::json(401, R"({"detail":{"message":"Invalid API key"}})"));
  QCoro::waitFor(store.refreshElevenLabsOptions());
  EXPECT_EQ(store.elevenLabsOptionsStatus(), "ElevenLabs options failed: Invalid API key");
  EXPECT_EQ(store.elevenLabsVoices().size(), 2);
  EXPECT_EQ(store.elevenLabsVoiceID(), "v1");
  EXPECT_FALSE(store.elevenLabsOptionsLoading());

  store.setElevenLabsKey("");
  QCoro::waitFor(store.refreshElevenLabsOptions());
  EXPECT_EQ(store.elevenLabsOptionsStatus(), "Enter an ElevenLabs API key first.");
}

TEST_F(SettingsActionsTest, TheCredentialCheckReportsOneSentence) {
  struct Case {
    const char* name;
    // Names the provider to check; without it the store's own model provider decides.
    std::optional<QString> provider;
    QString modelProvider;
    QString key;  // for every provider
    std::optional<ScriptedReply> reply;
    QString status;
    bool succeeded;
    const char* tested;  // the provider the result belongs to
  };
  // An argument beats the model provider, and is trimmed and matched in any case, as " CLAUDE "
  // shows. An empty or unknown provider is checked as gemini. A 200 proves the key even when the
  // listing is empty; 401 and 403 mean a rejected key, while 400 and 500 are reported with their
  // number.
  const Case cases[] = {
      {"local, any case", std::nullopt, "Local", "", std::nullopt, "On-device model selected; no API key required.",
       true, "local"},
      {"openai without key", "openai", "gemini", "", std::nullopt, "Enter an OpenAI API key first.", false, "openai"},
      {"gemini without key", std::nullopt, "", "", std::nullopt, "Enter a Gemini API key first.", false, "gemini"},
      {"gemini valid", "gemini", "claude", "g-key", ScriptedReply::json(200, "{}"), "Gemini credentials are valid.",
       true, "gemini"},
      {"gemini 400", std::nullopt, "gemini", "g-key", ScriptedReply::json(400, "{}"),
       "The provider returned HTTP 400. Try again shortly.", false, "gemini"},
      {"gemini 403", std::nullopt, "unknown", "g-key", ScriptedReply::json(403, "{}"), rejectedKeyMessage, false,
       "gemini"},
      {"claude no models", " CLAUDE ", "gemini", "c-key", ScriptedReply::json(200, R"({"data":[]})"),
       "Claude credentials are valid.", true, "claude"},
      {"claude rejected", "claude", "gemini", "c-key", ScriptedReply::json(401, R"({"error":{"message":"bad"}})"),
       rejectedKeyMessage, false, "claude"},
      {"openai server error", "openai", "gemini", "o-key", ScriptedReply::json(500, "{}"),
       "Credential check failed: OpenAI models HTTP 500", false, "openai"},
  };
  for (const auto& c : cases) {
    SettingsStore local;
    local.setActionClients(&http, nullptr);
    local.setModelProvider(c.modelProvider);
    // Every provider gets the same key, so only the provider name picks which one is tested.
    local.setGeminiKey(c.key);
    local.setClaudeKey(c.key);
    local.setOpenAIKey(c.key);
    const int requestsBefore = server.requestCount();
    if (c.reply) server.enqueue(*c.reply);
    auto check = local.validateProviderCredentials(c.provider);
    QCoro::waitFor(std::move(check));
    EXPECT_EQ(local.providerValidationStatus(), c.status) << c.name;
    // Compared as an optional, so a check that left no result is not taken for one that failed.
    EXPECT_EQ(local.providerValidationSucceeded(), std::optional<bool>(c.succeeded)) << c.name;
    EXPECT_FALSE(local.providerValidationInProgress()) << c.name;
    EXPECT_EQ(local.providerValidationProvider(), c.tested) << c.name;
    // Fatal on purpose: the next step takes the last recorded request, which must be the one this
    // row sent.
    ASSERT_EQ(server.requestCount() - requestsBefore, c.reply ? 1 : 0) << c.name;
    // The row's name is more than a label here: a row that starts with "gemini" and has a reply
    // also gets its request checked.
    if (c.reply && QString(c.name).startsWith("gemini")) {
      const RecordedRequest request = server.requests().last();
      // The whole target is compared, so even a query string after the path would fail.
      EXPECT_EQ(request.target, "/v1beta/models") << "the key never travels in the address";
      EXPECT_EQ(request.header("x-goog-api-key"), "g-key");
    }
  }
}

// The name is trimmed before use, and a name of blanks alone counts as none.
TEST(ProviderModelOptionLabel, ShowsTheNameAndTheIdOrTheIdAlone) {
  EXPECT_EQ((ProviderModelOption{"m-1", "  Model One ", ""}.label()), "Model One (m-1)");
  EXPECT_EQ((ProviderModelOption{"m-1", "   ", ""}.label()), "m-1");
}
