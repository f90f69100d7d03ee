#pragma once

#include "platform/audio/AudioFileReader.h"

// The libsndfile side of AudioFileReader: formats with exact frame counts and cheap seeking.
namespace SndFileReader {
Result<std::unique_ptr<AudioFileReader>> open(const QString& path);
Result<std::unique_ptr<AudioFileReader>> open(const QByteArray& bytes);
}  // namespace SndFileReader
