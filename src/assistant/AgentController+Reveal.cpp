/*
 * Shows a finished answer piece by piece and, in voice mode, has it read aloud. The reveal writes
 * ever longer beginnings of the text into one message of the agent store, pausing between writes.
 * Speech picks an engine, strips the markdown and starts a coroutine that the narrator takes over;
 * that coroutine must not begin its work before it is registered, and it shares one cancellation
 * object with the narrator. When the narration ends, the voice status is updated and listening
 * resumes if voice mode is still on.
 */
#include "assistant/AgentController.h"

#include "assistant/AgentRuntime.h"
#include "assistant/AgentStore.h"
#include "base/Clock.h"
#include "base/Graphemes.h"
#include "base/NextTurn.h"
#include "narration/VoiceController.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <chrono>

namespace {

// Steps are counted in user-perceived characters. The longer one applies when the step begins at
// white space.
constexpr qsizetype revealStep = 18;
constexpr qsizetype revealStepAtSpace = 28;
constexpr std::chrono::milliseconds revealPause{24};
// A long answer runs faster until its last characters.
constexpr std::chrono::milliseconds revealLongPause{18};
// With 1800 characters and steps of 18, the 95 steps ending at 1710 or earlier pause 18 ms and the
// last five pause 24 ms, about 1.8 seconds in all.
constexpr qsizetype revealLongText = 1600;
constexpr qsizetype revealSlowEnding = 80;

const QString agentResponseNarrationID = QStringLiteral("agent-response");

void setRevealedText(const AgentRuntime& runtime, const QUuid& messageId, const QString& text) {
  if (AgentStore* agent = runtime.agent) {
    agent->updateMessage(messageId, [&text](AgentMessage& message) { message.text = text; });
  }
}

}  // namespace

// The arguments are taken by value because the coroutine goes on after its caller has returned,
// when references could dangle.
QCoro::Task<> AgentController::revealResponse(QString text, QUuid messageId, AgentRuntime runtime) {
  // Whole user-perceived characters, so that no step ends inside one.
  const QList<qsizetype> boundaries = graphemeBoundaries(text);
  // There is one boundary more than there are characters: 0, 1, 3 stands for two characters, the
  // second two code units long.
  const qsizetype total = boundaries.size() - 1;
  if (total == 0) co_return;
  for (qsizetype position = 0;;) {
    const QStringView first =
        QStringView(text).mid(boundaries[position], boundaries[position + 1] - boundaries[position]);
    // Without white space at the step starts, a text of 40 characters is shown up to 18, 36 and
    // then 40. The last end works out as 54, so it is capped before it indexes the boundaries.
    const qsizetype end = position + (first.front().isSpace() ? revealStepAtSpace : revealStep);
    setRevealedText(runtime, messageId, text.left(boundaries[std::min(end, total)]));
    const Clock::Duration pause =
        total > revealLongText && end < total - revealSlowEnding ? revealLongPause : revealPause;
    auto pausing = Clock::shared().sleep(pause);
    co_await pausing;
    // The store may have gone during the pause, so it is checked again before the next write.
    if (!runtime.agent) co_return;
    if (end >= total) break;
    position = end;
  }
  setRevealedText(runtime, messageId, text);
}

// Missing settings and unknown providers both end at the default engine.
QString AgentController::replySpeechEngine(const SettingsStore* settings) {
  const QString provider = settings ? settings->resolvedTTSProvider() : QString();
  if (provider == QLatin1String("elevenlabs") || provider == QLatin1String("supertonic")) return provider;
  return QStringLiteral("kokoro");
}

