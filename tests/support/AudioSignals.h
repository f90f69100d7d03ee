#pragma once

#include "base/Error.h"

#include <QString>

#include <span>
#include <vector>

// Test signals: tones written as audio files, and measures of what an output played.
namespace AudioSignals {

struct Tone {
  double frequency = 440;
  double seconds = 1;
  int sampleRate = 24000;
  int channels = 1;
  float amplitude = 0.5f;
  qint64 firstFrame = 0;  // the tone's phase starts as if this many frames had gone before
  int format = 0;         // a libsndfile format; 0 is 16-bit PCM WAV
};

// Writes the tone with libsndfile (WAV, FLAC, MP3, ... as `format` says).
Result<void> writeTone(const QString& path, const Tone& tone);

// The frequency of a steady tone from its rising zero crossings (interpolated between samples).
double dominantFrequency(std::span<const float> samples, int sampleRate);
double rms(std::span<const float> samples);
// The amplitude of one frequency in the samples (a single-bin Fourier measure): about the tone's
// amplitude when the tone is there, near 0 when it is not. Tells mixed tones apart.
double toneAmplitude(std::span<const float> samples, int sampleRate, double frequency);
// The index after the last sample louder than `threshold`, 0 when none is.
qint64 audibleEnd(std::span<const float> samples, float threshold = 0.01f);
// The index of the first sample louder than `threshold`, samples.size() when none is.
qint64 audibleStart(std::span<const float> samples, float threshold = 0.01f);

}  // namespace AudioSignals
