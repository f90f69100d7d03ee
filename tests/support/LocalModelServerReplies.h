#pragma once

#include "support/FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// What a local model server (Ollama, llama.cpp's server) answers, for a FakeHttpServer to send.
namespace LocalModelServerReplies {

// A non-streaming chat completion whose message is `content`.
inline ScriptedReply chatCompletion(const QString& content) {
  const QJsonObject message{{"role", "assistant"}, {"content", content}};
  const QJsonObject body{{"object", "chat.completion"},
                         {"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}}}}};
  return ScriptedReply::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The OpenAI-compatible model list (`/v1/models`).
inline ScriptedReply modelList(const QStringList& ids) {
  QJsonArray data;
  for (const QString& id : ids) data.append(QJsonObject{{"id", id}, {"object", "model"}});
  return ScriptedReply::json(
      200, QJsonDocument(QJsonObject{{"object", "list"}, {"data", data}}).toJson(QJsonDocument::Compact));
}

}  // namespace LocalModelServerReplies
