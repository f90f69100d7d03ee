#pragma once

#include <QString>

// One timed piece of recognised speech as the transcriber reports it; times in seconds from the
// start of the session's audio. Word starts are marked by "▁" (U+2581) in `text`.
struct LiveToken {
  QString text;
  double startTime = 0;
  double endTime = 0;

  bool operator==(const LiveToken&) const = default;
};
