#pragma once

// The bodies exchanged with the Anthropic messages endpoint (POST /v1/messages). Request records
// encode to the endpoint's exact keys, leaving out optional members without a value; reply
// records decode strictly (see JsonFields) and ignore members they do not name.

#include "ai/AgentTurn.h"
#include "ai/JSONValue.h"
#include "ai/ToolSchema.h"
#include "ai/providers/ProviderErrorPayload.h"
#include "base/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

struct AgentTool {
  using InputSchema = ToolSchema;
  QString name;
  QString description;
  InputSchema input_schema;

  QJsonObject toJson() const;
  bool operator==(const AgentTool&) const = default;
};

struct ToolChoice {
  QString type;
  std::optional<QString> name;

  QJsonObject toJson() const;
  bool operator==(const ToolChoice&) const = default;
};

struct AgentContentBlock {
  struct Text {
    QString text;
  };
  struct Image {
    QString base64;  // standard Base64, no line breaks
    QString mediaType;
  };
  std::variant<Text, Image> kind;

  QJsonObject toJson() const;
};

struct AgentFlexMessage {
  // Plain text, or a list of blocks; written as a bare JSON string or array.
  using AgentFlexContent = std::variant<QString, QList<AgentContentBlock>>;
  QString role;
  AgentFlexContent content;

  QJsonObject toJson() const;
};

struct AgentMessageSimple {
  QString role;
  QString content;
  QJsonObject toJson() const;
};

// The body of an assistant question.
struct AgentRequest {
  QString model;
  qint64 max_tokens = 0;
  QString system;
  QList<AgentFlexMessage> messages;
  std::optional<QList<AgentTool>> tools;
  std::optional<ToolChoice> tool_choice;

  QJsonObject toJson() const;
  QByteArray encode() const;
};

// The reply to an assistant question.
struct AgentResponse {
  using ErrorPayload = ProviderErrorPayload;
  struct ContentBlock {
    QString type;
    std::optional<QString> text;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<JSONArguments> input;
  };
  std::optional<QList<ContentBlock>> content;
  std::optional<QString> stop_reason;

  static Result<AgentResponse> decode(const QByteArray& body);
};

// The plain request of quiz generation and reading questions.
struct Msg {
  QString role;
  QString content;
  QJsonObject toJson() const;
};

struct Req {
  QString model;
  qint64 max_tokens = 0;
  QString system;
  QList<Msg> messages;

  QJsonObject toJson() const;
  QByteArray encode() const;
};

struct Resp {
  struct Block {
    QString type;
    std::optional<QString> text;
  };
  std::optional<QList<Block>> content;

  static Result<Resp> decode(const QByteArray& body);
};
