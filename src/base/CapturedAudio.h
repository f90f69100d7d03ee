#pragma once

#include <QByteArray>
#include <QList>

#include <cstring>

// One captured audio buffer as the recorders hand it over: planar, one plane per channel, each
// plane `frameLength` native-endian samples of `format`.
struct CapturedAudio {
  enum class SampleFormat { float32, int16, int32 };
  SampleFormat format = SampleFormat::float32;
  double sampleRate = 0;
  int channelCount = 0;
  qint64 frameLength = 0;
  QList<QByteArray> planes;

  // True when every channel holds `frameLength` float samples (a buffer of frame length 0 does).
  bool hasFloatSamples() const {
    if (format != SampleFormat::float32 || channelCount <= 0 || frameLength < 0) return false;
    if (planes.size() < channelCount) return false;
    const qint64 planeBytes = frameLength * qint64(sizeof(float));
    for (int c = 0; c < channelCount; ++c) {
      if (planes[c].size() < planeBytes) return false;
    }
    return true;
  }

  // Sample `frame` of `channel`; only valid when hasFloatSamples(). Copied out rather than read in
  // place, since a plane's bytes need not be aligned for float.
  float floatSample(int channel, qint64 frame) const {
    float sample;
    std::memcpy(&sample, planes[channel].constData() + frame * qint64(sizeof(float)), sizeof sample);
    return sample;
  }
};
