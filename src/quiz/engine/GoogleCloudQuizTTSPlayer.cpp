/*
 * Runs the playback of one quiz item at a time, either through an AudioFilePlayer or through the
 * platform voice. Every start goes through endItem(), which clears the old item and raises item_;
 * then speakNative() or startAudio() sets rate, duration and time and starts the progress timer.
 * Ticks, pauses and ends report through sendUpdate(). The end of an item comes back as a queued
 * call carrying its item number, and finishPlayback() ignores it when item_ has moved on since.
 */
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"

#include "narration/LocalSpeechService.h"
#include "narration/synthesis/KokoroSynthesizer.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/net/HttpClient.h"
#include "platform/speech/SpeechSynthesizer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
// How far from its end a file item counts as played through, so that a resume starts it again.
constexpr double playedThroughMargin = 0.05;
// Words a second the platform voice is taken to speak at rate 1.
constexpr double platformWordsPerSecond = 3.1;
constexpr float slowestQuizSpeechRate = 0.5f;
constexpr float fastestQuizSpeechRate = 3.0f;
}  // namespace

// clock_ is bound from services_, not from the moved-from parameter, which works because services_
// is declared before clock_. It is a reference, so a clock passed in must outlive the player.
GoogleCloudQuizTTSPlayer::GoogleCloudQuizTTSPlayer(QuizSpeechServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), clock_(services_.clock ? *services_.clock : Clock::shared()) {
  if (!services_.outputs) services_.outputs = [] { return std::make_unique<PulseAudioOutput>(); };
  if (!services_.localSpeech) services_.localSpeech = LocalSpeechService::modelService();
  synthesizer_ = std::make_unique<SpeechSynthesizer>(services_.outputs);
  connect(synthesizer_.get(), &SpeechSynthesizer::finished, this, [this] {
    if (usingNativeSpeech_) postFinishPlayback(item_);
  });
  connect(synthesizer_.get(), &SpeechSynthesizer::failed, this, [this](const QString& message) {
    if (!usingNativeSpeech_) return;
    qWarning().noquote() << "The platform voice could not speak:" << message;
    stopProgressTimer();
    sendUpdate();
  });
}

// The callbacks are cleared first because endItem() closes with an update, which would call the
// owner from a half-destroyed player.
GoogleCloudQuizTTSPlayer::~GoogleCloudQuizTTSPlayer() {
  onUpdate = nullptr;
  onPlaybackFinished = nullptr;
  endItem();
}

void GoogleCloudQuizTTSPlayer::setHttpClient(HttpClient* http) { http_ = http; }

HttpClient& GoogleCloudQuizTTSPlayer::http() {
  if (http_) return *http_;
  if (!ownHttp_) ownHttp_ = std::make_unique<HttpClient>(&clock_);
  return *ownHttp_;
}

// The voices the model service speaks, in the same order: "af_heart" first.
const QStringList& GoogleCloudQuizTTSPlayer::knownKokoroVoices() { return KokoroSynthesizer::voices(); }

QString GoogleCloudQuizTTSPlayer::kokoroVoiceFor(const QString& setting) {
  return knownKokoroVoices().contains(setting) ? setting : knownKokoroVoices().constFirst();
}

float GoogleCloudQuizTTSPlayer::quantizedRate(float rate) {
  // Tested first because NaN would pass through the comparisons below; infinity gives 1.0 too.
  // Otherwise 1.1 becomes 4.4, then 4, so 1.0, while 1.125 becomes 4.5, then 5, so 1.25.
  if (!std::isfinite(rate)) return 1.0f;
  if (rate >= fastestQuizSpeechRate) return fastestQuizSpeechRate;
  return float(std::round(double(std::max(rate, slowestQuizSpeechRate)) * 4.0) / 4.0);
}

bool GoogleCloudQuizTTSPlayer::isPlaying() const {
  return (player_ && player_->isPlaying()) || (usingNativeSpeech_ && synthesizer_->isAudible());
}

void GoogleCloudQuizTTSPlayer::stop() {
  ++stopRequests_;
  endItem();
}

// The number rises first, so whatever is still on its way for the old item no longer matches. The
// audio player goes before its folder, so the file is let go before it is deleted, and the update
// comes last so that the owner sees the cleared values.
void GoogleCloudQuizTTSPlayer::endItem() {
  ++item_;
  stopProgressTimer();
  player_.reset();
  if (synthesizer_->isSpeaking()) synthesizer_->stopSpeaking();
  if (kokoroTempDirectory_) {
    QDir(*kokoroTempDirectory_).removeRecursively();
    kokoroTempDirectory_.reset();
  }
  duration_ = 0;
  currentTime_ = 0;
  usingNativeSpeech_ = false;
  sendUpdate();
}

