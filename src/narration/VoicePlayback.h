#pragma once

#include "platform/language/TextRange.h"

#include <QString>

#include <optional>

// The narration player's state as the narrator publishes it: copied whole on every change.
struct VoicePlaybackSnapshot {
  bool visible = false;
  bool loading = false;     // pages read, first audio not yet there
  bool generating = false;  // audio is being synthesised
  QString generationStatus;
  std::optional<double> generationProgress;  // 0 ... 1; none when no share is known
  bool playing = false;
  double currentTime = 0;  // seconds
  double duration = 0;     // seconds of loaded audio
  float rate = 1.0f;       // the snapped speaking rate, 0.5 ... 3.0
  QString title;
  QString engineDescription;
  std::optional<int> pageStart;
  std::optional<int> pageEnd;
  std::optional<QString> selectionID;  // none for page narration
  std::optional<QString> error;

  bool operator==(const VoicePlaybackSnapshot&) const = default;
};

// Where in its page's text the playing chunk is: what the read-along highlight follows.
struct NarrationPagePosition {
  int page = 0;
  double fraction = 0;  // of the page's text spoken, 0 ... 1
  std::optional<TextRange> chunkRawRange;
  std::optional<QString> chunkText;
  double chunkFraction = 0;  // of the playing chunk spoken, 0 ... 1

  bool operator==(const NarrationPagePosition&) const = default;
};
