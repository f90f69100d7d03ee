/*
 * Creates an audio file through libsndfile, appends float frames to it and closes it. The open
 * handle is the state the calls share: create sets it, write needs it and close clears it. Call
 * close yourself to learn whether the file was finished, since the destructor closes too but drops
 * the error.
 */
#include "platform/audio/FloatAudioFileWriter.h"

#include <QFile>

#include <sndfile.h>

Result<std::unique_ptr<FloatAudioFileWriter>> FloatAudioFileWriter::create(const QString& path, int sampleRate,
                                                                           int channels, FileFormat format) {
  if (sampleRate < 1 || channels < 1) return fail(QStringLiteral("An audio file needs a sample rate and a channel"));
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format == FileFormat::pcm16Wav ? SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE
                                               : SF_FORMAT_CAF | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!file) {
    return fail(
        QStringLiteral("Couldn't create the audio file %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr))));
  }
  // Samples past full scale are cut off instead of wrapping round to the other extreme.
  if (format == FileFormat::pcm16Wav) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::unique_ptr<FloatAudioFileWriter>(new FloatAudioFileWriter(file, channels));
}

FloatAudioFileWriter::~FloatAudioFileWriter() { (void)close(); }

Result<void> FloatAudioFileWriter::write(const float* interleaved, qint64 frames) {
  if (!file_) return fail(QStringLiteral("The audio file is already closed"));
  auto* file = static_cast<SNDFILE*>(file_);
  // Both counts are in frames, not samples: 1024 stereo frames take 2048 floats. A short write
  // counts as a failure even if part of it reached the file.
  if (sf_writef_float(file, interleaved, frames) != frames) {
    return fail(QStringLiteral("Couldn't write the audio file: %1").arg(QString::fromUtf8(sf_strerror(file))));
  }
  return {};
}

Result<void> FloatAudioFileWriter::close() {
  if (!file_) return {};
  auto* file = static_cast<SNDFILE*>(file_);
  // Cleared before closing, so that a failed close is not tried again on a handle libsndfile has
  // already released.
  file_ = nullptr;
  if (sf_close(file) != 0) return fail(QStringLiteral("Couldn't finish the audio file"));
  return {};
}
