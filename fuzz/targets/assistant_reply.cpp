// A model's final reply to an assistant question: the answer envelope (fenced, bare, or written
// from the final-reply tool's arguments), walkthrough and beat blocks, and plain text.
#include "FuzzInput.h"
#include "assistant/AgentController.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = FuzzInput::bytes(data, size);
  (void)AgentController::TarnwickResponsePayload::decode(bytes);
  (void)AgentController::WalkthroughPayload::decode(bytes);
  (void)AgentController::BeatPayload::decode(bytes);

  const QString reply = FuzzInput::text(data, size);
  // Reading never fails: a reply that holds anything shows something.
  const AgentController::ParsedAgentResponse parsed = AgentController::parseResponse(reply);
  if (!reply.isEmpty() && parsed.displayText.isEmpty()) std::abort();

  // Any text as the tool's answer comes back as the answer.
  const QString answer =
      AgentController::parseResponse(AgentController::responseEnvelope({{"answer", reply}})).displayText;
  if (answer != (reply.trimmed().isEmpty() ? QStringLiteral("Done.") : reply.trimmed())) std::abort();

  // The same text as the other tool arguments, each read as far as it reads.
  (void)AgentController::parseResponse(AgentController::responseEnvelope(
      {{"answer", "A"}, {"steps", reply}, {"highlights", reply}, {"jump_to_page", reply}}));
  return 0;
}
