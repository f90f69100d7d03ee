#pragma once

#include "narration/speech/SpeechPreparation.h"

// The narrator: reads text aloud through the engine in effect. For now it carries the text
// preparation it inherits (VoiceNarrator::normalizeForSpeech, VoiceNarrator::ChunkDescriptorWithRange
// and the rest); playback and synthesis join it here.
class VoiceNarrator : public SpeechPreparation {};
