#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "platform/audio/AudioRecorder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptureBackend;

// Records one spoken utterance from the microphone into a private WAV file (16 kHz, mono, 16-bit
// PCM) while it watches the input level, and tells its owner when the speaker has started or
// finished talking. It transcribes nothing: finishRecording() hands the file to the owner.
//
// Two ways of listening: `answer` calibrates the room's noise floor over the first 0.55 s and then
// reports the end of an utterance (0.85 s of quiet after confirmed speech, or 10 s of speech);
// `bargeIn` reports sustained loud input, such as the user talking over spoken output. The level
// is read every 0.12 s on the clock, as the average power in dB below full scale.
//
// The quiz controller and the assistant's push-to-talk each own one. Main thread only; the
// callbacks are called on it, and a callback may finish or cancel the recording.
class GoogleCloudSpeechTranscriber : public QObject {
  Q_OBJECT
 public:
  static inline const QString errorDomain = QStringLiteral("GoogleCloudSpeechTranscriber");
  enum ErrorCode { microphonePermissionDenied = 1, couldNotStartRecording = 2, noActiveRecording = 3 };

  enum class MeteringMode { answer, bargeIn };

  // Where the levels come from: the recording's own meter, unless another source is given.
  class LevelSource {
   public:
    virtual ~LevelSource() = default;
    // The average power since the last reading, in dB (0 at full scale, negative below).
    virtual float averagePower() = 0;
  };

  // bargeIn: a level above it counts as speech.
  static constexpr float bargeInPowerThreshold = -24.0f;
  // answer: calibration time from the start of recording.
  static constexpr double baselineCalibrationDuration = 0.55;
  // answer: start threshold above the baseline.
  static constexpr float speechStartMargin = 10.0f;
  // answer: end threshold above the baseline.
  static constexpr float speechEndBaselineMargin = 7.0f;
  // answer: end threshold below the utterance's peak.
  static constexpr float speechEndPeakDrop = 14.0f;
  // answer: the start threshold is never below it.
  static constexpr float quietSpeechFloor = -50.0f;
  // answer: longest utterance, counted from its start.
  static constexpr double maximumAnswerDuration = 10.0;
  // answer: loud time that confirms speech.
  static constexpr double minimumAnswerSpeechDuration = 0.12;
  // bargeIn: loud time that confirms speech, and the time after the start during which nothing is
  // evaluated.
  static constexpr double minimumBargeInDuration = 0.35;
  // answer: quiet time after speech that ends the utterance.
  static constexpr double trailingSilenceDuration = 0.85;
  // How often the level is read.
  static constexpr std::chrono::milliseconds meterInterval{120};

  // capture: the microphone's server; null is the sound server. clock: null is Clock::shared().
  explicit GoogleCloudSpeechTranscriber(std::shared_ptr<CaptureBackend> capture = nullptr, Clock* clock = nullptr,
                                        QObject* parent = nullptr);
  ~GoogleCloudSpeechTranscriber() override;

  // Starts a new recording, first cancelling the running one (its file is deleted and all four
  // callbacks are dropped, so the owner sets them after this returns). There is no microphone
  // permission to ask for on this system. Fails with the file system's reason when the private
  // folder or the file cannot be made, and with couldNotStartRecording ("Could not start
  // microphone recording") when the microphone cannot be opened; the transcriber is then idle.
  Result<void> startRecording(MeteringMode mode);
  // Stops the recording and returns its file, which stays on disk and belongs to the caller. The
  // silence and speech callbacks stay; the meter-event and level callbacks are dropped. Fails with
  // noActiveRecording ("No active recording") when nothing is recording.
  Result<QString> finishRecording();
  // Stops the recording and deletes its file; drops all four callbacks. Harmless when idle.
  void cancel();

  // The running recording; null while idle. Its isRecording() turns false when the microphone's
  // stream ends by itself.
  AudioRecorder* recorder() const { return recorder_.get(); }
  bool isRecording() const { return recorder_ && recorder_->isRecording(); }
  const std::optional<QString>& recordingURL() const { return recordingURL_; }
  MeteringMode meteringMode() const { return meteringMode_; }
  std::optional<float> baselinePower() const { return baselinePower_; }

  // The level shown for a power: 0 below -58 dB, rising evenly to 1 at -12 dB and above.
  static double levelForPower(float power);

  // Reads levels from `source` instead of the recording's meter (tests feed levels this way);
  // null goes back to the meter.
  void setLevelSource(std::shared_ptr<LevelSource> source) { levelSource_ = std::move(source); }

  // answer mode: the utterance has ended (at most once per recording).
  std::function<void()> onSilence;
  // bargeIn mode: sustained speech was heard (at most once per recording).
  std::function<void()> onSpeech;
  // One diagnostic line per detection event ("speech_detected power=-20.0 baseline=-55.0").
  std::function<void(const QString&)> onMeterEvent;
  // The level, 0 to 1, on every tick while recording.
  std::function<void(double)> onPowerLevel;

 private:
  Result<QString> recordingFolder();
  void resetDetectionState();
  void startMeterTimer();
  void stopMeterTimer();
  void evaluateMeter();
  // False when a callback ended the recording it was called for.
  bool emitMeterEvent(const QString& line);
  void evaluateBargeIn(float power, Clock::TimePoint now, Clock::Duration elapsed);
  void evaluateAnswer(float power, Clock::TimePoint now, Clock::Duration elapsed);
  bool stillRecording(quint64 recording) const { return recorder_ && recordingNumber_ == recording; }

  std::shared_ptr<CaptureBackend> capture_;
  Clock& clock_;
  std::shared_ptr<LevelSource> levelSource_;
  std::optional<QString> folder_;

  std::unique_ptr<AudioRecorder> recorder_;
  std::optional<QString> recordingURL_;
  std::unique_ptr<Clock::RepeatingTimer> meterTimer_;
  std::optional<Clock::TimePoint> recordingStartedAt_;
  std::optional<Clock::TimePoint> silenceStartedAt_;
  std::optional<Clock::TimePoint> speechStartedAt_;
  bool answerSpeechDetected_ = false;
  bool silenceCallbackFired_ = false;
  bool speechCallbackFired_ = false;
  MeteringMode meteringMode_ = MeteringMode::answer;
  std::vector<float> baselineSamples_;
  std::optional<float> baselinePower_;
  std::optional<float> recentSpeechPeak_;
  // Every start takes a new number, so a callback that ended its recording is noticed.
  quint64 recordingNumber_ = 0;
};
