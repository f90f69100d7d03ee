// A passage-thread reply as a provider sends it: the Anthropic body (content blocks, the reply
// tool's steps, document-tool calls, plain text) and the steps array in a plain reply's text; the
// steps read and grounded (in the input itself, so that quotes are found), stored as a comment's
// citations_json and read back, and the input read as a stored citations_json.
#include "FuzzInput.h"
#include "ai/AgentReplyDecoding.h"
#include "platform/language/WordNet.h"
#include "threads/PassageThreadReplyParser.h"

#include <QJsonDocument>

#include <cstdlib>

namespace {

// Everything of two step lists but the ids, which every read makes anew.
bool sameSteps(const QList<PassageThreadReplyStep>& left, const QList<PassageThreadReplyStep>& right) {
  if (left.size() != right.size()) return false;
  for (qsizetype i = 0; i < left.size(); ++i) {
    const PassageThreadReplyStep& a = left[i];
    const PassageThreadReplyStep& b = right[i];
    if (a.text != b.text || a.relevance != b.relevance || a.annotationQuotes != b.annotationQuotes ||
        a.citation.has_value() != b.citation.has_value()) {
      return false;
    }
    if (a.citation &&
        (a.citation->quote != b.citation->quote || a.citation->matchedQuote != b.citation->matchedQuote ||
         a.citation->page != b.citation->page || a.citation->matchConfidence != b.citation->matchConfidence ||
         b.citation->startOffset || b.citation->endOffset)) {
      return false;
    }
  }
  return true;
}

void checkStoredRoundTrip(const QList<PassageThreadReplyStep>& steps) {
  const std::optional<QString> stored = PassageThreadReplyParser::encodeStoredSteps(steps);
  if (!stored) std::abort();
  const std::optional<QList<PassageThreadReplyStep>> read = PassageThreadReplyParser::decodeStoredSteps(*stored);
  if (!read || !sameSteps(steps, *read)) std::abort();
}

void checkThreadSteps(const QString& reply) {
  const QList<PassageThreadReplyStep> steps = PassageThreadReplyParser::parseSteps(reply, reply);
  for (const PassageThreadReplyStep& step : steps) {
    if (step.text.isEmpty() || step.text != step.text.trimmed() || step.annotationQuotes.size() > 3) std::abort();
    if (step.relevance && step.relevance->trimmed().isEmpty()) std::abort();
    if (step.citation && (step.citation->quote.trimmed().isEmpty() || step.citation->matchedQuote.isEmpty() ||
                          step.citation->matchConfidence != 1.0)) {
      std::abort();
    }
  }
  checkStoredRoundTrip(steps);
  if (const std::optional<QList<PassageThreadReplyStep>> stored = PassageThreadReplyParser::decodeStoredSteps(reply)) {
    checkStoredRoundTrip(*stored);
  }
}

}  // namespace

// Grounding a step reads WordNet, whose first load under the sanitizers takes longer than the
// fuzzer lets one input run; loaded here, before inputs are timed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)WordNet::shared();
  return 0;
}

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
    checkThreadSteps(*steps);
  }
  checkThreadSteps(reply);
  return 0;
}
