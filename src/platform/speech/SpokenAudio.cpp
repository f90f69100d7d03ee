/*
 * Builds a mono 16-bit WAV file in memory: a 44-byte header, field by field, then the samples.
 * Each number is turned little-endian before its bytes are copied, so the result is the same on a
 * big-endian machine.
 */
#include "platform/speech/SpokenAudio.h"

#include <QtEndian>

namespace {
void appendLittleEndian32(QByteArray& out, quint32 value) {
  const quint32 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), 4);
}

void appendLittleEndian16(QByteArray& out, quint16 value) {
  const quint16 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), 2);
}
}  // namespace

QByteArray pcm16WavBytes(const std::vector<std::int16_t>& samples, int sampleRate) {
  const quint32 dataBytes = static_cast<quint32>(samples.size() * sizeof(std::int16_t));
  QByteArray wav;
  wav.reserve(44 + qsizetype(dataBytes));
  wav.append("RIFF");
  // The size leaves out the 8 bytes before what it counts, so 44 becomes 36: 100 samples are 200
  // bytes and give 236.
  appendLittleEndian32(wav, 36 + dataBytes);
  wav.append("WAVEfmt ");
  appendLittleEndian32(wav, 16);
  appendLittleEndian16(wav, 1);  // PCM
  appendLittleEndian16(wav, 1);  // mono
  appendLittleEndian32(wav, static_cast<quint32>(sampleRate));
  // Bytes per second, at 2 bytes a sample.
  appendLittleEndian32(wav, static_cast<quint32>(sampleRate) * 2);
  appendLittleEndian16(wav, 2);
  appendLittleEndian16(wav, 16);
  wav.append("data");
  appendLittleEndian32(wav, dataBytes);
  for (const std::int16_t sample : samples) appendLittleEndian16(wav, static_cast<quint16>(sample));
  return wav;
}

QByteArray SpokenAudio::wavBytes() const { return pcm16WavBytes(samples, sampleRate); }
