#pragma once

#include "base/StoredEnum.h"

// Where the current turn of the spoken quiz stands. The live-quiz trace names it by its word
// (storedText), which converts back exactly (fromStoredText).
enum class QuizLiveVoicePhase {
  idle,
  speakingQuestion,
  bargeInDetected,
  listeningForAnswer,
  silenceDetected,
  transcribing,
  answered
};

template <>
struct StoredEnumCases<QuizLiveVoicePhase> {
  static constexpr std::array<std::pair<QuizLiveVoicePhase, std::string_view>, 7> cases{{
      {QuizLiveVoicePhase::idle, "idle"},
      {QuizLiveVoicePhase::speakingQuestion, "speakingQuestion"},
      {QuizLiveVoicePhase::bargeInDetected, "bargeInDetected"},
      {QuizLiveVoicePhase::listeningForAnswer, "listeningForAnswer"},
      {QuizLiveVoicePhase::silenceDetected, "silenceDetected"},
      {QuizLiveVoicePhase::transcribing, "transcribing"},
      {QuizLiveVoicePhase::answered, "answered"},
  }};
};
