#pragma once

#include "retrieval/DocumentSearchIndex.h"
#include "retrieval/LiveSourceSuggestion.h"
#include "retrieval/LiveToken.h"
#include "retrieval/LiveTranscriptSegment.h"

#include <QList>
#include <QString>

#include <optional>

// Turns a live session's timed tokens into transcript segments and its transcript into document
// passage suggestions. One processor per session; it never fails.
class LiveTranscriptionProcessor {
 public:
  // The live engine passes 40, 2000, 240, 3 and 6. The character delta, throttle and dedup
  // window are kept for an automatic suggestion pass; suggestNow does not use them.
  LiveTranscriptionProcessor(int suggestionMinCharDelta, int suggestionThrottleMs, int tailChars, int searchLimit,
                             int dedupWindow);

  int suggestionMinCharDelta() const { return suggestionMinCharDelta_; }
  int suggestionThrottleMs() const { return suggestionThrottleMs_; }
  int tailChars() const { return tailChars_; }
  int searchLimit() const { return searchLimit_; }
  int dedupWindow() const { return dedupWindow_; }

  // The tokens' texts joined, each "▁" made a space, trimmed; none for no tokens or no text.
  // Times become milliseconds, truncated toward zero.
  std::optional<LiveTranscriptSegment> makeSegment(const QList<LiveToken>& tokens) const;

  // Searches the index with the transcript's last tailChars characters (from a word start) and
  // makes one suggestion per result, stamped with elapsedMs. Unthrottled, no dedup.
  QList<LiveSourceSuggestion> suggestNow(const QString& transcript, qint64 elapsedMs,
                                         const DocumentSearchIndex& index) const;

  // The search text for a transcript: its last `tailChars` characters, moved forward to a word start.
  static QString transcriptTail(const QString& transcript, int tailChars);

 private:
  int suggestionMinCharDelta_;
  int suggestionThrottleMs_;
  int tailChars_;
  int searchLimit_;
  int dedupWindow_;
};