QString AgentController::speechText(const QString& markdown) {
  struct Replacement {
    QRegularExpression pattern;
    QString with;
  };
  // The order matters. Fenced blocks go before inline code, whose pattern would otherwise pair up
  // the fences' own backticks. White space is collapsed last, because the line-start patterns need
  // the line breaks.
  static const std::array<Replacement, 8> replacements = {{
      {QRegularExpression(QStringLiteral("```[\\s\\S]*?```")), QStringLiteral(" ")},
      {QRegularExpression(QStringLiteral("`([^`]+)`")), QStringLiteral("\\1")},
      {QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)")), QStringLiteral("\\1")},
      {QRegularExpression(QStringLiteral("^\\s{0,3}#{1,6}\\s*"), QRegularExpression::MultilineOption), QString()},
      {QRegularExpression(QStringLiteral("^\\s{0,3}>\\s?"), QRegularExpression::MultilineOption), QString()},
      {QRegularExpression(QStringLiteral("^\\s*[-*+]\\s+"), QRegularExpression::MultilineOption), QString()},
      {QRegularExpression(QStringLiteral("[*_~]{1,3}")), QString()},
      {QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")},
  }};
  QString text = markdown;
  for (const Replacement& replacement : replacements) text.replace(replacement.pattern, replacement.with);
  return text.trimmed();
}

void AgentController::speakReplyIfVoiceMode(const QString& text, const AgentRuntime& runtime) {
  AgentStore* agent = runtime.agent;
  VoiceNarrator* narrator = runtime.voice;
  if (!agent || !agent->voiceModeEnabled() || !narrator) return;
  const QString engine = replySpeechEngine(runtime.settings);
  QString spoken = speechText(text);
  if (engine == QLatin1String("kokoro")) spoken = VoiceNarrator::normalizeForSpeech(spoken);
  // An answer that was nothing but a code block is empty by now; it returns before the status
  // claims that something is being spoken.
  if (spoken.isEmpty()) return;
  agent->setVoiceStatus(QStringLiteral("Speaking response..."));
  // A flow of the narrator's own, so that other narration stops it and it stops other narration.
  auto cancellation = std::make_shared<NarrationCancellation>();
  // The task starts running at once but stops at its first await, which leaves time to register it
  // below.
  QCoro::Task<> speaking = speakReply(spoken, engine, runtime, cancellation);
  narrator->registerTask({std::move(speaking), cancellation}, agentResponseNarrationID);
}

QCoro::Task<> AgentController::speakReply(QString text, QString engine, AgentRuntime runtime,
                                          std::shared_ptr<NarrationCancellation> cancellation) {
  // Runs once the narrator has registered it.
  const NextTurn registered;
  co_await registered;
  // Other narration may have cancelled this reply between its registration and this turn.
  if (cancellation && cancellation->isCancelled()) co_return;
  runtime.callPrepareAudioOutput();
  const SettingsStore* settings = runtime.settings;
  VoiceNarrator* narrator = runtime.voice;
  if (!settings || !narrator) co_return;
  const QString elevenLabsKey =
      engine == QLatin1String("elevenlabs") ? runtime.callResolvedElevenLabsAPIKey() : QString();
  const VoiceStore* voiceStore = runtime.voiceStore;
  VoiceNarrator::NarrationRequest request =
      VoiceController::narrationRequest(*settings, engine, elevenLabsKey, voiceStore ? voiceStore->rate() : 1.0f);
  request.text = text;
  request.title = QStringLiteral("Agent Response");
  // The same ID as in the registration, so both name one narration.
  request.selectionID = agentResponseNarrationID;
  auto narrating = narrator->generateNarration(request, cancellation);
  co_await narrating;
  AgentStore* agent = runtime.agent;
  if (!agent) co_return;
  // A reply that could not be spoken says so (the narrator has shown why); "ready" would hide it.
  const VoiceStore* spoken = runtime.voiceStore;
  if (const QString failure = spoken ? spoken->error() : QString(); !failure.isEmpty()) {
    agent->setVoiceStatus(failure);
  } else {
    agent->setVoiceStatus(QStringLiteral("Voice mode ready"));
  }
  // Read again here, since voice mode may have been switched off while the reply was being spoken.
  if (agent->voiceModeEnabled()) runtime.callResumeAgentVoiceInput();
}
