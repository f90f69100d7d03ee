#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include "ai/AgentClient.h"
#include "ai/PromptTemplates.h"
#include "platform/net/ServiceEndpoint.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"

// An on-device model that answers one fixed sentence and keeps the prompts it was given.
class RecordingLocalModel final : public LocalModel {
 public:
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  QCoro::Task<Result<QString>> respond(QString, QString prompt, QPointer<HttpCancellation>) override {
    prompts.append(prompt);
    co_return QString("Photosynthesis turns sunlight into chemical energy in plant cells.");
  }
  QStringList prompts;
};

// A client whose three cloud endpoints are the fake server, with a key and a model set for every
// provider.
class ProviderClientFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Service service : {Service::anthropic, Service::openAI, Service::gemini}) {
      env.set(ServiceEndpoint::environmentName(service), server.baseUrl().toString());
    }
    env.unset("MODEL_PROVIDER");
    env.set("CLAUDE_API_KEY", "sk-ant");
    env.set("CLAUDE_MODEL", "claude-test");
    env.set("GEMINI_API_KEY", "g-key");
    env.set("GEMINI_MODEL", "gemini-test");
    env.set("OPENAI_API_KEY", "sk-oa");
    env.set("OPENAI_MODEL", "gpt-test");
  }

  void useProvider(const QString& provider) { env.set("MODEL_PROVIDER", provider); }

  // A prompt template the test can read back exactly.
  static void writePrompt(const QString& name, const QByteArray& text) {
    QDir().mkpath(promptOverrideFolder());
    QFile file(promptOverrideFolder() + "/" + name + ".md");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  QJsonObject lastBody() const { return server.requests().last().json().object(); }
  QJsonObject body(int index) const { return server.requests().at(index).json().object(); }

  FakeHttpServer server;
  ScopedEnvironment env;
  ManualClock clock;
  HttpClient http{&clock};
  RecordingLocalModel localModel;
  AgentClient client{http, localModel};
};
