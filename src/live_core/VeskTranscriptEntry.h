#pragma once

#include <QString>

#include <optional>

// One transcribed utterance of a recording front end's session, with its translation when one was
// made. An absent translation or language differs from an empty one.
struct VeskTranscriptEntry {
  qint64 startMs = 0;  // from the start of the session
  QString text;
  std::optional<QString> translation;
  std::optional<QString> sourceLanguage;  // a tag such as "en" or "en-US"
  std::optional<QString> targetLanguage;

  bool operator==(const VeskTranscriptEntry&) const = default;
};
