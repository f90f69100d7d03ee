/*
 * Records one utterance to a file and runs a small state machine over its loudness on a repeating
 * timer. startRecording() clears earlier state and starts the timer; each tick takes one power
 * reading, reports it as a level and passes it to the barge-in or answer detector. Detectors only
 * report, so the recording runs on until finishRecording() hands over the file or cancel() deletes
 * it. Callbacks may do either in the middle of a tick, so the code after them checks the recording
 * number before touching state again.
 */
#include "quiz/GoogleCloudSpeechTranscriber.h"

#include "model_service/PrivateWorkFolders.h"
#include "platform/audio/PulseCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// What the recogniser of spoken answers reads: 16 kHz mono.
constexpr CaptureFormat answerRecordingFormat{16000, 1};

// Whether `span` lasts at least `seconds`, counted in the clock's own units so that ticks of
// exactly that length count.
bool transcriberSpanReaches(Clock::Duration span, double seconds) {
  // Rounding to a whole count turns 0.12 into exactly 120000000, so one 120 ms tick reaches a 0.12
  // s limit.
  return span >= Clock::Duration(std::llround(seconds * 1e9));
}

// A format with one placeholder ignores `second`. Both arguments are doubles, so formats may use
// only floating-point conversions.
QString meterEventLine(const char* format, double first, double second = 0) {
  return QString::asprintf(format, first, second);
}
}  // namespace

GoogleCloudSpeechTranscriber::GoogleCloudSpeechTranscriber(std::shared_ptr<CaptureBackend> capture, Clock* clock,
                                                           QObject* parent)
    : QObject(parent), capture_(std::move(capture)), clock_(clock ? *clock : Clock::shared()) {}

GoogleCloudSpeechTranscriber::~GoogleCloudSpeechTranscriber() { cancel(); }

double GoogleCloudSpeechTranscriber::levelForPower(float power) {
  // The range is 46 dB wide: -58 gives 0, -35 gives 23 / 46 = 0.5, and -12 or louder gives 1.
  if (power < -58.0f) return 0;
  return (double(std::min(power, -12.0f)) + 58.0) / 46.0;
}

Result<QString> GoogleCloudSpeechTranscriber::recordingFolder() {
  // One private folder for the transcriber's recordings, made again if something removed it.
  if (folder_ && QFileInfo(*folder_).isDir()) return *folder_;
  auto made = PrivateWorkFolders::create(QStringLiteral("quiz-stt-"));
  if (!made) return std::unexpected(made.error());
  // Stored only on success, so after a failure the next call tries again.
  folder_ = *made;
  return *made;
}

Result<void> GoogleCloudSpeechTranscriber::startRecording(MeteringMode mode) {
  // No permission prompt on this system: access to the microphone is the sound server's to give.
  cancel();
  const auto folder = recordingFolder();
  if (!folder) return std::unexpected(folder.error());
  const QString file = *folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                       QStringLiteral(".wav");
  if (!capture_) capture_ = std::make_shared<PulseCapture>();
  auto started = AudioRecorder::record(*capture_, file, answerRecordingFormat);
  if (!started) {
    // Errors from outside the recorder's own domain pass through unchanged; the recorder's own
    // become one fixed message.
    if (started.error().domain != AudioRecorder::errorDomain()) return std::unexpected(started.error());
    return fail(errorDomain, couldNotStartRecording, QStringLiteral("Could not start microphone recording"));
  }
  // Members are set only once recording has begun, so a failed start leaves the idle state that
  // cancel() made.
  recorder_ = std::move(*started);
  recordingURL_ = file;
  recordingStartedAt_ = clock_.now();
  ++recordingNumber_;
  resetDetectionState();
  meteringMode_ = mode;
  startMeterTimer();
  return {};
}

