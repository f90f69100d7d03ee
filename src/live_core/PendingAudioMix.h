#pragma once

#include "base/CapturedAudio.h"
#include "live_core/PendingChunks.h"

#include <optional>
#include <vector>

// One buffer for the transcriber and how far the audio it covers reaches.
struct MixedAudio {
  CapturedAudio buffer;  // mono float at the requested rate
  double mixedThroughUptime = 0;
};

// Mixes drained chunks (microphone and device audio interleaved, each mono at its own rate) into
// one mono buffer at `sampleRate`, covering what lies after `after` (everything when none) up to
// the newest chunk's end, and never more than the last maxMixSeconds. Each output frame takes the
// nearest earlier sample of every chunk that covers it, averaged where sources overlap; frames no
// chunk covers are silent. Chunks without a rate or samples are skipped. None when nothing is left
// to mix.
std::optional<MixedAudio> mixPendingAudio(const std::vector<AudioChunk>& chunks, std::optional<double> after,
                                          double sampleRate);

inline constexpr double maxMixSeconds = 30.0;
