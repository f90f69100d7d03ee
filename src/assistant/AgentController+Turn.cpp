/*
 * Runs one question through the model and writes the answer into the conversation. A turn records
 * the question, gathers document context and history once, then alternates between the provider
 * and the local tools until it holds a reply or an error. The reply is parsed, revealed gradually,
 * and its effects are applied to the store and the viewport. Overlapping turns share the store's
 * count of turns in flight, which decides whether thinking is shown, so each exit that still has a
 * store must lower that count. Clearing the panel depends on the same flag.
 */
#include "assistant/AgentController.h"

#include "ai/AgentClient.h"
#include "ai/AssistantTools.h"
#include "app/state/StatusStore.h"
#include "assistant/AgentRuntime.h"
#include "assistant/AgentStore.h"
#include "documents/tabs/DocumentStore.h"

#include <algorithm>

namespace {

constexpr int turnContextBudget = 18000;
constexpr int turnHistoryLimit = 18;
// The fifth tool run of a turn is its last: its result makes the answer.
constexpr int turnToolRunLimit = 5;

void reportTurn(const AgentRuntime& runtime, const QString& text) {
  if (StatusStore* status = runtime.status) status->setCurrent(text);
}

// One turn fewer in flight; thinking ends with the last.
void endTurn(AgentStore& agent) {
  // The floor of zero matters with overlapping turns: from a negative count, thinking would end
  // while a later turn was still running.
  agent.turnsInFlight = std::max(agent.turnsInFlight - 1, 0);
  agent.setThinking(agent.turnsInFlight > 0);
}

// At least 1 even without a document, because callers clamp page numbers to the range from 1 to
// this count, and std::clamp needs an upper bound that is not below the lower one.
int turnPageCount(const AgentRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  return std::max(driver ? driver->pageCount() : 1, 1);
}

// A text in double quotation marks with quotation marks, backslashes and control characters
// escaped.
QString quotedToolText(const QString& text) {
  QString quoted = QStringLiteral("\"");
  // The loop walks UTF-16 units. Surrogate halves are not in the control category, so a character
  // outside the basic plane is copied through in two steps and stays intact.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'"': quoted += QStringLiteral("\\\""); break;
      case u'\\': quoted += QStringLiteral("\\\\"); break;
      case u'\n': quoted += QStringLiteral("\\n"); break;
      case u'\r': quoted += QStringLiteral("\\r"); break;
      case u'\t': quoted += QStringLiteral("\\t"); break;
      case u'\0': quoted += QStringLiteral("\\0"); break;
      default:
        if (c.category() == QChar::Other_Control) {
          quoted += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
        } else {
          quoted += c;
        }
    }
  }
  return quoted + u'"';
}

}  // namespace

QList<AgentTurn> AgentController::recentHistory(int limit, const AgentRuntime& runtime) {
  const AgentStore* agent = runtime.agent;
  if (!agent) return {};
  QList<AgentTurn> turns;
  for (const AgentMessage& message : agent->messages()) {
    const QString role = message.role.toLower();
    if (role != QLatin1String("you") && role != QLatin1String("agent")) continue;
    turns.append({role == QLatin1String("you") ? QStringLiteral("user") : QStringLiteral("assistant"), message.text});
  }
  // QList::last must not be asked for more than the list holds, hence the minimum. With 25 turns
  // and a limit of 18 the oldest 7 are dropped; an empty list gives last(0), which is empty.
  const qsizetype kept = std::min<qsizetype>(turns.size(), std::max(limit, 1));
  return turns.last(kept);
}

QString AgentController::renderedToolInput(const QMap<QString, QString>& input) {
  if (input.isEmpty()) return QStringLiteral("[:]");
  QStringList pairs;
  // QMap iterates in key order, so equal arguments always render as the same text.
  for (auto it = input.cbegin(); it != input.cend(); ++it) {
    pairs << quotedToolText(it.key()) + QStringLiteral(": ") + quotedToolText(it.value());
  }
  return u'[' + pairs.join(QStringLiteral(", ")) + u']';
}

