/*
 * Lays out transcript blocks as rows in a scroll area and keeps them in step with playback. rows_
 * mirrors the start of blocks_, so row i shows block i and one index serves for both. The
 * constructor, followPlayback() and loadRowsNearBottom() ask for more rows through
 * makeRowsThrough(), which hands the new ones to placeRows(). Mouse events on the rows pass
 * through eventFilter(), which turns a click into a seek; the highlight moves when the store
 * reports the new segment.
 */
#include "live/views/LiveReplayTranscriptList.h"

#include "app/views/controls/ProgressTransition.h"
#include "live/LiveModeStore.h"
#include "live/views/LiveTranscriptRow.h"
#include "platform/desktop/ReduceMotion.h"
#include "shell/views/PanelScrollerStyle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

LiveReplayTranscriptList::LiveReplayTranscriptList(LiveModeStore& store, LivePanelActions actions,
                                                   QList<LiveTranscriptBlock> blocks, QWidget* parent)
    : QWidget(parent), store_(&store), actions_(std::move(actions)), blocks_(std::move(blocks)) {
  setObjectName(QStringLiteral("replayTranscript"));
  // Several segments can share a block, so each one's id is mapped to its block's index, and
  // followPlayback() needs no search.
  for (qsizetype index = 0; index < blocks_.size(); ++index) {
    for (const QUuid& segment : blocks_.at(index).segmentIDs) blockOfSegment_.insert(segment, index);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  column_ = new QWidget;
  column_->setObjectName(QStringLiteral("replayColumn"));
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("replayScroll"));
  // The scroll area owns the column from here on. It is not set to resize its widget, so the
  // column keeps the size that placeRows() gives it.
  scroll_->setWidget(column_);
  // The panels' thin scroller over the card's own background, always shown: a bar that came and
  // went would change the rows' width, and every row would be measured again.
  applyMinimalPanelScrollerStyle(scroll_);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->viewport()->installEventFilter(this);
  layout->addWidget(scroll_);

  glide_ = new ProgressTransition(this, [this](double progress) {
    // Progress 0 is glideFrom_ and 1 is glideTo_: from 200 to 600, a progress of 0.25 sets the bar
    // to 300.
    scroll_->verticalScrollBar()->setValue(int(std::lround(glideFrom_ + (glideTo_ - glideFrom_) * progress)));
  });
  QScrollBar* bar = scroll_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &LiveReplayTranscriptList::loadRowsNearBottom);
  // The range is watched as well as the value: if the rows do not fill the view there is nothing
  // to scroll, and no value change would ask for more.
  connect(bar, &QScrollBar::rangeChanged, this, &LiveReplayTranscriptList::loadRowsNearBottom);

  makeRowsThrough(rowBatch - 1);
  // What is heard as the list appears is highlighted where it is; only a later move scrolls.
  seenSegment_ = store.currentReplaySegment();
  followPlayback();
  connect(&store, &Store::changed, this, &LiveReplayTranscriptList::followPlayback);
}

// The rows are made before setActive(), so the block has a row to highlight. The comparison is by
// segment, so a new segment within the same block centres it again. A segment that belongs to no
// block clears the highlight and scrolls nothing.
void LiveReplayTranscriptList::followPlayback() {
  if (!store_) return;
  const std::optional<QUuid> segment = store_->currentReplaySegment();
  const auto found = segment ? blockOfSegment_.constFind(*segment) : blockOfSegment_.cend();
  const std::optional<qsizetype> block =
      found == blockOfSegment_.cend() ? std::nullopt : std::optional<qsizetype>(*found);
  if (block) makeRowsThrough(*block);
  setActive(block);
  if (segment == seenSegment_) return;
  seenSegment_ = segment;
  if (block) centre(*block);
}

void LiveReplayTranscriptList::setActive(std::optional<qsizetype> index) {
  if (index == active_) return;
  if (active_ && *active_ < rows_.size()) rows_[*active_]->setActive(false);
  active_ = index;
  if (active_ && *active_ < rows_.size()) rows_[*active_]->setActive(true);
}

