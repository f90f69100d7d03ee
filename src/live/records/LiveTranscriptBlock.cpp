#include "live/records/LiveTranscriptBlock.h"

#include "live/records/LiveClockText.h"

#include <QStringList>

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

QString LiveTranscriptBlock::transcriptText(const QList<LiveTranscriptSegment>& segments,
                                            const std::optional<QString>& partial, qint64 partialMs) {
  QStringList lines;
  const auto addLine = [&lines](qint64 ms, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    lines << QLatin1Char('[') + liveClockText(std::max<qint64>(ms, 0)) + QStringLiteral("] ") + trimmed;
  };
  for (const LiveTranscriptBlock& block : blocks(segments, displayWindowMs)) addLine(block.startMs, block.text);
  if (partial) addLine(partialMs, *partial);
  return lines.join(QStringLiteral("\n\n"));
}
