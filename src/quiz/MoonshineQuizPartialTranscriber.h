#pragma once

#include "base/Error.h"

#include <QString>

// The on-device recogniser of spoken answers as they are being said, held by the shared listening
// session. On-device speech input is switched off in this build: preparing it fails at once with
// one fixed error that callers may show as it stands or recognise by domain and code, and nothing
// ever fills latestTranscript. Making one loads nothing and touches no file or device.
class MoonshineQuizPartialTranscriber {
 public:
  static inline const QString errorDomain = QStringLiteral("MoonshineQuizPartialTranscriber");
  static constexpr int disabledCode = 1;

  // The words heard so far; the listening session empties it whenever it is released.
  QString latestTranscript;

  // Never readies a recogniser: fails with errorDomain, disabledCode and "Local speech input is
  // disabled in this build.".
  Result<void> prepare() const;
};
