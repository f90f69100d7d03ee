#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

// One spoken word and where it lies in the audio, in seconds.
struct SpokenWord {
  QString text;
  double startTime = 0;
  double endTime = 0;
};

// What a synthesiser made of one text: mono 16-bit samples at their rate and the words in the
// order they are spoken, whichever engine spoke them.
struct SpokenAudio {
  std::vector<std::int16_t> samples;
  int sampleRate = 0;
  QList<SpokenWord> words;

  double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
  // The samples as a whole 16-bit PCM WAV file, little-endian, to be written or opened in memory.
  QByteArray wavBytes() const;
};

// `samples` of mono 16-bit PCM at `sampleRate` as a whole WAV file, little-endian.
QByteArray pcm16WavBytes(const std::vector<std::int16_t>& samples, int sampleRate);
