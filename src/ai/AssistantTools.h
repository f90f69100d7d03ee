#pragma once

// The tools an assistant question may offer the model: eight document tools (run by the
// assistant itself) and, over Anthropic only, the final structured-reply tool.

#include "ai/AnthropicRecords.h"
#include "ai/GeminiRecords.h"

#include <QList>
#include <QString>

namespace AssistantTools {

inline const QString finalToolName = QStringLiteral("tarnwick_response");

// The eight document tools in their Anthropic form, in declaration order.
QList<AgentTool> anthropicDocumentTools();
// The final structured-reply tool and the choice that forces it.
AgentTool anthropicFinalTool();
ToolChoice finalToolChoice();
// One Gemini tool entry holding the eight document tools in their Gemini form.
GeminiRequest::ToolSpec geminiToolSpec();

}  // namespace AssistantTools