void GoogleCloudQuizTTSPlayer::speakNative(const QString& text, const std::optional<QString>& voiceIdentifier,
                                           float rate) {
  endItem();
  const QString spoken = text.trimmed();
  if (spoken.isEmpty()) return;
  rate_ = quantizedRate(rate);
  usingNativeSpeech_ = true;
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const auto words = spoken.split(whiteSpace, Qt::SkipEmptyParts).size();
  // 31 words take 10 s at rate 1 and 5 s at rate 2.
  duration_ = double(std::max<qsizetype>(words, 1)) / std::max(double(rate_) * platformWordsPerSecond, 1.0);
  currentTime_ = 0;
  synthesizer_->speak(SpeechUtterance{spoken, voiceIdentifier, rate_});
  startProgressTimer();
  sendUpdate();
}

Result<void> GoogleCloudQuizTTSPlayer::playFile(const QString& path, bool removeFolderWhenDone, float rate) {
  endItem();
  // Set after endItem(), which would otherwise delete the folder about to be played, and before
  // startAudio(), so a failed start keeps it too. The whole folder goes, so the file needs one of
  // its own.
  if (removeFolderWhenDone) kokoroTempDirectory_ = QFileInfo(path).absolutePath();
  return startAudio(AudioFilePlayer::prepare(path, services_.outputs), rate);
}

Result<void> GoogleCloudQuizTTSPlayer::startAudio(Result<std::unique_ptr<AudioFilePlayer>> prepared, float rate) {
  if (!prepared) return std::unexpected(prepared.error());
  rate_ = quantizedRate(rate);
  std::unique_ptr<AudioFilePlayer> player = std::move(*prepared);
  player->setRate(rate_);
  const quint64 item = item_;
  player->onFinished = [this, item] { postFinishPlayback(item); };
  if (auto played = player->play(); !played) return std::unexpected(played.error());
  player_ = std::move(player);
  usingNativeSpeech_ = false;
  duration_ = player_->duration();
  currentTime_ = 0;
  startProgressTimer();
  sendUpdate();
  return {};
}

void GoogleCloudQuizTTSPlayer::togglePause() {
  // Paused speech keeps its timer running: advanceProgress() holds the estimate while nothing is
  // audible. Only a paused file stops it.
  if (usingNativeSpeech_) {
    if (synthesizer_->isPaused()) {
      synthesizer_->continueSpeaking();
    } else if (synthesizer_->isSpeaking()) {
      synthesizer_->pauseSpeaking();
    }
    sendUpdate();
    return;
  }
  if (!player_) return;
  if (player_->isPlaying()) {
    player_->pause();
    stopProgressTimer();
  } else {
    // With a duration of 4.0 s, a position of 3.96 starts again and 3.9 resumes there.
    if (duration_ > 0 && player_->currentTime() >= duration_ - playedThroughMargin) {
      player_->setCurrentTime(0);
      currentTime_ = 0;
    }
    if (auto played = player_->play(); !played) {
      qWarning().noquote() << "Quiz audio could not resume:" << played.error().message;
    } else {
      startProgressTimer();
    }
  }
  sendUpdate();
}

void GoogleCloudQuizTTSPlayer::startProgressTimer() {
  stopProgressTimer();
  progressTimer_ = clock_.startRepeating(progressInterval, this, [this] { advanceProgress(); });
}

void GoogleCloudQuizTTSPlayer::stopProgressTimer() {
  if (progressTimer_) progressTimer_->stop();
  progressTimer_.reset();
}

void GoogleCloudQuizTTSPlayer::advanceProgress() {
  if (usingNativeSpeech_) {
    // The estimate moves only while the voice is heard: not while it is being made or paused.
    if (synthesizer_->isAudible()) {
      currentTime_ = std::min(currentTime_ + std::chrono::duration<double>(progressInterval).count(), duration_);
    }
  } else if (player_) {
    currentTime_ = player_->currentTime();
  }
  sendUpdate();
}

void GoogleCloudQuizTTSPlayer::sendUpdate() {
  // Called through a copy, so a callback that replaces onUpdate does not destroy the function
  // while it runs.
  if (auto update = onUpdate) update(isPlaying(), currentTime_, duration_, rate_);
}

void GoogleCloudQuizTTSPlayer::postFinishPlayback(quint64 item) {
  // A task of its own: the owner's reaction may end the item whose notice is being delivered.
  QMetaObject::invokeMethod(
      this, [this, item] { finishPlayback(item); }, Qt::QueuedConnection);
}

void GoogleCloudQuizTTSPlayer::finishPlayback(quint64 item) {
  if (item != item_) return;
  // An estimate may be short of the end, so the time is set to the duration. onPlaybackFinished
  // comes last because it may start the next item; player_ stays, so that togglePause() can replay
  // it.
  currentTime_ = duration_;
  stopProgressTimer();
  sendUpdate();
  if (auto finished = onPlaybackFinished) finished();
}