Result<QString> GoogleCloudSpeechTranscriber::finishRecording() {
  if (!recorder_ || !recordingURL_) {
    return fail(errorDomain, noActiveRecording, QStringLiteral("No active recording"));
  }
  stopMeterTimer();
  recorder_->stop();
  recorder_.reset();
  // Taking the path out of the member keeps a later cancel() from deleting a file the caller now
  // owns.
  const QString file = *std::exchange(recordingURL_, std::nullopt);
  recordingStartedAt_.reset();
  resetDetectionState();
  onMeterEvent = nullptr;
  onPowerLevel = nullptr;
  return file;
}

void GoogleCloudSpeechTranscriber::cancel() {
  stopMeterTimer();
  if (recorder_) recorder_->stop();
  recorder_.reset();
  // The path is still set only if finishRecording() has not handed the file over.
  if (recordingURL_) QFile::remove(*recordingURL_);
  recordingURL_.reset();
  recordingStartedAt_.reset();
  resetDetectionState();
  onSilence = nullptr;
  onSpeech = nullptr;
  onMeterEvent = nullptr;
  onPowerLevel = nullptr;
}

void GoogleCloudSpeechTranscriber::resetDetectionState() {
  silenceStartedAt_.reset();
  speechStartedAt_.reset();
  answerSpeechDetected_ = false;
  silenceCallbackFired_ = false;
  speechCallbackFired_ = false;
  baselineSamples_.clear();
  baselinePower_.reset();
  recentSpeechPeak_.reset();
}

void GoogleCloudSpeechTranscriber::startMeterTimer() {
  stopMeterTimer();
  meterTimer_ = clock_.startRepeating(meterInterval, this, [this] { evaluateMeter(); });
}

void GoogleCloudSpeechTranscriber::stopMeterTimer() {
  if (meterTimer_) meterTimer_->stop();
  meterTimer_.reset();
}

bool GoogleCloudSpeechTranscriber::emitMeterEvent(const QString& line) {
  const quint64 recording = recordingNumber_;
  // Calls a copy, because the callback may cancel the recording, which clears the member while it
  // runs.
  if (auto report = onMeterEvent) report(line);
  return stillRecording(recording);
}

void GoogleCloudSpeechTranscriber::evaluateMeter() {
  // When the stream has ended by itself the ticks do nothing, but recorder_ stays, so
  // finishRecording() can still return the file.
  if (!recorder_ || !recorder_->isRecording()) return;
  // A callback may cancel and start anew, leaving recorder_ set again; only the number tells the
  // two recordings apart.
  const quint64 recording = recordingNumber_;
  const Clock::TimePoint now = clock_.now();
  const Clock::Duration elapsed = recordingStartedAt_ ? now - *recordingStartedAt_ : Clock::Duration::zero();
  const float power = levelSource_ ? levelSource_->averagePower() : recorder_->averagePower();
  if (auto report = onPowerLevel) {
    report(levelForPower(power));
    if (!stillRecording(recording)) return;
  }
  if (meteringMode_ == MeteringMode::bargeIn) {
    evaluateBargeIn(power, now, elapsed);
  } else {
    evaluateAnswer(power, now, elapsed);
  }
}

void GoogleCloudSpeechTranscriber::evaluateBargeIn(float power, Clock::TimePoint now, Clock::Duration elapsed) {
  // Nothing counts during the first moments of a recording.
  if (speechCallbackFired_ || !transcriberSpanReaches(elapsed, minimumBargeInDuration)) return;
  if (power <= bargeInPowerThreshold) {
    speechStartedAt_.reset();
    return;
  }
  if (!speechStartedAt_) {
    speechStartedAt_ = now;
    return;
  }
  if (transcriberSpanReaches(now - *speechStartedAt_, minimumBargeInDuration)) {
    // Set before the call: a callback that starts a new recording resets this flag, and setting it
    // afterwards would silence that recording.
    speechCallbackFired_ = true;
    if (auto report = onSpeech) report();
  }
}

