#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "assistant/AgentController.h"
#include "assistant/AgentStore.h"
#include "assistant/AgentVoiceInputController.h"
#include "assistant/AgentVoiceInputRuntime.h"
#include "base/NextTurn.h"
#include "narration/NarrationTask.h"
#include "narration/VoiceController.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"

#include <QHash>

#include <memory>

// The assistant's voice: push-to-talk switched by the setting, and assistant texts read aloud.

namespace {

// Runs as a narration flow of its own, so other narration stops it and it stops other narration;
// the settings are read when it starts.
QCoro::Task<> speakAgentResponseTask(QPointer<AppState> state, QString text, QString provider, QString playbackId,
                                     std::shared_ptr<NarrationCancellation> cancellation) {
  // Runs once the narrator has registered it.
  const NextTurn registered;
  co_await registered;
  if (!state || cancellation->isCancelled()) co_return;
  const QString elevenLabsKey =
      provider == QLatin1String("elevenlabs") ? state->settings->effectiveElevenLabsKey() : QString();
  VoiceNarrator::NarrationRequest request =
      VoiceController::narrationRequest(*state->settings, provider, elevenLabsKey, state->voiceStore->rate());
  request.text = text;
  request.title = QStringLiteral("Agent Response");
  request.selectionID = playbackId;
  auto narrating = state->voice->generateNarration(request, cancellation);
  co_await narrating;
  if (!state) co_return;
  // The narrator has said what failed; that stays, and no success is claimed over it, nor over
  // a reply that other narration or a stop cut off.
  if (const QString failure = state->voiceStore->error(); !failure.isEmpty()) {
    state->agent->setVoiceStatus(failure);
    co_return;
  }
  state->agent->setVoiceStatus(QStringLiteral("Voice mode ready"));
  if (!cancellation->isCancelled()) state->statusStore->setCurrent(QStringLiteral("Speaking agent response"));
}

}  // namespace

void AppState::toggleAgentVoiceInput() {
  if (settings->quizVoiceInputEnabled()) {
    agentVoiceInputController->toggle(agentVoiceInputRuntime());
    return;
  }
  agent->setVoiceStatus(QStringLiteral("Voice input disabled"));
  statusStore->setCurrent(QStringLiteral("Voice input disabled"));
}

QString AppState::stripMarkdownForSpeech(const QString& text) { return AgentController::speechText(text); }

QString AppState::agentResponseSpeechProvider() const { return AgentController::replySpeechEngine(settings.get()); }

void AppState::speakAgentResponse(const QString& text) {
  const QString provider = agentResponseSpeechProvider();
  QString spoken = stripMarkdownForSpeech(text);
  // The local voice is given numbers spelled out; the cloud voices read them themselves.
  if (provider == QLatin1String("kokoro")) spoken = VoiceNarrator::normalizeForSpeech(spoken);
  if (spoken.trimmed().isEmpty()) {
    statusStore->setCurrent(QStringLiteral("No agent response to speak"));
    return;
  }
  agent->setVoiceStatus(QStringLiteral("Speaking response..."));
  pauseAudioInputsForSpeech();
  // Stable within this run only, as the playback id needs to be.
  const QString playbackId = QStringLiteral("agent-response-") + QString::number(qHash(text));
  auto cancellation = std::make_shared<NarrationCancellation>();
  QCoro::Task<> speaking = speakAgentResponseTask(this, spoken, provider, playbackId, cancellation);
  voice->registerTask({std::move(speaking), cancellation}, playbackId);
}
