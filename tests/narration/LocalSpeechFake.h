#pragma once

#include "base/Clock.h"
#include "narration/LocalSpeechService.h"
#include "support/AudioSignals.h"

#include <QList>
#include <QSet>

#include <functional>
#include <optional>

// The local speech engines as narration sees them: records every call and writes a short tone
// where the service would write speech, unless the script makes the call fail. A held call
// answers only after `holdSeconds` on the clock.
class LocalSpeechFake final : public LocalSpeechService {
 public:
  struct Call {
    QString engine;
    QString text;
    QString voice;
    float speed = 0;
    QString language;
    qint64 totalSteps = 0;
    QString output;
  };

  explicit LocalSpeechFake(Clock& clock) : clock_(clock) {}

  QCoro::Task<LocalSpeechResult> synthesizeKokoro(QString text, QString voice, float speed, QString output,
                                                  QString language) override {
    calls.append({QStringLiteral("kokoro"), text, voice, speed, language, 0, output});
    auto answering = answer(calls.last());
    co_return co_await answering;
  }

  QCoro::Task<LocalSpeechResult> synthesizeSupertonic(QString text, QString voice, QString language, qint64 totalSteps,
                                                      float speed, QString output) override {
    calls.append({QStringLiteral("supertonic"), text, voice, speed, language, totalSteps, output});
    auto answering = answer(calls.last());
    co_return co_await answering;
  }

  bool isVoiceInstalled(const QString& voice) override {
    voiceChecks.append(voice);
    return installed.contains(voice);
  }

  QCoro::Task<LocalSpeechResult> ensureVoiceDownloaded(QString voice) override {
    downloads.append(voice);
    installed.insert(voice);
    co_return LocalSpeechResult{};
  }

  QList<Call> calls;
  QStringList voiceChecks;
  QStringList downloads;
  QSet<QString> installed;
  // The failure of a call, or none for success.
  std::function<std::optional<LocalSpeechFailure>(const Call&)> failure;
  double holdSeconds = 0;
  double chunkSeconds = 0.4;

 private:
  QCoro::Task<LocalSpeechResult> answer(Call call) {
    if (holdSeconds > 0) {
      auto pause =
          clock_.sleep(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(holdSeconds)));
      co_await pause;
    }
    if (failure) {
      if (std::optional<LocalSpeechFailure> failed = failure(call)) co_return std::unexpected(*failed);
    }
    const Result<void> written = AudioSignals::writeTone(call.output, {.seconds = chunkSeconds, .sampleRate = 8000});
    if (!written) co_return std::unexpected(LocalSpeechFailure::from(written.error()));
    co_return LocalSpeechResult{};
  }

  Clock& clock_;
};
