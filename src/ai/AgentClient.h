#pragma once

#include "ai/AgentAskResult.h"
#include "ai/AgentProviderConfig.h"
#include "ai/AnthropicRecords.h"
#include "ai/GeminiRecords.h"
#include "ai/LocalModel.h"
#include "app/Error.h"
#include "documents/text/PDFPageImage.h"
#include "platform/net/HttpClient.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

// One assistant question as its caller asks it.
struct AgentQuestion {
  QString question;
  QString documentContext;      // what the caller assembled about the open document
  QList<AgentTurn> history;     // oldest first, normally ending with the question as a user turn
  bool includeTools = false;    // offer the eight document tools (Anthropic, Gemini)
  QList<PDFPageImage> figures;  // images of figures to show the model (Anthropic, Gemini)
  QString model;                // empty: the configured model
  bool forceFinalResponse = false;  // without tools, force the final structured-reply tool (Anthropic)
};

// The client of the language-model providers. Every cloud exchange is one POST with a 60-second
// time-out: no streaming, no retry. A failure of any kind (a missing key, an HTTP error, an
// unreadable reply, no answer at all) is an error, never answer text, so no caller mistakes it
// for content. Main thread; the HTTP client and the local model must outlive the client.
class AgentClient {
 public:
  // The model name of the on-device provider.
  static const QString onDeviceModel;

  explicit AgentClient(HttpClient& http, LocalModel& localModel = LocalModel::system());

  // The settings file as a map; empty when it is missing or not UTF-8. Read anew at each call.
  static QMap<QString, QString> readSettingsFile();

  // The provider, key and model in effect for a request that names no model. The environment
  // wins over the settings file, the file over the defaults; a variable that is set hides the
  // file even when empty.
  static AgentProviderConfig providerConfig();
  // The configuration for a caller that names its model: the provider follows from the name.
  static AgentProviderConfig providerConfig(const QString& model);

  // One assistant turn: checks the question and context, builds the system prompt with the
  // first 16000 characters of the context and asks the configured provider.
  QCoro::Task<Result<AgentAskResult>> ask(AgentQuestion question);
  // A single answer about `documentContext`, without history, tools or figures. A tool call is
  // an error.
  QCoro::Task<Result<QString>> complete(QString question, QString documentContext);

  // The branches of `ask`; `question` is already trimmed.
  QCoro::Task<Result<AgentAskResult>> askAnthropic(AgentQuestion question, QString systemPrompt,
                                                   AgentProviderConfig config);
  QCoro::Task<Result<AgentAskResult>> askGemini(AgentQuestion question, QString systemPrompt,
                                                AgentProviderConfig config);
  // The trimmed text of an OpenAI chat reply, possibly empty.
  QCoro::Task<Result<QString>> openAIChat(QString system, QList<AgentTurn> history, QString question, QString apiKey,
                                          QString model);

  // The conversation as strictly alternating Anthropic messages that open with the user, the
  // figures placed in the last user message.
  static QList<AgentFlexMessage> anthropicMessages(const QList<AgentTurn>& history, const QString& question,
                                                   const QList<PDFPageImage>& figures);
  // The Gemini body of an assistant question: roles "user" and "model", the system prompt as the
  // system instruction, the figures in the last user content.
  static GeminiRequest geminiRequest(const QString& systemPrompt, const QList<AgentTurn>& history,
                                     const QString& question, const QList<PDFPageImage>& figures, bool includeTools);
  // One line describing a figure: "Figure 2 (top right, 640×480px, pdf_page=7)".
  static QString figureCaption(const PDFPageImage& figure);

 private:
  HttpClient& http_;
  LocalModel& localModel_;
};
