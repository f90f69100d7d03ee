#pragma once

#include "live/records/LiveTranscriptBlock.h"
#include "live/views/LivePanelActions.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <optional>

class LiveModeStore;
class LiveTranscriptRow;
class ProgressTransition;
class QScrollArea;

// The transcript of a replayed session, one row per block, following playback: the block being
// heard is highlighted, and whenever playback moves on to another segment (not when the list
// first appears) the list glides to centre that segment's block. A click on a row seeks to the
// block's start; a drag over its text still selects it.
//
// Rows are made a batch at a time, from the top as the reader scrolls down, or down to a block
// playback reaches, so a two-hour session does not build a thousand rows at once. The list places
// its rows itself, each measured once for the list's width: a new row, a moved highlight or a
// glide costs the same in a long session as in a short one (a box layout would measure every row
// again for each of them). Only a change of width measures them all again.
class LiveReplayTranscriptList : public QWidget {
  Q_OBJECT
 public:
  static constexpr int rowBatch = 40;
  static constexpr int rowSpacing = 4;
  static constexpr int horizontalPadding = 8;
  static constexpr int verticalPadding = 7;
  static constexpr std::chrono::milliseconds scrollDuration{250};

  LiveReplayTranscriptList(LiveModeStore& store, LivePanelActions actions, QList<LiveTranscriptBlock> blocks,
                           QWidget* parent = nullptr);

  const QList<LiveTranscriptBlock>& blocks() const { return blocks_; }
  // The rows made so far, in block order from the first.
  const QList<LiveTranscriptRow*>& rows() const { return rows_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The block of the segment being heard, when it has a row.
  std::optional<qsizetype> activeIndex() const { return active_; }
  // The scroll position the list last headed for to centre a block; none before the first.
  std::optional<int> scrollTarget() const { return scrollTarget_; }
  // Ends a glide at its target now.
  void finishScrolling();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followPlayback();
  void setActive(std::optional<qsizetype> index);
  // Makes rows for every block up to `index` (within the list).
  void makeRowsThrough(qsizetype index);
  void loadRowsNearBottom();
  // Places the rows from `from` on below the one before it, and sizes the list to hold them all.
  void placeRows(qsizetype from);
  void centre(qsizetype index);
  void glideTo(int value);
  std::optional<qsizetype> rowIndexOf(QObject* object) const;

  QPointer<LiveModeStore> store_;
  LivePanelActions actions_;
  QList<LiveTranscriptBlock> blocks_;
  QHash<QUuid, qsizetype> blockOfSegment_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  // The width the rows were measured for.
  int placedWidth_ = -1;
  QList<LiveTranscriptRow*> rows_;
  std::optional<qsizetype> active_;
  // The segment last followed; the list moves only when playback reaches another one.
  std::optional<QUuid> seenSegment_;
  // A press on a row, kept until its release tells a click from a drag.
  std::optional<qsizetype> pressedRow_;
  QPoint pressedAt_;
  ProgressTransition* glide_ = nullptr;
  int glideFrom_ = 0;
  int glideTo_ = 0;
  std::optional<int> scrollTarget_;
};
