#pragma once

#include "retrieval/LiveTranscriptSegment.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

// A paragraph of a live transcript: the segments whose starts fall within one window of the
// paragraph's first start. It takes the id of its first segment, so rebuilding the blocks as
// segments arrive keeps every block's identity and the transcript rows stay put.
struct LiveTranscriptBlock {
  QUuid id;
  qint64 startMs = 0;
  qint64 endMs = 0;
  QString text;  // the non-empty segment texts joined by single spaces, untrimmed
  QSet<QUuid> segmentIDs;

  // Groups segments in the order given: a segment joins the last block while its start is less
  // than `windowMs` after the block's start, and opens a new block otherwise.
  static QList<LiveTranscriptBlock> blocks(const QList<LiveTranscriptSegment>& segments, qint64 windowMs);

  bool operator==(const LiveTranscriptBlock&) const = default;
};
