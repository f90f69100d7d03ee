/*
 * Picks a decoder for a path or for a block of bytes: libsndfile is tried first, and FFmpeg only
 * when that fails. When both fail, the caller gets FFmpeg's reason and libsndfile's is dropped.
 */
#include "platform/audio/AudioFileReader.h"

#include "platform/audio/FfmpegReader.h"
#include "platform/audio/SndFileReader.h"

#include <QFileInfo>

Result<std::unique_ptr<AudioFileReader>> AudioFileReader::open(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return fail(QStringLiteral("The audio file %1 does not exist").arg(path));
  if (!info.isFile()) return fail(QStringLiteral("%1 is not an audio file").arg(path));
  if (auto read = SndFileReader::open(path)) return read;
  auto decoded = FfmpegReader::open(path);
  if (decoded) return decoded;
  // Only the message is wrapped. The domain and code pass through unchanged, so a caller can still
  // tell noAudio from other failures.
  return std::unexpected(
      Error{QStringLiteral("Could not read the audio file %1: %2").arg(path, decoded.error().message),
            decoded.error().domain, decoded.error().code});
}

Result<std::unique_ptr<AudioFileReader>> AudioFileReader::open(const QByteArray& bytes) {
  if (bytes.isEmpty()) return fail(QStringLiteral("The audio data is empty"));
  if (auto read = SndFileReader::open(bytes)) return read;
  auto decoded = FfmpegReader::open(bytes);
  if (decoded) return decoded;
  return std::unexpected(Error{QStringLiteral("Could not read the audio data: %1").arg(decoded.error().message),
                               decoded.error().domain, decoded.error().code});
}
