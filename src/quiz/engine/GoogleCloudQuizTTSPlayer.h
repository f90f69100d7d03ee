#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "platform/audio/AudioFilePlayer.h"
#include "quiz/engine/QuizSpeechServices.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class LocalSpeechService;
class SpeechSynthesizer;

// Speaks quiz questions aloud, one item at a time, from one of three sources: MP3 audio from the
// Google Cloud text-to-speech service, a WAV file (a local Kokoro synthesis made by the model
// service), or the platform voice. It reports progress through onUpdate every 0.12 s and the
// natural end of an item through onPlaybackFinished. It also makes the Kokoro files that the quiz's
// question audio caches.
//
// Main thread only. Every new item and every stop() ends the current one first; a cloud request or
// a synthesis still under way when that happens is dropped when it comes back. The player never
// touches the quiz store: the owner binds onUpdate to it.
class GoogleCloudQuizTTSPlayer : public QObject {
  Q_OBJECT
 public:
  static inline const QString errorDomain = QStringLiteral("GoogleCloudQuizTTSPlayer");
  enum ErrorCode {
    missingAPIKey = 1,
    invalidURL = 2,
    replyErrorWithoutCode = 3,
    emptyAudio = 4,
    noTextToSynthesize = 10,
  };

  // Where the cloud voice is asked, below the service's base URL.
  static inline const QString synthesizePath = QStringLiteral("/v1/text:synthesize");
  static constexpr std::chrono::seconds cloudRequestTimeout{60};
  static constexpr std::chrono::milliseconds progressInterval{120};
  // The Kokoro voices the player accepts, "af_heart" (the default, always present) first.
  static const QStringList& knownKokoroVoices();
  // The voice that speaks for a Kokoro voice setting: the setting when it names a known voice,
  // else the first known one.
  static QString kokoroVoiceFor(const QString& setting);
  // The name of the file a Kokoro synthesis writes in its folder.
  static inline const QString kokoroChunkFileName = QStringLiteral("chunk-000.wav");

  // Audio as the cloud voice sent it (MP3).
  struct CloudAudio {
    QByteArray bytes;
  };

  // Uses the services' Kokoro synthesis, audio output and clock.
  explicit GoogleCloudQuizTTSPlayer(QuizSpeechServices services = QuizSpeechServices(), QObject* parent = nullptr);
  ~GoogleCloudQuizTTSPlayer() override;

  // The client the cloud requests go through (the application's one); without one the player makes
  // its own on first use.
  void setHttpClient(HttpClient* http);

  // Rates the player plays at: 0.5 to 3.0 in steps of 0.25, halves rounded away from zero.
  static float quantizedRate(float rate);

  // Ends the current item at once, without onPlaybackFinished, and deletes a remembered Kokoro
  // folder. The rate stays.
  void stop();
  // Speaks `text` with the Google Cloud voice `voiceName` at normal speed. A blank text only stops.
  // Fails with the request's error (see synthesizeGoogleSpeech) or when the audio cannot be played;
  // the player is then idle.
  QCoro::Task<Result<void>> speak(QString text, QString apiKey, QString voiceName);
  // The MP3 audio of `text` from the cloud service. The key travels in a header, never in the URL,
  // and no error text names the URL or the key. Fails with missingAPIKey for a blank key,
  // invalidURL when the endpoint's address is unusable, the HTTP status with the reply's error
  // message ("Google TTS HTTP <status>" without one) outside 2xx, the reply's error code (else
  // replyErrorWithoutCode) for an error in a 2xx reply, and emptyAudio without usable audio.
  QCoro::Task<Result<CloudAudio>> synthesizeGoogleSpeech(QString text, QString apiKey, QString voiceName);
  // Speaks `text` with the platform voice (`voiceIdentifier` when it names one, else US English) at
  // the quantised `rate`; the duration is an estimate of 3.1 words a second at rate 1. A blank text
  // only stops.
  void speakNative(const QString& text, const std::optional<QString>& voiceIdentifier, float rate);
  // Plays an audio file at the quantised `rate`. With removeFolderWhenDone its folder is deleted
  // by the next stop() or item. Fails when the file cannot be read or played; the player is then
  // idle but keeps the folder to delete.
  Result<void> playFile(const QString& path, bool removeFolderWhenDone, float rate);
  // Pauses or resumes the current item; a file item that has played to its end plays again from
  // the start. Nothing without an item.
  void togglePause();
  // A WAV file of `text` in Kokoro's `voice` (a voice outside knownKokoroVoices() is "af_heart")
  // at `speed` clamped to 0.5 to 2.0, made by the model service in a fresh private folder that the
  // caller owns; a missing voice is installed first. The text is normalised for speech first;
  // nothing left fails with noTextToSynthesize. Uses no state of the player.
  QCoro::Task<Result<QString>> synthesizeKokoroFile(QString text, QString voice, float speed);

  float rate() const { return rate_; }
  double duration() const { return duration_; }
  double currentTime() const { return currentTime_; }
  bool usingNativeSpeech() const { return usingNativeSpeech_; }
  // Sound is coming out.
  bool isPlaying() const;
  // The audio player of the current file or cloud item; null for platform speech and while idle.
  AudioFilePlayer* player() const { return player_.get(); }
  SpeechSynthesizer& synthesizer() const { return *synthesizer_; }
  const std::optional<QString>& kokoroTempDirectory() const { return kokoroTempDirectory_; }
  // How many times stop() was called from outside: an owner that waited for audio of its own
  // drops it when this moved meanwhile.
  quint64 stopRequests() const { return stopRequests_; }

  // (is playing, current time, duration, rate) on every change and every progress tick.
  std::function<void(bool, double, double, float)> onUpdate;
  // The current item has played to its end.
  std::function<void()> onPlaybackFinished;

 private:
  HttpClient& http();
  void endItem();
  void startProgressTimer();
  void stopProgressTimer();
  void advanceProgress();
  void sendUpdate();
  void postFinishPlayback(quint64 item);
  void finishPlayback(quint64 item);
  Result<void> startAudio(Result<std::unique_ptr<AudioFilePlayer>> prepared, float rate);

  QuizSpeechServices services_;
  Clock& clock_;
  QPointer<HttpClient> http_;
  std::unique_ptr<HttpClient> ownHttp_;
  std::unique_ptr<AudioFilePlayer> player_;
  std::unique_ptr<SpeechSynthesizer> synthesizer_;
  std::optional<QString> kokoroTempDirectory_;
  std::unique_ptr<Clock::RepeatingTimer> progressTimer_;
  float rate_ = 1.0f;
  double duration_ = 0;
  double currentTime_ = 0;
  bool usingNativeSpeech_ = false;
  // Every item and every stop takes a new number; what comes back for an older one is dropped.
  quint64 item_ = 0;
  quint64 stopRequests_ = 0;
};
