#pragma once

#include "platform/audio/AudioFileReader.h"

// The FFmpeg side of AudioFileReader, for what libsndfile does not read (M4A/AAC, MP3 and more).
// Opening decodes the stream once to count its frames exactly (container durations are estimates,
// and narration positions are built on these counts); a read behind the last one decodes again
// from the start.
namespace FfmpegReader {
Result<std::unique_ptr<AudioFileReader>> open(const QString& path);
Result<std::unique_ptr<AudioFileReader>> open(const QByteArray& bytes);
}  // namespace FfmpegReader
