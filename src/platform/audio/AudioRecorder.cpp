/*
 * Writes captured buffers to a WAV file and meters them on the way. The buffer handler runs on the
 * backend's thread, adds up the squares of channel 0 and writes the samples, while averagePower()
 * takes those sums from the main thread; one mutex guards both the sums and the writer. The
 * handlers own their state through shared pointers rather than pointing at the recorder, which is
 * built only after the stream has opened.
 */
#include "platform/audio/AudioRecorder.h"

#include "platform/audio/FloatAudioFileWriter.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

Result<std::unique_ptr<AudioRecorder>> AudioRecorder::record(CaptureBackend& backend, const QString& path,
                                                             CaptureFormat format) {
  // Checked before the file is created, so a bad format does not replace a file already at the
  // path.
  if (format.sampleRate < 1 || format.channels < 1) {
    return fail(errorDomain(), streamFailed, QStringLiteral("A recording needs a sample rate and a channel"));
  }
  auto writer = FloatAudioFileWriter::create(path, int(format.sampleRate), format.channels,
                                             FloatAudioFileWriter::FileFormat::pcm16Wav);
  if (!writer) return std::unexpected(writer.error());
  auto shared = std::make_shared<Shared>();
  shared->writer = std::move(*writer);
  auto recording = std::make_shared<std::atomic<bool>>(true);

  const std::optional<CaptureSource> source = backend.defaultSource();
  if (!source) {
    // The writer goes first so that the file is closed before it is removed.
    shared->writer.reset();
    QFile::remove(path);
    return fail(errorDomain(), noSource, QStringLiteral("There is no microphone to record from"));
  }
  const int channels = format.channels;
  auto onBuffer = [shared, channels](const CapturedAudio& buffer) {
    // The interleaving below indexes by the recorder's channel count, so a buffer of another shape
    // is dropped, neither metered nor written.
    if (!buffer.hasFloatSamples() || buffer.channelCount != channels || buffer.frameLength == 0) return;
    std::vector<float> interleaved(size_t(buffer.frameLength * channels));
    double squares = 0;
    for (qint64 frame = 0; frame < buffer.frameLength; ++frame) {
      for (int channel = 0; channel < channels; ++channel) {
        const float sample = buffer.floatSample(channel, frame);
        interleaved[size_t(frame * channels + channel)] = sample;
        if (channel == 0) squares += double(sample) * double(sample);
      }
    }
    // Taken only after the interleaving, which needs no shared state, so the main thread waits for
    // less.
    std::lock_guard lock(shared->mutex);
    shared->sumOfSquares += squares;
    shared->sampleCount += buffer.frameLength;
    // The sums above are updated first, so the meter goes on working after a failed write has
    // dropped the writer.
    if (!shared->writer) return;
    if (auto written = shared->writer->write(interleaved.data(), buffer.frameLength); !written) {
      qWarning().noquote() << "Recording cut short:" << written.error().message;
      shared->writer.reset();
    }
  };
  auto onEnded = [recording] { recording->store(false); };
  auto stream = backend.openRecord(source->name, format, std::move(onBuffer), std::move(onEnded));
  if (!stream) {
    shared->writer.reset();
    QFile::remove(path);
    return fail(errorDomain(), streamFailed,
                QStringLiteral("The microphone could not be opened (error %1)").arg(stream.error().code));
  }
  return std::unique_ptr<AudioRecorder>(
      new AudioRecorder(path, std::move(shared), std::move(recording), std::move(*stream)));
}

AudioRecorder::AudioRecorder(QString path, std::shared_ptr<Shared> shared, std::shared_ptr<std::atomic<bool>> recording,
                             std::unique_ptr<CaptureStream> stream)
    : path_(std::move(path)),
      shared_(std::move(shared)),
      recording_(std::move(recording)),
      stream_(std::move(stream)) {}

AudioRecorder::~AudioRecorder() { stop(); }

float AudioRecorder::averagePower() {
  double squares = 0;
  qint64 count = 0;
  {
    std::lock_guard lock(shared_->mutex);
    // Reading also resets, so each call covers just the samples since the one before.
    squares = std::exchange(shared_->sumOfSquares, 0.0);
    count = std::exchange(shared_->sampleCount, 0);
  }
  if (count <= 0) return silencePower;
  const double meanSquare = squares / double(count);
  if (meanSquare <= 0) return silencePower;
  // Ten times the logarithm of the mean square equals twenty times that of its root, so no square
  // root is needed. A constant 0.5 gives a mean square of 0.25 and about -6.02 dB.
  return std::max(silencePower, float(10.0 * std::log10(meanSquare)));
}

void AudioRecorder::stop() {
  // No buffer arrives once the stream is gone, so the file can be finished safely.
  stream_.reset();
  recording_->store(false);
  std::lock_guard lock(shared_->mutex);
  // Empty after a failed write or an earlier stop(), which lets the destructor call stop() again
  // without closing twice.
  if (shared_->writer) {
    if (auto closed = shared_->writer->close(); !closed) qWarning().noquote() << closed.error().message;
    shared_->writer.reset();
  }
}
