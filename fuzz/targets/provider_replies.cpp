// What the model providers send back: Anthropic and Gemini replies, the quiz envelope, model
// listings and error payloads, and what a local model server answers.
#include "FuzzInput.h"
#include "ai/AnthropicRecords.h"
#include "ai/GeminiRecords.h"
#include "ai/LocalServerModel.h"
#include "ai/QuizEnvelope.h"
#include "ai/providers/ClaudeModelService.h"
#include "ai/providers/GeminiModelService.h"
#include "ai/providers/OpenAIModelService.h"
#include "ai/providers/ProviderErrorPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body = FuzzInput::bytes(data, size);
  (void)AgentResponse::decode(body);
  (void)Resp::decode(body);
  (void)GeminiResponse::decode(body);
  (void)ProviderErrorPayload::decode(body);
  (void)ClaudeModelService::Response::decode(body);
  (void)GeminiModelService::Response::decode(body);
  (void)OpenAIModelService::Response::decode(body);
  (void)QuizEnvelope::decode(body);
  (void)LocalServerModel::listedModels(body);
  (void)LocalServerModel::replyText(body);
  (void)LocalServerModel::serverError(body);
  return 0;
}
