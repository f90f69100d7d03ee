/*
 * Makes sine tones as sound files and measures samples with plain arithmetic, so tests can check
 * what was played. The measures keep no state and treat the span as one sequence, so their indices
 * count samples, not frames.
 */
#include "support/AudioSignals.h"

#include <QFile>

#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace AudioSignals {

Result<void> writeTone(const QString& path, const Tone& tone) {
  SF_INFO info{};
  info.samplerate = tone.sampleRate;
  info.channels = tone.channels;
  info.format = tone.format ? tone.format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  // No handle exists after a failed open, so the error is asked for with a null one.
  if (!file) return fail(QString::fromUtf8(sf_strerror(nullptr)));
  const auto frames = qint64(std::llround(tone.seconds * tone.sampleRate));
  std::vector<float> samples(size_t(frames * tone.channels));
  for (qint64 frame = 0; frame < frames; ++frame) {
    // Counting from firstFrame lets one tone continue another: at 24000 Hz, firstFrame 12000
    // starts at t = 0.5 s.
    const double t = double(tone.firstFrame + frame) / tone.sampleRate;
    const auto value = float(tone.amplitude * std::sin(2 * std::numbers::pi * tone.frequency * t));
    for (int channel = 0; channel < tone.channels; ++channel) samples[size_t(frame * tone.channels + channel)] = value;
  }
  const sf_count_t written = sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  if (written != frames) return fail(QStringLiteral("Only %1 of %2 frames were written").arg(written).arg(frames));
  return {};
}

double dominantFrequency(std::span<const float> samples, int sampleRate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      // Samples -0.25 at index 4 and 0.75 at index 5 cross at 4.25. The divisor is never zero,
      // since the first is negative and the second is not.
      const double at = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2 || last <= first) return 0;
  // Crossings enclose one period fewer than their count: 11 crossings over 240 samples at 24000 Hz
  // give 10 / 0.01 s = 1000 Hz.
  return (crossings - 1) / ((last - first) / sampleRate);
}

double rms(std::span<const float> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (const float sample : samples) sum += double(sample) * sample;
  return std::sqrt(sum / double(samples.size()));
}

double toneAmplitude(std::span<const float> samples, int sampleRate, double frequency) {
  if (samples.empty() || sampleRate < 1) return 0;
  double re = 0, im = 0;
  const double step = 2 * std::numbers::pi * frequency / sampleRate;
  for (size_t i = 0; i < samples.size(); ++i) {
    re += samples[i] * std::cos(step * double(i));
    im += samples[i] * std::sin(step * double(i));
  }
  // Combining the cosine and sine sums makes the result independent of phase. Over whole periods a
  // tone of amplitude 0.5 sums to about 0.25 per sample, hence the factor 2.
  return 2 * std::hypot(re, im) / double(samples.size());
}

qint64 audibleEnd(std::span<const float> samples, float threshold) {
  // Counting down to 1 and reading i - 1 keeps the unsigned index from wrapping.
  for (size_t i = samples.size(); i > 0; --i) {
    if (std::abs(samples[i - 1]) > threshold) return qint64(i);
  }
  return 0;
}

qint64 audibleStart(std::span<const float> samples, float threshold) {
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > threshold) return qint64(i);
  }
  return qint64(samples.size());
}

}  // namespace AudioSignals
