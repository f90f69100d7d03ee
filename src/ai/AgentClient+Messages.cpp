/*
 * Converts a conversation, and any figures cropped from the page, into the message lists that
 * Claude and Gemini take. Both go through alternatingConversation, which settles speaker order
 * once, and then differ only in role names and block types. Figures are attached to the last user
 * message, located by its index in that shared conversation, so the provider list must keep one
 * entry per conversation message, in the same order.
 */
#include "ai/AgentClient.h"
#include "ai/AssistantTools.h"

namespace {

const QString figureHeader = QStringLiteral(
    "EMBEDDED FIGURE IMAGES \u2014 cropped raster images extracted from the PDF page, provided as visual context.");

struct Message {
  bool fromAssistant = false;
  QString text;
};

// Any other role, an unknown one included, counts as the user's.
bool isAssistantRole(const QString& role) { return role.toLower() == QLatin1String("assistant"); }

// The conversation as the providers that take roles need it: the question alone when there is no
// history (the caller otherwise ends the history with it), opening with the user, and never two
// messages of one speaker in a row.
QList<Message> alternatingConversation(const QList<AgentTurn>& history, const QString& question) {
  QList<Message> messages;
  if (history.isEmpty()) {
    messages.append({false, question});
  } else {
    for (const AgentTurn& turn : history) messages.append({isAssistantRole(turn.role), turn.content});
  }
  // Runs before the merge, so the placeholder joins the alternation. Assistant "A", user "B", user
  // "C" becomes user "(context)", assistant "A", user "B\n\nC". It also guarantees at least one
  // user message in the result.
  if (messages.first().fromAssistant) messages.prepend({false, QStringLiteral("(context)")});
  QList<Message> merged;
  for (const Message& message : messages) {
    if (!merged.isEmpty() && merged.last().fromAssistant == message.fromAssistant) {
      merged.last().text += QStringLiteral("\n\n") + message.text;
    } else {
      merged.append(message);
    }
  }
  return merged;
}

// Cannot return -1 for a list from alternatingConversation, which opens with a user message; the
// callers rely on that and index with the result unchecked.
qsizetype lastUserMessage(const QList<Message>& messages) {
  for (qsizetype i = messages.size() - 1; i >= 0; --i) {
    if (!messages[i].fromAssistant) return i;
  }
  return -1;
}

}  // namespace

QString AgentClient::figureCaption(const PDFPageImage& figure) { return figure.figureLabel(); }

QList<AgentFlexMessage> AgentClient::anthropicMessages(const QList<AgentTurn>& history, const QString& question,
                                                       const QList<PDFPageImage>& figures) {
  const QList<Message> conversation = alternatingConversation(history, question);
  QList<AgentFlexMessage> messages;
  for (const Message& message : conversation) {
    messages.append({message.fromAssistant ? QStringLiteral("assistant") : QStringLiteral("user"), message.text});
  }
  // Without figures each message keeps its plain text content; block lists are used only when
  // there are images.
  if (figures.isEmpty()) return messages;

  const qsizetype target = lastUserMessage(conversation);
  QStringList captions;
  for (const PDFPageImage& figure : figures) captions.append(figureCaption(figure));
  const QString header = figureHeader + QStringLiteral("\n\n") + captions.join(QLatin1Char('\n'));
  QList<AgentContentBlock> blocks{{AgentContentBlock::Text{header}}};
  for (const PDFPageImage& figure : figures) {
    // Each image directly follows its own label, so the model can tell which figure it is looking
    // at. The label uses the figure's index, while the captions in the header use figureLabel().
    blocks.append({AgentContentBlock::Text{QStringLiteral("Figure %1:").arg(figure.index)}});
    const QString base64 = QString::fromLatin1(figure.jpegData.toBase64());
    blocks.append({AgentContentBlock::Image{base64, QStringLiteral("image/jpeg")}});
  }
  // The block list replaces the message's content, so the user's text has to be added back, here
  // after the images.
  blocks.append({AgentContentBlock::Text{conversation[target].text}});
  messages[target].content = blocks;
  return messages;
}

GeminiRequest AgentClient::geminiRequest(const QString& systemPrompt, const QList<AgentTurn>& history,
                                         const QString& question, const QList<PDFPageImage>& figures,
                                         bool includeTools) {
  // Gemini refuses two turns of one speaker in a row, so its conversation alternates as
  // Anthropic's does.
  const QList<Message> conversation = alternatingConversation(history, question);
  GeminiRequest request;
  for (const Message& message : conversation) {
    GeminiRequest::Content content = GeminiRequest::textContent(message.text);
    content.role = message.fromAssistant ? QStringLiteral("model") : QStringLiteral("user");
    request.contents.append(content);
  }
  if (!figures.isEmpty()) {
    // request.contents was filled one for one from conversation, so this index fits both lists.
    const qsizetype target = lastUserMessage(conversation);
    QList<GeminiRequest::Content::Part> parts;
    const auto textPart = [](const QString& text) {
      GeminiRequest::Content::Part part;
      part.text = text;
      return part;
    };
    parts.append(textPart(figureHeader));
    for (const PDFPageImage& figure : figures) {
      parts.append(textPart(figureCaption(figure) + QLatin1Char(':')));
      GeminiRequest::Content::Part image;
      image.inlineData = {QStringLiteral("image/jpeg"), QString::fromLatin1(figure.jpegData.toBase64())};
      parts.append(image);
    }
    parts.append(textPart(conversation[target].text));
    // Only the parts are replaced; the role set in the loop above stays.
    request.contents[target].parts = parts;
  }
  // An empty instruction says nothing: the member is left out.
  if (!systemPrompt.isEmpty()) request.systemInstruction = GeminiRequest::textContent(systemPrompt);
  if (includeTools) request.tools = QList<GeminiRequest::ToolSpec>{AssistantTools::geminiToolSpec()};
  return request;
}

// Gives an empty list for no turns. Without that early return, alternatingConversation would take
// the empty question below as a user message with no text. With turns present it ignores the
// question.
QList<GeminiRequest::Content> AgentClient::geminiConversation(const QList<AgentTurn>& turns) {
  QList<GeminiRequest::Content> contents;
  if (turns.isEmpty()) return contents;
  for (const Message& message : alternatingConversation(turns, QString())) {
    GeminiRequest::Content content = GeminiRequest::textContent(message.text);
    content.role = message.fromAssistant ? QStringLiteral("model") : QStringLiteral("user");
    contents.append(content);
  }
  return contents;
}
