#include "platform/speech/SpeechSynthesizer.h"

#include "base/HopJitter.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/speech/EspeakSynthesizer.h"

#include <QMetaObject>

#include <cmath>

namespace {
const QString platformVoiceFallback = QStringLiteral("en-us");

// The engine's speed for an utterance rate: 0.5 is its normal speed, and the speed scales with it.
float espeakSpeedForRate(float rate) {
  if (!std::isfinite(rate) || rate <= 0) rate = SpeechUtterance::normalRate;
  return rate / SpeechUtterance::normalRate;
}

// The utterance as a WAV file in memory; a voice the engine does not have gives way to US English.
Result<QByteArray> synthesizeUtterance(const SpeechUtterance& utterance) {
  EspeakSynthesizer engine;
  const float speed = espeakSpeedForRate(utterance.rate);
  QString voice = utterance.voice.value_or(platformVoiceFallback).trimmed();
  if (voice.isEmpty()) voice = platformVoiceFallback;
  auto speech = engine.synthesize(utterance.text, voice, speed);
  if (!speech && voice != platformVoiceFallback)
    speech = engine.synthesize(utterance.text, platformVoiceFallback, speed);
  if (!speech) return std::unexpected(speech.error());
  return speech->wavBytes();
}
}  // namespace

SpeechSynthesizer::SpeechSynthesizer(AudioFilePlayer::OutputFactory outputs, QObject* parent)
    : QObject(parent), outputs_(std::move(outputs)) {
  if (!outputs_) outputs_ = [] { return std::make_unique<PulseAudioOutput>(); };
  worker_.setMaxThreadCount(1);
}

SpeechSynthesizer::~SpeechSynthesizer() {
  player_.reset();
  worker_.waitForDone();
}

void SpeechSynthesizer::speak(const SpeechUtterance& utterance) {
  stopSpeaking();
  if (utterance.text.trimmed().isEmpty()) return;
  state_ = State::synthesizing;
  const quint64 generation = ++generation_;
  // The synthesizer outlives the job (its destructor waits for the worker); the result reaches it on
  // the main thread, unless it is destroyed first, which drops the queued call.
  worker_.start(HopJitter::around([this, generation, utterance] {
    const Result<QByteArray> wav = synthesizeUtterance(utterance);
    QMetaObject::invokeMethod(
        this, [this, generation, wav] { synthesized(generation, wav); }, Qt::QueuedConnection);
  }));
}

void SpeechSynthesizer::synthesized(quint64 generation, const Result<QByteArray>& wav) {
  if (generation != generation_ || state_ != State::synthesizing) return;
  if (!wav) return fail(wav.error().message);
  auto player = AudioFilePlayer::prepare(*wav, outputs_);
  if (!player) return fail(player.error().message);
  player_ = std::move(*player);
  player_->onFinished = [this, generation] { playerFinished(generation); };
  state_ = State::playing;
  if (paused_) return;
  if (auto played = player_->play(); !played) fail(played.error().message);
}

void SpeechSynthesizer::playerFinished(quint64 generation) {
  if (generation != generation_ || state_ != State::playing) return;
  state_ = State::idle;
  paused_ = false;
  ++generation_;
  // The player goes once it is no longer being called.
  QMetaObject::invokeMethod(
      this, [player = std::shared_ptr<AudioFilePlayer>(std::move(player_))] {}, Qt::QueuedConnection);
  emit finished();
}

void SpeechSynthesizer::fail(const QString& message) {
  stopSpeaking();
  emit failed(message);
}

bool SpeechSynthesizer::stopSpeaking() {
  const bool wasSpeaking = isSpeaking();
  ++generation_;
  state_ = State::idle;
  paused_ = false;
  player_.reset();
  return wasSpeaking;
}

bool SpeechSynthesizer::pauseSpeaking() {
  if (!isSpeaking() || paused_) return false;
  paused_ = true;
  if (player_) player_->pause();
  return true;
}

bool SpeechSynthesizer::continueSpeaking() {
  if (!paused_) return false;
  paused_ = false;
  if (state_ == State::playing && player_) {
    if (auto played = player_->play(); !played) fail(played.error().message);
  }
  return true;
}

bool SpeechSynthesizer::isAudible() const { return state_ == State::playing && !paused_; }
