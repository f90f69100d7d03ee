#include "live/records/LiveTranscriptBlock.h"

#include <algorithm>

QList<LiveTranscriptBlock> LiveTranscriptBlock::blocks(const QList<LiveTranscriptSegment>& segments, qint64 windowMs) {
  QList<LiveTranscriptBlock> result;
  for (const LiveTranscriptSegment& segment : segments) {
    if (!result.isEmpty() && segment.startMs() - result.last().startMs < windowMs) {
      LiveTranscriptBlock& block = result.last();
      block.endMs = std::max(block.endMs, segment.endMs());
      if (block.text.isEmpty()) {
        block.text = segment.text();
      } else if (!segment.text().isEmpty()) {
        block.text += QLatin1Char(' ') + segment.text();
      }
      block.segmentIDs.insert(segment.id());
      continue;
    }
    result.append(
        LiveTranscriptBlock{segment.id(), segment.startMs(), segment.endMs(), segment.text(), {segment.id()}});
  }
  return result;
}
