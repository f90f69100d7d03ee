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
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

LiveReplayTranscriptList::LiveReplayTranscriptList(LiveModeStore& store, LivePanelActions actions,
                                                   QList<LiveTranscriptBlock> blocks, QWidget* parent)
    : QWidget(parent), store_(&store), actions_(std::move(actions)), blocks_(std::move(blocks)) {
  setObjectName(QStringLiteral("replayTranscript"));
  for (qsizetype index = 0; index < blocks_.size(); ++index) {
    for (const QUuid& segment : blocks_.at(index).segmentIDs) blockOfSegment_.insert(segment, index);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  column_ = new QWidget;
  column_->setObjectName(QStringLiteral("replayColumn"));
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(8, 7, 8, 7);
  columnLayout_->setSpacing(rowSpacing);
  columnLayout_->addStretch(1);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("replayScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(column_);
  // The panels' thin scroller over the card's own background.
  applyMinimalPanelScrollerStyle(scroll_);
  layout->addWidget(scroll_);

  glide_ = new ProgressTransition(this, [this](double progress) {
    scroll_->verticalScrollBar()->setValue(int(std::lround(glideFrom_ + (glideTo_ - glideFrom_) * progress)));
  });
  QScrollBar* bar = scroll_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &LiveReplayTranscriptList::loadRowsNearBottom);
  connect(bar, &QScrollBar::rangeChanged, this, &LiveReplayTranscriptList::loadRowsNearBottom);

  makeRowsThrough(rowBatch - 1);
  // What is heard as the list appears is highlighted where it is; only a later move scrolls.
  seenSegment_ = store.currentReplaySegment();
  followPlayback();
  connect(&store, &Store::changed, this, &LiveReplayTranscriptList::followPlayback);
}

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
  const qsizetype last = std::min(index, blocks_.size() - 1);
  for (qsizetype i = rows_.size(); i <= last; ++i) {
    const LiveTranscriptBlock& block = blocks_.at(i);
    // The first, third, fifth … rows are striped.
    auto* row = new LiveTranscriptRow(block.startMs, block.text, active_ == i, false, i % 2 == 0, column_);
    row->setProperty("blockId", block.id);
    row->setCursor(Qt::PointingHandCursor);
    row->installEventFilter(this);
    for (QWidget* child : row->findChildren<QWidget*>()) child->installEventFilter(this);
    // Before the closing stretch.
    columnLayout_->insertWidget(int(i), row);
    rows_ << row;
  }
}

void LiveReplayTranscriptList::loadRowsNearBottom() {
  if (rows_.size() >= blocks_.size() || !isVisible()) return;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  if (bar->value() >= bar->maximum() - scroll_->viewport()->height() / 2) makeRowsThrough(rows_.size() + rowBatch - 1);
}

void LiveReplayTranscriptList::centre(qsizetype index) {
  // Rows below it as well, so the block can come to the middle rather than the bottom edge.
  makeRowsThrough(index + rowBatch / 2);
  // Next turn, once the new rows are shown. The list takes the height its rows need first (the
  // scroll area would give it later), so they stand where they will be drawn, not squeezed.
  QTimer::singleShot(0, this, [this, index] {
    if (!isVisible() || index >= rows_.size()) return;
    const QWidget* viewport = scroll_->viewport();
    const int needed =
        column_->hasHeightForWidth() ? column_->heightForWidth(viewport->width()) : column_->sizeHint().height();
    column_->resize(viewport->width(), std::max(needed, viewport->height()));
    columnLayout_->activate();
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const int middle = rows_.at(index)->geometry().center().y() - viewport->height() / 2;
    glideTo(std::clamp(middle, bar->minimum(), bar->maximum()));
  });
}

void LiveReplayTranscriptList::glideTo(int value) {
  scrollTarget_ = value;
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
  // Watched, not taken: the text under the pointer still selects as it is dragged over.
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      pressedRow_ = rowIndexOf(watched);
      pressedAt_ = mouse->globalPosition().toPoint();
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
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
