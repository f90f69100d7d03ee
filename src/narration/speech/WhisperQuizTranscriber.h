#pragma once

#include "base/Error.h"

#include <QString>

// The on-device transcriber of recorded speech (spoken questions and quiz answers). On-device
// speech input is switched off in this build: the object keeps its place for the features that
// hold one, and every transcription fails at once with one fixed error that callers may show as
// it stands or recognise by domain and code. Making one loads nothing and touches no file or
// device. Any thread.
class WhisperQuizTranscriber {
 public:
  static inline const QString errorDomain = QStringLiteral("WhisperQuizTranscriber");
  static constexpr int disabledCode = 1;

  // Never produces text: fails with errorDomain, disabledCode and "Local speech input is disabled
  // in this build.", without reading `audioFile`.
  Result<QString> transcribe(const QString& audioFile, const QString& modelName = {}) const;
};
