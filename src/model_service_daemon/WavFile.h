#pragma once

#include "base/Error.h"

#include <QString>

#include <cstdint>
#include <vector>

// Writes mono 16-bit PCM as a WAV file. The file appears whole or not at all: it is written beside
// its final name and renamed into place, which replaces a link at that name instead of following it.
Result<void> writeWavFile(const QString& path, const std::vector<std::int16_t>& samples, int sampleRate);
