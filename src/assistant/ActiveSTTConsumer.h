#pragma once

// The features that can own speech-to-text input; none owning it means the microphone is free.
enum class ActiveSTTConsumer { quiz, agent };
