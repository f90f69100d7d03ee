#include "retrieval/LiveTranscriptionProcessor.h"

#include <cmath>
#include <limits>

namespace {

// Seconds to whole milliseconds toward zero. Times that are not numbers count as 0 and huge ones
// are clamped, where a plain conversion would be undefined.
qint64 toMilliseconds(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  if (std::isnan(ms)) return 0;
  constexpr double limit = 9223372036854775807.0;  // rounds to 2^63
  if (ms >= limit) return std::numeric_limits<qint64>::max();
  if (ms <= -limit) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(ms);
}

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

}  // namespace

LiveTranscriptionProcessor::LiveTranscriptionProcessor(int suggestionMinCharDelta, int suggestionThrottleMs,
                                                       int tailChars, int searchLimit, int dedupWindow)
    : suggestionMinCharDelta_(suggestionMinCharDelta),
      suggestionThrottleMs_(suggestionThrottleMs),
      tailChars_(tailChars),
      searchLimit_(searchLimit),
      dedupWindow_(dedupWindow) {}

std::optional<LiveTranscriptSegment> LiveTranscriptionProcessor::makeSegment(const QList<LiveToken>& tokens) const {
  if (tokens.isEmpty()) return std::nullopt;
  QString text;
  for (const LiveToken& token : tokens) text += token.text;
  text.replace(QChar(0x2581), QChar(u' '));
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  return LiveTranscriptSegment(QUuid::createUuid(), toMilliseconds(tokens.first().startTime),
                               toMilliseconds(tokens.last().endTime), text);
}

QString LiveTranscriptionProcessor::transcriptTail(const QString& transcript, int tailChars) {
  const QString trimmed = transcript.trimmed();
  if (tailChars <= 0) return {};
  if (trimmed.size() <= tailChars) return trimmed;
  qsizetype start = trimmed.size() - tailChars;
  // A cut between the halves of a surrogate pair keeps the whole character: stepping forward
  // instead could leave nothing.
  if (trimmed[start].isLowSurrogate() && trimmed[start - 1].isHighSurrogate()) --start;
  // A cut inside a word would search for a fragment of it: skip to the next word's start.
  qsizetype at = start;
  if (at > 0 && isWordCharacter(trimmed[at]) && isWordCharacter(trimmed[at - 1])) {
    while (at < trimmed.size() && isWordCharacter(trimmed[at])) ++at;
  }
  while (at < trimmed.size() && !isWordCharacter(trimmed[at])) ++at;
  // A tail that is all one word has no later word start; it is searched as it is.
  if (at == trimmed.size()) return trimmed.sliced(start);
  return trimmed.sliced(at);
}

QList<LiveSourceSuggestion> LiveTranscriptionProcessor::suggestNow(const QString& transcript, qint64 elapsedMs,
                                                                   const DocumentSearchIndex& index) const {
  const QString query = transcriptTail(transcript, tailChars_);
  if (query.isEmpty() || index.isEmpty()) return {};
  QList<LiveSourceSuggestion> suggestions;
  for (const DocumentSearchResult& result : index.search(query, searchLimit_)) {
    suggestions.append(LiveSourceSuggestion{QUuid::createUuid(), elapsedMs, result.pageIndex, result.heading,
                                            result.snippet, result.highlightTerm, result.score});
  }
  return suggestions;
}
