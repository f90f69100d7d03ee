/*
 * Builds a prompt from the current intent, the transcript's tail and the document context, asks
 * the agent client, and turns the reply into an Intent for the caller's callback. refreshIntent
 * starts the request, askForIntent awaits it, and the reply passes through parseIntent before
 * finishRequest ends it. Two counters keep late replies apart: generation_ decides whether a reply
 * may still be used, lastRequest_ whether its ending may clear the busy flags.
 */
#include "live/LiveInsightsController.h"

#include "ai/AgentClient.h"
#include "base/Graphemes.h"
#include "live/LiveModeStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr int promptTailCharacters = 3000;
constexpr qsizetype promptGoalLimit = 4;

// The question and callback are taken by value so that the coroutine frame owns them:
// refreshIntent returns at the first suspension, long before they are done with.
QCoro::Task<> askForIntent(AgentClient* client, AgentQuestion question,
                           std::function<void(Result<AgentAskResult>)> done) {
  auto asking = client->ask(std::move(question));
  Result<AgentAskResult> reply = co_await asking;
  done(std::move(reply));
}
}  // namespace

const QString LiveInsightsController::instruction = QStringLiteral(
    "Infer or refine the purpose of this Live Mode study session. Return STRICT JSON only:\n"
    "{\"description\": \"one short editable sentence\", \"goals\": [\"goal\", \"goal\", \"goal\"]}\n"
    "\n"
    "Rules:\n"
    "- Preserve the user's intent if they already wrote one.\n"
    "- Keep description under 120 characters.\n"
    "- Goals must be concrete and useful for an insights agent.\n"
    "- Prefer active learning goals when the student is explaining, recalling, practicing, or taking spoken "
    "notes.\n"
    "- Do not mention implementation details.\n"
    "\n"
    "CURRENT DESCRIPTION:\n");

LiveInsightsController::LiveInsightsController()
    : modelProvider_([] { return defaultModel; }), alive_(std::make_shared<bool>(true)) {}

LiveInsightsController::~LiveInsightsController() { *alive_ = false; }

// Clearing inFlight_ lets a new request start while an old one is still out. lastRequest_ is left
// alone, so if no newer request follows, the old one still switches the indicator off when it
// ends.
void LiveInsightsController::beginGeneration() {
  ++generation_;
  inFlight_ = false;
}

void LiveInsightsController::refreshIntent(const QString& description, const QStringList& goals,
                                           const QString& transcript, const QString& context, UpdateCallback onUpdate) {
  if (inFlight_) return;
  if (!store_ || !agentClient_) return;
  inFlight_ = true;
  store_->setIntentUpdating(true);
  const QString tail = graphemeSuffix(transcript, promptTailCharacters);
  AgentQuestion question;
  question.question = intentPrompt(description, goals, tail);
  const QString trimmedContext = context.trimmed();
  question.documentContext = trimmedContext.isEmpty() ? QStringLiteral("Live Mode session planning.") : trimmedContext;
  question.model = modelProvider_ ? modelProvider_() : defaultModel;
  // Example: request 1 is out, beginGeneration runs and request 2 starts. Reply 1 then fails the
  // generation test and, finding lastRequest_ at 2, leaves the flags to request 2.
  const quint64 request = ++lastRequest_;
  const quint64 generation = generation_;
  askForIntent(
      agentClient_, std::move(question),
      [this, alive = alive_, request, generation, onUpdate = std::move(onUpdate)](Result<AgentAskResult> reply) {
        // The captured flag is a shared copy that outlives the controller. It must be tested
        // before any member is touched, since `this` may already be gone.
        if (!*alive) return;
                 // Failures stay silent: the indicator going off is all the user sees.
        if (reply && generation == generation_) {
          QString text = reply->text;
          if (reply->isToolCall) {
            // A tool call carries its text in the arguments. "answer" wins whenever the key is
            // present, even if blank; with neither key the text is empty and parses to an empty
            // intent.
            const auto fields = reply->toolArguments.value_or(QMap<QString, QString>{});
            text = fields.contains(QStringLiteral("answer")) ? fields.value(QStringLiteral("answer"))
                                                             : fields.value(QStringLiteral("callout"));
          }
          const Intent intent = parseIntent(text);
          if ((!intent.description.isEmpty() || !intent.goals.isEmpty()) && onUpdate) {
            onUpdate(intent.description, intent.goals);
          }
        }
        finishRequest(request);
      });
}

void LiveInsightsController::finishRequest(quint64 request) {
  // A newer request runs: its flags are its own.
  if (request != lastRequest_) return;
  inFlight_ = false;
  if (store_) store_->setIntentUpdating(false);
}

QString LiveInsightsController::intentPrompt(const QString& description, const QStringList& goals,
                                             const QString& transcriptTail) {
  QStringList kept;
  for (const QString& goal : goals) {
    const QString trimmed = goal.trimmed();
    if (!trimmed.isEmpty()) kept << QStringLiteral("- ") + trimmed;
    // Blank goals take no place: "a", " ", "b", "c", "d", "e" keeps a, b, c and d.
    if (kept.size() == promptGoalLimit) break;
  }
  return instruction + (description.trimmed().isEmpty() ? QStringLiteral("none") : description) +
         QStringLiteral("\n\nCURRENT GOALS:\n") +
         (kept.isEmpty() ? QStringLiteral("none") : kept.join(QLatin1Char('\n'))) +
         QStringLiteral("\n\nTRANSCRIPT SO FAR:\n") +
         (transcriptTail.trimmed().isEmpty() ? QStringLiteral("none yet") : transcriptTail);
}

LiveInsightsController::Intent LiveInsightsController::parseIntent(const QString& reply) {
  QString text = reply;
  text.remove(QStringLiteral("```json"));
  text.remove(QStringLiteral("```"));
  text = text.trimmed();
  const qsizetype open = text.indexOf(QLatin1Char('{'));
  const qsizetype close = text.lastIndexOf(QLatin1Char('}'));
  // Cuts from the first opening to the last closing brace, so nested objects stay whole: `Sure:
  // {"a":1} ok` becomes `{"a":1}`.
  if (open >= 0 && close > open) text = text.mid(open, close - open + 1);
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  if (!document.isObject()) return {};
  const QJsonObject object = document.object();
  const QJsonValue description = object.value(QStringLiteral("description"));
  const QJsonValue goals = object.value(QStringLiteral("goals"));
  // Both keys are required, each of its own type.
  if (!description.isString() || !goals.isArray()) return {};
  Intent intent;
  intent.description = description.toString().trimmed();
  for (const QJsonValue& goal : goals.toArray()) {
    // One goal that is not a string discards the whole reply, description included.
    if (!goal.isString()) return {};
    const QString trimmed = goal.toString().trimmed();
    if (!trimmed.isEmpty()) intent.goals << trimmed;
  }
  return intent;
}
