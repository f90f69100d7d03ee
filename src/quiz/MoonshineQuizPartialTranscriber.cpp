/*
 * Refuses preparation with one fixed error, leaving latestTranscript as it was.
 */
#include "quiz/MoonshineQuizPartialTranscriber.h"

Result<void> MoonshineQuizPartialTranscriber::prepare() const {
  return fail(errorDomain, disabledCode, QStringLiteral("Local speech input is disabled in this build."));
}