QString AgentController::toolUseHistoryEntry(const QString& name, const QMap<QString, QString>& input,
                                             const QString& result) {
  return QStringLiteral("[TOOL_USE: ") + name + u'(' + renderedToolInput(input) + QStringLiteral(")] Result: ") +
         result;
}

// Question and runtime are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first wait.
QCoro::Task<> AgentController::ask(QString question, AgentRuntime runtime) {
  if (!runtime.agent) co_return;
  runtime.callPrepareReadingCheckpointForAgentCall();
  AgentStore* agent = runtime.agent;
  agent->setLiveResponseVisible(true);
  agent->setReflexSourceLabel(std::nullopt);
  // A query that is already set is kept.
  if (!agent->currentQuery()) agent->setCurrentQuery(question);
  agent->appendMessage(AgentMessage::user(question));
  // Counted before the first wait, so a turn that ends meanwhile sees this one and leaves thinking
  // on.
  ++agent->turnsInFlight;
  agent->setThinking(true);
  agent->setToolActivity(QString());

  markReflexSource(question, runtime);
  const QString context = documentContext(question, turnContextBudget, runtime);
  AgentQuestion request;
  request.question = question;
  request.documentContext = context;
  request.history = recentHistory(turnHistoryLimit, runtime);
  request.figures = runtime.viewport.pageImages();
  request.includeTools = true;
  request.forceFinalResponse = true;

  std::optional<QString> reply;
  std::optional<Error> failure;
  // Only tool runs are counted. Each pass asks the provider once, and the fifth tool run sets a
  // reply itself, so a turn makes at most five requests.
  for (int toolRuns = 0; !reply && !failure;) {
    AgentClient* client = runtime.agentClient.data();
    if (!client) {
      // The application is going away: nothing is left to answer for.
      if (AgentStore* left = runtime.agent) endTurn(*left);
      co_return;
    }
    auto asking = client->ask(request);
    const Result<AgentAskResult> answer = co_await asking;
    // The store may have gone during the wait, so the pointer is read again before use. Without a
    // store there is no count left to lower.
    agent = runtime.agent;
    if (!agent) co_return;
    if (!answer) {
      failure = answer.error();
    } else if (!answer->isToolCall) {
      // The final-reply tool is recognised before any local tool is run, and does not count as a
      // run. Its arguments are turned back into reply text, so parseResponse below handles both
      // kinds of answer.
      reply = answer->text;
    } else if (answer->text == AssistantTools::finalToolName) {
      reply = responseEnvelope(answer->toolArguments.value_or(QMap<QString, QString>()));
    } else {
      const QString name = answer->text;
      const QMap<QString, QString> input = answer->toolArguments.value_or(QMap<QString, QString>());
      agent->setToolActivity(QStringLiteral("Running ") + name + QStringLiteral("…"));
      const QString result = runTool(name, input, runtime);
      // The provider learns of the tool's result only through this history entry; the question and
      // the document context stay the same for every request of the turn.
      request.history.append({QStringLiteral("user"), toolUseHistoryEntry(name, input, result)});
      agent->setToolActivity(name + QStringLiteral(" complete"));
      if (++toolRuns == turnToolRunLimit) reply = fallbackAnswer(result);
    }
  }

  if (failure) {
    agent->setPendingCallout(std::nullopt);
    agent->appendMessage(AgentMessage::agent(QStringLiteral("Agent error: ") + failure->message));
    reportTurn(runtime, QStringLiteral("Agent error"));
    endTurn(*agent);
    agent->setToolActivity(QString());
    co_return;
  }

  agent->setPendingCallout(std::nullopt);
  // The loop ends with either a reply or a failure, and failures have returned above, so the reply
  // is set here.
  const ParsedAgentResponse parsed = parseResponse(*reply);
  AgentMessage message = AgentMessage::agent();
  message.sourcePassage = parsed.sourcePassage;
  // The id is copied before the message is moved away. Later writes find the message by id, since
  // the list may change during the reveal.
  const QUuid messageId = message.id;
  agent->appendMessage(std::move(message));
  reportTurn(runtime, QStringLiteral("Agent replied"));
  agent->setToolActivity(QString());

  auto revealing = revealResponse(parsed.displayText, messageId, runtime);
  co_await revealing;
  agent = runtime.agent;
  if (!agent) co_return;
  // Callout, quote, steps and suggestions are attached only after the reveal, so they do not
  // appear beside half-written text.
  agent->updateMessage(messageId, [&parsed](AgentMessage& shown) {
    shown.text = parsed.displayText;
    shown.callout = parsed.callout;
    shown.quote = parsed.quote;
    shown.walkthroughSteps = parsed.steps;
    shown.suggestions = parsed.suggestions;
  });
  applyParsedResponse(parsed, runtime);
  // The turn counts as in flight through the whole reveal, which also keeps clearPanel refused
  // until the text is complete.
  endTurn(*agent);
  speakReplyIfVoiceMode(parsed.displayText, runtime);
}

