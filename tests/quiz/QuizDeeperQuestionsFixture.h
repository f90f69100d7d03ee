#pragma once

#include "QuizRuntimeFixture.h"
#include "ai/AgentClient.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServiceEndpoint.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <random>

// A quiz runtime whose model is Gemini behind a loopback fake server, with a Gemini key in effect
// unless a test clears `geminiKey`, and a controller on a seeded random source.
class QuizDeeperQuestionsTest : public QuizRuntimeTest {
 protected:
  void SetUp() override {
    QuizRuntimeTest::SetUp();
    env.set(ServiceEndpoint::environmentName(Service::gemini), server.baseUrl().toString());
    env.set("MODEL_PROVIDER", "gemini");
    env.set("GEMINI_API_KEY", "g-key");
    env.set("GEMINI_MODEL", "gemini-test");
    controller.setRandomSource(std::mt19937(7));
  }

  QuizRuntime modelRuntime() {
    QuizRuntime bundle = runtime();
    bundle.agentClient = {&client, &anchor};
    bundle.resolvedGoogleAPIKey = [this] { return geminiKey; };
    bundle.pushAgentStatus = [this](const QString& message, const std::optional<QString>& detail) {
      status.post(message, detail);
    };
    return bundle;
  }

  // Five pages of prose; pages 3 to 5 each hold sentences only of their own subject.
  static QStringList prosePages() {
    return {
        "Title page of the biology reader.",
        "Contents and a short preface.",
        "Photosynthesis converts sunlight into chemical energy inside chloroplasts of green leaves. "
        "Chlorophyll pigments absorb mostly the blue and red wavelengths of visible sunlight.",
        "Mitochondria release stored energy through cellular respiration in nearly every animal cell. "
        "Respiration consumes glucose together with oxygen and releases carbon dioxide afterwards.",
        "Ribosomes assemble proteins from amino acids following instructions carried by messenger molecules. "
        "Translation begins whenever a ribosome recognises the starting codon of the transcript.",
    };
  }
  // "## Page N" blocks of pages 3 to 5, as the quiz command gives them.
  QString proseContext(const QString& documentId = QStringLiteral("doc-1")) {
    openDocument(prosePages(), "/books/" + documentId + ".pdf", documentId);
    return QuizController::documentPagesText(3, 5, runtime());
  }

  struct ModelQuestion {
    QString prompt;
    std::optional<int> page;
  };
  // A Gemini reply of a quiz titled `title` whose questions have four choices, the first right.
  static QByteArray geminiQuizReply(const QString& title, const QList<ModelQuestion>& questions) {
    QJsonArray items;
    for (const ModelQuestion& question : questions) {
      QJsonObject item{{"question", question.prompt},
                       {"choices", QJsonArray{"alpha", "beta", "gamma", "delta"}},
                       {"answer", "alpha"},
                       {"explanation", "Because."}};
      if (question.page) item.insert("source", QJsonObject{{"page", *question.page}, {"passage", "A passage."}});
      items.append(item);
    }
    const QByteArray quiz = QJsonDocument(QJsonObject{{"title", title}, {"questions", items}}).toJson();
    const QJsonObject part{{"text", QString::fromUtf8(quiz)}};
    return QJsonDocument(QJsonObject{{"candidates",
                                      QJsonArray{QJsonObject{{"content", QJsonObject{{"parts", QJsonArray{part}}}}}}}})
        .toJson();
  }

  // The messages the status history gained since it held `before` events, oldest first (the
  // history keeps its newest event first).
  QStringList postedSince(qsizetype before) const {
    QStringList messages;
    for (qsizetype i = status.events().size() - before - 1; i >= 0; --i) messages << status.events().at(i).message;
    return messages;
  }

  ScopedEnvironment env;
  FakeHttpServer server;
  HttpClient http{&clock};
  AgentClient client{http};
  QString geminiKey = "g-key";
  QuizController controller;
};
