#pragma once

#include "ai/AgentAskResult.h"
#include "ai/AgentProviderConfig.h"
#include "ai/AgentReplyDecoding.h"
#include "ai/AgentThreadReply.h"
#include "ai/AnthropicRecords.h"
#include "ai/GeminiRecords.h"
#include "ai/LocalModel.h"
#include "ai/QuizEnvelope.h"
#include "base/Error.h"
#include "documents/text/PDFPageImage.h"
#include "platform/net/HttpClient.h"
#include "quiz/records/DeepQuizQuestionMode.h"
#include "quiz/records/GeneratedQuizQuestion.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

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

  // Runs a document tool for a passage-thread reply: the tool's name as the model gave it (empty
  // when it gave none) and its arguments as texts; gives the result text for the model. Main
  // thread; one call at a time.
  using ThreadToolExecutor = std::function<QCoro::Task<QString>(QString name, QMap<QString, QString> arguments)>;
  // Without an executor a thread reply offers the model no document tools. A reply keeps the
  // executor it started with.
  void setThreadToolExecutor(ThreadToolExecutor executor) { threadToolExecutor_ = std::move(executor); }
  bool hasThreadToolExecutor() const { return static_cast<bool>(threadToolExecutor_); }
  const ThreadToolExecutor& threadToolExecutor() const { return threadToolExecutor_; }

  // The reply to a comment in a passage thread, through the configured provider. `history` is
  // the thread's earlier comments ending with the question as a user turn. A blank question
  // gives "[]" without asking.
  QCoro::Task<Result<AgentThreadReply>> threadReply(QString question, QString documentContext,
                                                    QList<AgentTurn> history);
  // The Anthropic path: up to four exchanges in which the model may call "search_document" and
  // "extract_pages" (when an executor is installed) and must finish with the reply tool.
  QCoro::Task<Result<AgentThreadReply>> claudeThreadReply(QString question, QString system, QList<AgentTurn> history,
                                                          QString apiKey, QString model);
  // The Gemini path; `question` is already trimmed.
  QCoro::Task<Result<QString>> geminiThreadReply(QString question, QString system, QList<AgentTurn> history,
                                                 QString apiKey, QString model);
  // The opening messages of the Anthropic thread loop, as JSON objects {"role", "content"}.
  static QJsonArray claudeThreadMessages(const QList<AgentTurn>& history, const QString& question);

  // Multiple-choice questions about `context` (its first 22000 characters), at least one asked
  // for, of the given kind. Items the model wrote that cannot be graded are left out.
  QCoro::Task<Result<GeneratedQuiz>> generateQuiz(QString context, int count, DeepQuizQuestionMode mode);
  using ReadingQuestion = AgentReadingQuestion;
  // Five questions about the page, one per category, from the configured provider; none without
  // a key or when the reply holds no readable list.
  QCoro::Task<Result<QList<ReadingQuestion>>> readingQuestions(QString pageText, std::optional<QString> heading,
                                                               QStringList keyTerms,
                                                               std::optional<QString> figureReference);
  // The instructions and the page description the reading questions are asked with.
  static const QString readingQuestionsSystem;
  static QString readingQuestionsPrompt(const QString& pageText, const std::optional<QString>& heading,
                                        const QStringList& keyTerms, const std::optional<QString>& figureReference);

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
  // Turns as Gemini contents with the roles "user" and "model", opening with the user, and
  // neighbouring turns of one speaker merged (the endpoint wants the speakers to alternate).
  static QList<GeminiRequest::Content> geminiConversation(const QList<AgentTurn>& turns);

 private:
  // The document context a system prompt carries, in characters: the questions and replies share one limit.
  static constexpr qsizetype systemPromptContextCharacters = 16000;

  QCoro::Task<Result<GeneratedQuiz>> generateGeminiQuiz(QString prompt, AgentProviderConfig config);
  QCoro::Task<Result<GeneratedQuiz>> generateClaudeQuiz(QString prompt, AgentProviderConfig config);
  QCoro::Task<Result<QList<ReadingQuestion>>> claudeReadingQuestions(QString system, QString prompt, QString apiKey,
                                                                     QString model);
  QCoro::Task<Result<QList<ReadingQuestion>>> geminiReadingQuestions(QString system, QString prompt, QString apiKey,
                                                                     QString model);

  ThreadToolExecutor threadToolExecutor_;
  HttpClient& http_;
  LocalModel& localModel_;
};
