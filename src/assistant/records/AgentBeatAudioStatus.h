#pragma once

#include "base/StoredEnum.h"

// How far the narration of one walkthrough step or beat has come. Read from a model's beat by its
// exact name; a name it does not know reads as no status.
enum class AgentBeatAudioStatus { pending, generating, ready, playing, done };

template <>
struct StoredEnumCases<AgentBeatAudioStatus> {
  static constexpr std::array<std::pair<AgentBeatAudioStatus, std::string_view>, 5> cases{{
      {AgentBeatAudioStatus::pending, "pending"},
      {AgentBeatAudioStatus::generating, "generating"},
      {AgentBeatAudioStatus::ready, "ready"},
      {AgentBeatAudioStatus::playing, "playing"},
      {AgentBeatAudioStatus::done, "done"},
  }};
};
