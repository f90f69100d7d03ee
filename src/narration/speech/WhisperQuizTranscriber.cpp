/*
 * Answers each transcription request with one fixed failure, ignoring the recording and model
 * name.
 */
#include "narration/speech/WhisperQuizTranscriber.h"

Result<QString> WhisperQuizTranscriber::transcribe(const QString& audioFile, const QString& modelName) const {
  Q_UNUSED(audioFile);
  Q_UNUSED(modelName);
  return fail(errorDomain, disabledCode, QStringLiteral("Local speech input is disabled in this build."));
}
