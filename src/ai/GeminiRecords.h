#pragma once

// The bodies exchanged with the Gemini generateContent endpoint. One request record covers the
// tool request (contents, tools), the JSON-mode request (contents, generationConfig) and the text
// request (contents only): a member without a value is left out. The assistant question also
// sends roles and the system instruction, so earlier answers reach the model as its own turns.
// Requests write "inline_data", "mime_type" and "function_declarations"; replies read
// "functionCall" and also its snake_case spelling, which the endpoint accepts as well.

#include "ai/JSONValue.h"
#include "ai/ToolSchema.h"
#include "ai/providers/ProviderErrorPayload.h"
#include "base/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct GeminiRequest {
  struct Content {
    struct Part {
      struct InlineData {
        QString mimeType;
        QString data;  // standard Base64, no line breaks
      };
      std::optional<QString> text;
      std::optional<InlineData> inlineData;

      QJsonObject toJson() const;
    };
    QList<Part> parts;
    std::optional<QString> role;  // "user" or "model"; left out when absent

    QJsonObject toJson() const;
  };
  struct ToolSpec {
    struct Declaration {
      using Parameters = ToolSchema;
      QString name;
      QString description;
      Parameters parameters;

      QJsonObject toJson() const;
      bool operator==(const Declaration&) const = default;
    };
    QList<Declaration> functionDeclarations;

    QJsonObject toJson() const;
  };
  struct Config {
    QString responseMimeType;
  };

  QList<Content> contents;
  // Instructions kept apart from the conversation, written as "systemInstruction".
  std::optional<Content> systemInstruction;
  std::optional<QList<ToolSpec>> tools;
  std::optional<Config> generationConfig;

  QJsonObject toJson() const;
  QByteArray encode() const;

  // A content whose only part is `text`.
  static Content textContent(const QString& text);
};

struct GeminiResponse {
  using ErrorPayload = ProviderErrorPayload;
  struct FunctionCall {
    std::optional<QString> name;
    std::optional<JSONArguments> args;
  };
  struct Part {
    std::optional<QString> text;
    std::optional<FunctionCall> functionCall;
  };
  struct Candidate {
    struct Content {
      std::optional<QList<Part>> parts;
    };
    std::optional<Content> content;
  };
  std::optional<QList<Candidate>> candidates;

  static Result<GeminiResponse> decode(const QByteArray& body);
  // The parts of the first candidate's content; empty when any level is missing.
  QList<Part> firstCandidateParts() const;
};
