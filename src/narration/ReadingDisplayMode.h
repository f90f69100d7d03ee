#pragma once

#include "base/StoredEnum.h"

#include <QString>

// How narration is shown while it plays: the read-along highlight on the page, or the words one
// at a time in the speed reader.
enum class ReadingDisplayMode { karaoke, orp };

template <>
struct StoredEnumCases<ReadingDisplayMode> {
  static constexpr std::array<std::pair<ReadingDisplayMode, std::string_view>, 2> cases{{
      {ReadingDisplayMode::karaoke, "karaoke"},
      {ReadingDisplayMode::orp, "orp"},
  }};
};

// The name shown in the player bar and in status messages.
inline QString readingDisplayModeLabel(ReadingDisplayMode mode) {
  return mode == ReadingDisplayMode::orp ? QStringLiteral("ORP") : QStringLiteral("Karaoke");
}
