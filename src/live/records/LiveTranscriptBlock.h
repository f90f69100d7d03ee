#pragma once

#include "retrieval/LiveTranscriptSegment.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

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
  // The window every transcript shown or copied is grouped with.
  static constexpr qint64 displayWindowMs = 5000;
  // The transcript as it is copied: one "[m:ss] text" line per block of five seconds, then the
  // partial words (absent for a saved session) stamped with `partialMs`, lines apart by a blank
  // line. Texts are trimmed, blank ones dropped, negative times read as 0; empty when nothing is
  // left.
  static QString transcriptText(const QList<LiveTranscriptSegment>& segments, const std::optional<QString>& partial,
                                qint64 partialMs);

  bool operator==(const LiveTranscriptBlock&) const = default;
};