void LiveReplayTranscriptList::makeRowsThrough(qsizetype index) {
  const qsizetype first = rows_.size();
  // Capped at the last block, so callers may ask past the end. With no blocks this is -1 and the
  // loop does not run.
  const qsizetype last = std::min(index, blocks_.size() - 1);
  for (qsizetype i = first; i <= last; ++i) {
    const LiveTranscriptBlock& block = blocks_.at(i);
    // The first, third, fifth … rows are striped.
    auto* row = new LiveTranscriptRow(block.startMs, block.text, active_ == i, false, i % 2 == 0, column_);
    row->setProperty("blockId", block.id);
    row->setCursor(Qt::PointingHandCursor);
    row->installEventFilter(this);
    // A press on the text goes to the child widget first, so the children are watched too.
    for (QWidget* child : row->findChildren<QWidget*>()) child->installEventFilter(this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    row->show();
    rows_ << row;
  }
  if (rows_.size() > first) placeRows(first);
}

void LiveReplayTranscriptList::placeRows(qsizetype from) {
  const int width = scroll_->viewport()->width();
  // A new width makes the old heights wrong, so the rows are then placed from the first, whatever
  // the caller asked for.
  if (width != placedWidth_) from = 0;
  placedWidth_ = width;
  const int rowWidth = std::max(1, width - 2 * horizontalPadding);
  // QRect's bottom() is top + height - 1, hence the + 1. A row at 7 with height 30 has its bottom
  // at 36, so the next starts at 41, leaving the gap of 4.
  int top = from == 0 ? verticalPadding : rows_.at(from - 1)->geometry().bottom() + 1 + rowSpacing;
  for (qsizetype i = from; i < rows_.size(); ++i) {
    LiveTranscriptRow* row = rows_.at(i);
    const int height = row->hasHeightForWidth() ? row->heightForWidth(rowWidth) : row->sizeHint().height();
    row->setGeometry(horizontalPadding, top, rowWidth, height);
    top += height + rowSpacing;
  }
  const int bottom = rows_.isEmpty() ? 2 * verticalPadding : top - rowSpacing + verticalPadding;
  // Resized last, because this can change the bar's range and lead back here through
  // loadRowsNearBottom(). By then these rows are in place.
  column_->resize(width, bottom);
}

void LiveReplayTranscriptList::loadRowsNearBottom() {
  if (rows_.size() >= blocks_.size() || !isVisible()) return;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  // Loads when less than half a view remains below: with a maximum of 3000 and a view 600 high,
  // from 2700 on. With 40 rows made, the next call goes through index 79.
  if (bar->value() >= bar->maximum() - scroll_->viewport()->height() / 2) makeRowsThrough(rows_.size() + rowBatch - 1);
}

void LiveReplayTranscriptList::centre(qsizetype index) {
  // Rows below it as well, so the block can come to the middle rather than the bottom edge.
  makeRowsThrough(index + rowBatch / 2);
  if (!isVisible() || index >= rows_.size()) return;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  // The scroll value that puts the row's middle at the view's middle: a centre at 1000 in a view
  // 400 high gives 800. Near either end the clamp stops it at the edge.
  const int middle = rows_.at(index)->geometry().center().y() - scroll_->viewport()->height() / 2;
  glideTo(std::clamp(middle, bar->minimum(), bar->maximum()));
}

void LiveReplayTranscriptList::glideTo(int value) {
  scrollTarget_ = value;
  // Starts from where the bar is now, so a glide cut short by another goes on without a jump. Both
  // ends are set before the transition is rewound to 0.
  glideFrom_ = scroll_->verticalScrollBar()->value();
  glideTo_ = value;
  glide_->moveTo(0, std::chrono::milliseconds(0), true);
  glide_->moveTo(1, scrollDuration, ReduceMotion::enabled());
}

void LiveReplayTranscriptList::finishScrolling() { glide_->finish(); }

std::optional<qsizetype> LiveReplayTranscriptList::rowIndexOf(QObject* object) const {
  for (QObject* at = object; at && at != column_; at = at->parent()) {
    if (auto* row = qobject_cast<LiveTranscriptRow*>(at)) {
      const qsizetype index = rows_.indexOf(row);
      if (index >= 0) return index;
    }
  }
  return std::nullopt;
}

bool LiveReplayTranscriptList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport()) {
    // A change of height alone leaves the measured rows as they are.
    if (event->type() == QEvent::Resize && scroll_->viewport()->width() != placedWidth_) placeRows(0);
    return QWidget::eventFilter(watched, event);
  }
  // Watched, not taken: the text under the pointer still selects as it is dragged over.
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      pressedRow_ = rowIndexOf(watched);
      pressedAt_ = mouse->globalPosition().toPoint();
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Taking the press out means one press gives at most one seek, even if a child passes the
    // release on to its row. The second press of a double-click is a MouseButtonDblClick and sets
    // nothing here.
    const std::optional<qsizetype> pressed = std::exchange(pressedRow_, std::nullopt);
    const bool click =
        (mouse->globalPosition().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance();
    if (mouse->button() == Qt::LeftButton && pressed && click && pressed == rowIndexOf(watched) &&
        actions_.seekReplay) {
      actions_.seekReplay(blocks_.at(*pressed).startMs);
    }
  }
  return QWidget::eventFilter(watched, event);
}