void AgentController::applyParsedResponse(const ParsedAgentResponse& response, const AgentRuntime& runtime) {
  AgentStore* agent = runtime.agent;
  if (!agent) return;
  if (!response.highlights.isEmpty()) {
    QStringList matched;
    for (const auto& [term, matches] : runtime.viewport.highlightTerms(response.highlights, false)) {
      if (matches > 0) matched << term;
    }
    // Only terms found in the document are kept. When none is found the active highlights become
    // empty and the existing source label stays.
    agent->setActiveHighlights(matched);
    if (!matched.isEmpty()) {
      // The label names the page in view, not the page of a match: two matched terms while page 7
      // is shown give "Source on p.7 · 2 passages".
      const int page = std::clamp(runtime.viewport.currentPageNumber().value_or(1), 1, turnPageCount(runtime));
      agent->setReflexSourceLabel(QStringLiteral("Source on p.") + QString::number(page) + QStringLiteral(" · ") +
                                  QString::number(matched.size()) + QStringLiteral(" passage") +
                                  (matched.size() == 1 ? QString() : QStringLiteral("s")));
    }
  }
  if (response.jumpToPage) {
    runtime.callCaptureVisualReturnLocation();
    // In a document of 40 pages, a jump to page 0 becomes 1 and a jump to page 57 becomes 40.
    agent->setSuggestedJumpPage(std::clamp<qint64>(*response.jumpToPage, 1, turnPageCount(runtime)));
  }
  if (!response.steps.isEmpty()) runtime.callStartWalkthrough(response.steps);
}

void AgentController::clearPanel(AgentStore& agent, StatusStore* status, const AgentViewport& viewport) {
  // A running turn would still append its reply to the emptied conversation, so clearing waits
  // until no turn is in flight.
  if (agent.thinking()) {
    if (status) status->setCurrent(QStringLiteral("Agent is still responding"));
    return;
  }
  agent.setMessages({});
  agent.setToolActivity(QString());
  agent.setActiveHighlights({});
  agent.setNavigationBanner(std::nullopt);
  agent.setVisualReturnLocation(std::nullopt);
  agent.setReflexSourceLabel(std::nullopt);
  agent.setShowModeEnabled(false);
  agent.setShowWalkthroughSteps({});
  agent.setShowWalkthroughIndex(0);
  agent.setBeatActionLog({});
  agent.setLiveResponseVisible(false);
  agent.setLiveResponsePinned(false);
  agent.setPresentationLockEnabled(false);
  agent.setVoiceModeEnabled(false);
  agent.setVoiceStatus(QString());
  agent.setVoiceError(QString());
  agent.setVoiceTranscript(QString());
  agent.setVoiceSubmittedTranscript(QString());
  viewport.clearFind();
  if (status) status->setCurrent(QStringLiteral("Agent panel cleared"));
}
