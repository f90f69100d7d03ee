// A passage-thread reply as a provider sends it: the Anthropic body (content blocks, the reply
// tool's steps, document-tool calls, plain text) and the steps array in a plain reply's text.
#include "FuzzInput.h"
#include "ai/AgentReplyDecoding.h"

#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body = FuzzInput::bytes(data, size);
  const QList<QJsonObject> blocks = AgentReplyDecoding::contentBlocks(AgentReplyDecoding::replyContent(body));
  (void)AgentReplyDecoding::threadReplySteps(blocks);
  for (const QJsonObject& block : blocks) {
    if (AgentReplyDecoding::isToolUse(block) && !AgentReplyDecoding::isThreadReplyTool(block)) {
      (void)AgentReplyDecoding::toolCallArguments(block);
    }
  }
  // A plain answer must come back as one step holding exactly its text.
  const QString text = AgentReplyDecoding::plainText(blocks);
  const QJsonDocument single = QJsonDocument::fromJson(AgentReplyDecoding::singleStep(text).toUtf8());
  if (!single.isArray() || single.array().size() != 1 ||
      single.array().first().toObject().value(QStringLiteral("text")).toString() != text) {
    std::abort();
  }

  const QString reply = FuzzInput::text(data, size);
  if (const std::optional<QString> steps = AgentReplyDecoding::stepsArray(reply)) {
    if (!steps->startsWith(QLatin1Char('[')) || !steps->endsWith(QLatin1Char(']')) || !reply.contains(*steps)) {
      std::abort();
    }
  }
  return 0;
}
