/*
 * Gives the model service tests a WAV reader for judging synthesized audio and a protocol server
 * that lives inside the test process. decodeWav turns a file into samples whose length and
 * loudness DecodedWav can report, and InProcessServer ties a server and its thread to one object's
 * lifetime.
 */
#pragma once

#include "model_service/ModelServicePaths.h"
#include "model_service/ModelServiceServer.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

// Mono or multi-channel 16-bit PCM read back from a WAV file.
struct DecodedWav {
  int sampleRate = 0;
  int channels = 0;
  int bitsPerSample = 0;
  std::vector<std::int16_t> samples;

  // Samples of all channels are interleaved, hence the division by both: 96000 samples in 2
  // channels at 48000 Hz last 1 second.
  double seconds() const { return channels ? double(samples.size()) / channels / sampleRate : 0; }

  // Share of 20 ms windows loud enough to be voice rather than silence.
  double voicedFraction() const {
    const size_t window = size_t(sampleRate) / 50;
    size_t voiced = 0, windows = 0;
    // A sample rate below 50 makes the window 0 and ends the loop at once. Samples left over after
    // the last full window are not counted.
    for (size_t start = 0; window && start + window <= samples.size(); start += window, ++windows) {
      double energy = 0;
      for (size_t i = start; i < start + window; ++i) energy += double(samples[i]) * samples[i];
      if (std::sqrt(energy / window) > 300) ++voiced;
    }
    return windows ? double(voiced) / windows : 0;
  }
};

inline std::optional<DecodedWav> decodeWav(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return std::nullopt;
  DecodedWav wav;
  bool haveFormat = false;
  // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size. Unknown
  // ones are skipped.
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(at, 4);
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
    const char* body = bytes.constData() + at + 8;
    // The size comes from the file, so it is checked before the body is read.
    if (at + 8 + qsizetype(size) > bytes.size()) return std::nullopt;
    if (id == "fmt " && size >= 16) {
      if (qFromLittleEndian<quint16>(body) != 1) return std::nullopt;  // PCM only
      wav.channels = qFromLittleEndian<quint16>(body + 2);
      wav.sampleRate = int(qFromLittleEndian<quint32>(body + 4));
      wav.bitsPerSample = qFromLittleEndian<quint16>(body + 14);
      haveFormat = true;
    } else if (id == "data" && haveFormat && wav.bitsPerSample == 16) {
      for (quint32 i = 0; i + 1 < size; i += 2) wav.samples.push_back(qFromLittleEndian<qint16>(body + i));
    }
    // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  // Also reached when the samples are not 16-bit or the data came before the format, as neither
  // adds any samples.
  if (!haveFormat || wav.samples.empty()) return std::nullopt;
  return wav;
}

// A protocol server inside the test process, on the socket the client computes, answering with a
// handler the test chooses.
class InProcessServer {
 public:
  // If there is no path or listening fails, no thread starts, so tests must check listening()
  // first. Whatever the handler captures by reference must outlive this object.
  explicit InProcessServer(ModelServiceServer::Handler handler) : server_(std::move(handler)) {
    const auto path = ModelServicePaths::socketPath();
    listening_ = path && server_.listen(*path).has_value();
    if (listening_) thread_ = std::thread([this] { server_.run(); });
  }
  ~InProcessServer() {
    // stop must come before join, as it is what makes run return on the other thread.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  bool listening() const { return listening_; }

 private:
  ModelServiceServer server_;
  bool listening_ = false;
  std::thread thread_;
};
