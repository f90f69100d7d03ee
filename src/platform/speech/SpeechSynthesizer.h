#pragma once

#include "platform/audio/AudioFilePlayer.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

// One text to speak and how.
struct SpeechUtterance {
  QString text;
  // An espeak-ng voice name ("en-us", "en+f3"); none, or one the engine does not know, is US English.
  std::optional<QString> voice;
  // 0.5 is the voice's normal speed; the speed scales linearly with it (1.0 is twice as fast).
  float rate = normalRate;

  static constexpr float normalRate = 0.5f;
};

// The platform voice: speaks one utterance at a time with espeak-ng. The text is synthesised on a
// worker thread of the synthesizer's own and the samples are played through the audio layer, so
// the voice is heard on the default output like every other sound of the application.
//
// Main thread only. Speaking counts from speak() until the utterance has finished, has failed or
// was stopped; a paused utterance is still speaking. finished() is emitted only when an utterance
// has been spoken to its end: stopping or replacing one emits nothing.
class SpeechSynthesizer : public QObject {
  Q_OBJECT
 public:
  // outputs: where the voice is heard; empty is the sound server's playback stream.
  explicit SpeechSynthesizer(AudioFilePlayer::OutputFactory outputs = {}, QObject* parent = nullptr);
  ~SpeechSynthesizer() override;

  // Stops whatever is being said and starts on `utterance`. A blank text only stops.
  void speak(const SpeechUtterance& utterance);
  // Stops at once; true when something was being said.
  bool stopSpeaking();
  // Holds the voice where it is; true when it was speaking and not yet paused.
  bool pauseSpeaking();
  // Goes on from where it was paused; true when it was paused.
  bool continueSpeaking();

  bool isSpeaking() const { return state_ != State::idle; }
  bool isPaused() const { return paused_; }
  // Sound is coming out: speaking, past the synthesis and not paused.
  bool isAudible() const;

 signals:
  // The utterance has been spoken to its end.
  void finished();
  // The utterance could not be spoken (the engine or the output failed); nothing more comes of it.
  void failed(const QString& message);

 private:
  enum class State { idle, synthesizing, playing };

  void synthesized(quint64 generation, const Result<QByteArray>& wav);
  void playerFinished(quint64 generation);
  void fail(const QString& message);

  AudioFilePlayer::OutputFactory outputs_;
  State state_ = State::idle;
  bool paused_ = false;
  // Every new utterance and every stop takes a new number; work of an older one is dropped.
  quint64 generation_ = 0;
  std::unique_ptr<AudioFilePlayer> player_;
  // One worker: the engine speaks one text at a time anyway. Last, so it waits for its work first.
  QThreadPool worker_;
};