void GoogleCloudSpeechTranscriber::evaluateAnswer(float power, Clock::TimePoint now, Clock::Duration elapsed) {
  if (silenceCallbackFired_) return;
  if (!baselinePower_) {
    baselineSamples_.push_back(power);
    if (!transcriberSpanReaches(elapsed, baselineCalibrationDuration)) return;
    std::vector<float> sorted = baselineSamples_;
    std::sort(sorted.begin(), sorted.end());
    // At least one sample is averaged, even if the first tick comes late. Five samples of -60,
    // -58, -57, -55 and -30 use the quietest two, giving a baseline of -59.
    const size_t quieter = std::max<size_t>(sorted.size(), 2) / 2;
    // The average of the quieter half: a word said during calibration does not raise the floor.
    baselinePower_ =
        float(std::accumulate(sorted.begin(), sorted.begin() + std::ptrdiff_t(quieter), 0.0) / double(quieter));
    if (!emitMeterEvent(meterEventLine("baseline_ready db=%.1f", double(*baselinePower_)))) return;
  }
  const float baseline = *baselinePower_;

  if (!answerSpeechDetected_) {
    // A baseline of -59 gives max(-49, -50) = -49; in a quieter room at -70 the floor of -50
    // applies.
    const float threshold = std::max(baseline + speechStartMargin, quietSpeechFloor);
    if (power <= threshold) {
      // One quiet tick discards the candidate, so speech must be loud on consecutive ticks to be
      // confirmed.
      speechStartedAt_.reset();
      recentSpeechPeak_.reset();
      return;
    }
    if (!speechStartedAt_) {
      speechStartedAt_ = now;
      recentSpeechPeak_ = power;
      emitMeterEvent(meterEventLine("speech_candidate power=%.1f threshold=%.1f", double(power), double(threshold)));
      return;
    }
    recentSpeechPeak_ = std::max(recentSpeechPeak_.value_or(power), power);
    if (transcriberSpanReaches(now - *speechStartedAt_, minimumAnswerSpeechDuration)) {
      answerSpeechDetected_ = true;
      // speechStartedAt_ is kept, since the maximum duration counts from the first loud tick.
      silenceStartedAt_.reset();
      emitMeterEvent(meterEventLine("speech_detected power=%.1f baseline=%.1f", double(power), double(baseline)));
    }
    return;
  }

  const float peak = std::max(recentSpeechPeak_.value_or(power), power);
  recentSpeechPeak_ = peak;
  // With baseline -59 and peak -20 the end threshold is max(-52, -34) = -34; a soft speaker
  // peaking at -45 gets max(-52, -59) = -52. The peak only rises, so the threshold never falls
  // during an utterance.
  const float endThreshold = std::max(baseline + speechEndBaselineMargin, peak - speechEndPeakDrop);
  // Tested before the level, so steady noise above the end threshold cannot keep the utterance
  // open.
  if (speechStartedAt_ && transcriberSpanReaches(now - *speechStartedAt_, maximumAnswerDuration)) {
    silenceCallbackFired_ = true;
    if (!emitMeterEvent(QStringLiteral("utterance_max_duration"))) return;
    if (auto report = onSilence) report();
    return;
  }
  if (power > endThreshold) {
    // Any louder tick restarts the quiet count, so short pauses between words do not add up.
    silenceStartedAt_.reset();
    return;
  }
  if (!silenceStartedAt_) {
    silenceStartedAt_ = now;
    emitMeterEvent(
        meterEventLine("utterance_end_candidate power=%.1f threshold=%.1f", double(power), double(endThreshold)));
    return;
  }
  // At exact 0.12 s ticks this holds on the eighth tick after the first quiet one, at 0.96 s.
  if (transcriberSpanReaches(now - *silenceStartedAt_, trailingSilenceDuration)) {
    silenceCallbackFired_ = true;
    if (!emitMeterEvent(meterEventLine("utterance_end_submit power=%.1f", double(power)))) return;
    if (auto report = onSilence) report();
  }
}
