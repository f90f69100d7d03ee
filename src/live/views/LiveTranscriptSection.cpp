#include "live/views/LiveTranscriptSection.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ToneLabel.h"
#include "live/LiveModeStore.h"
#include "live/views/LiveRelevantPassagesSection.h"
#include "live/views/LiveTranscriptHeader.h"
#include "live/views/LiveTranscriptRow.h"
#include "platform/desktop/ReduceMotion.h"
#include "shell/views/PanelScrollerStyle.h"

#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr double transcriptListBackgroundOpacity = 0.1;
constexpr double headerLineOpacity = 0.6;
// A small spinner shown at 70 %.
constexpr double listeningSpinnerSide = 16 * 0.7;

QWidget* makeTranscriptListeningRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("listening"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);
  layout->addWidget(new ActivitySpinner(listeningSpinnerSide, Palette::mutedInk().current(), row), 0, Qt::AlignVCenter);
  layout->addWidget(
      makeToneLabel(QStringLiteral("Listening…"), FontToken::ui11(), Palette::mutedInk(), "listeningText", row), 0,
      Qt::AlignVCenter);
  layout->addStretch(1);
  return row;
}

// The list's faint inset ground.
void paintTranscriptListGround(QWidget* widget) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, withOpacity(Palette::paper().current(), transcriptListBackgroundOpacity));
  widget->setPalette(palette);
}
}  // namespace

LiveTranscriptSection::LiveTranscriptSection(LiveModeStore& store, LivePanelActions actions, bool sidebar, Clock& clock,
                                             QWidget* parent)
    : QWidget(parent), store_(&store), sidebar_(sidebar) {
  setObjectName(QStringLiteral("transcriptSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new LiveTranscriptHeader(store, false, clock, this);
  layout->addWidget(header_);
  layout->addWidget(new DividerLine(Qt::Horizontal, headerLineOpacity, this));

  column_ = new QWidget;
  column_->setObjectName(QStringLiteral("transcriptColumn"));
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(8, 7, 8, 7);
  columnLayout_->setSpacing(4);
  listening_ = makeTranscriptListeningRow(column_);
  columnLayout_->addWidget(listening_);
  if (sidebar_) {
    column_->setParent(this);
    paintTranscriptListGround(column_);
    layout->addWidget(column_);
  } else {
    bottom_ = new QWidget(column_);
    bottom_->setObjectName(bottomIdentity);
    bottom_->setFixedHeight(1);
    columnLayout_->addWidget(bottom_);
    columnLayout_->addStretch(1);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("transcriptScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setFixedHeight(scrollingHeight);
    scroll_->setWidget(column_);
    // The panels' thin scroller, then the list's own faint ground behind the rows.
    applyMinimalPanelScrollerStyle(scroll_);
    paintTranscriptListGround(scroll_->viewport());
    layout->addWidget(scroll_);
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
      if (keepFromBottom_) {
        bar->setValue(maximum - *keepFromBottom_);
        keepFromBottom_.reset();
      } else if (followBottom_) {
        followToBottom(glideToBottom_);
      }
      loadRowsNearTop();
    });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
      // The glide's own steps; any other move is the user's and ends it.
      if (follow_ && follow_->state() == QAbstractAnimation::Running) {
        if (follow_->currentValue().toInt() == value) return;
        follow_->stop();
        glideToBottom_ = false;
      }
      // Scrolled away from the bottom by the user: the list stays where they put it.
      if (!isAtBottom()) followBottom_ = false;
      loadRowsNearTop();
    });

    layout->addWidget(new DividerLine(Qt::Horizontal, 1, this));
    passages_ = new LiveRelevantPassagesSection(store, std::move(actions), false);
    QScrollArea* passagesScroll = LiveRelevantPassagesSection::inScrollArea(passages_, this);
    passagesScroll->setMaximumHeight(passagesMaximumHeight);
    layout->addWidget(passagesScroll);
  }
  connect(&store, &Store::changed, this, &LiveTranscriptSection::refresh);
  refresh();
}

QList<LiveTranscriptRow*> LiveTranscriptSection::rows() const {
  QList<LiveTranscriptRow*> rows = blockRows_;
  if (liveRow_) rows << liveRow_;
  return rows;
}

bool LiveTranscriptSection::isAtBottom() const {
  if (!scroll_) return true;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  const int allowance = blockRows_.isEmpty() ? 0 : blockRows_.last()->height();
  return bar->value() >= bar->maximum() - allowance;
}

QPropertyAnimation* LiveTranscriptSection::followAnimation() const {
  return follow_ && follow_->state() == QAbstractAnimation::Running ? follow_ : nullptr;
}

void LiveTranscriptSection::followToBottom(bool glide) {
  if (!scroll_) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  if (!glide || ReduceMotion::enabled() || !isVisible()) {
    if (follow_) follow_->stop();
    glideToBottom_ = false;
    bar->setValue(bar->maximum());
    return;
  }
  if (!follow_) {
    follow_ = new QPropertyAnimation(bar, "value", this);
    follow_->setDuration(int(followDuration.count()));
    follow_->setEasingCurve(QEasingCurve::OutQuad);
    connect(follow_, &QAbstractAnimation::finished, this, [this] { glideToBottom_ = false; });
  }
  // A glide under way heads for the new bottom from where it is now.
  if (follow_->state() == QAbstractAnimation::Running && follow_->endValue().toInt() == bar->maximum()) return;
  follow_->stop();
  if (bar->value() == bar->maximum()) return;
  follow_->setStartValue(bar->value());
  follow_->setEndValue(bar->maximum());
  follow_->start();
}

void LiveTranscriptSection::refresh() {
  if (!store_) return;
  header_->setCount(store_->liveTranscriptBlocks().size());
  const qsizetype segments = store_->segments().size();
  const QString& partial = store_->livePartialTranscript();
  const bool newSegments = seenSegments_ && *seenSegments_ != segments;
  const bool newWords = seenSegments_ && seenPartial_ != partial;
  // Whether to follow is decided before the rows change, on where the user left the list (a glide
  // under way counts as at the bottom it heads for).
  if ((newSegments || newWords) && !sidebar_) followBottom_ = glideToBottom_ || isAtBottom();
  seenSegments_ = segments;
  seenPartial_ = partial;
  refreshRows();
  if ((newSegments || newWords) && followBottom_ && scroll_) {
    // A new segment glides the list down; a change of the words still coming moves it at once,
    // unless a glide is under way (the words follow a segment in the same step), which then
    // heads for the new bottom.
    glideToBottom_ = newSegments || glideToBottom_;
    followToBottom(glideToBottom_);
  }
}

LiveTranscriptRow* LiveTranscriptSection::makeBlockRow(qsizetype index) {
  const LiveTranscriptBlock& block = store_->liveTranscriptBlocks().at(index);
  const qsizetype stripeIndex = sidebar_ ? index - firstShown_ : index;
  return new LiveTranscriptRow(block.startMs, block.text, false, false, stripeIndex % 2 == 0, column_);
}

void LiveTranscriptSection::refreshRows() {
  const QList<LiveTranscriptBlock>& blocks = store_->liveTranscriptBlocks();
  const QString& partial = store_->livePartialTranscript();
  const qsizetype count = blocks.size();
  // The rows made so far still lead the blocks when they keep their ids: update and extend them;
  // anything else (a new session, a sidebar slice moving on) builds them again.
  bool keeps = !sidebar_ && !blockRows_.isEmpty() && firstShown_ <= count && blockRowIds_.size() <= count - firstShown_;
  for (qsizetype i = 0; keeps && i < blockRowIds_.size(); ++i)
    keeps = blocks.at(firstShown_ + i).id == blockRowIds_.at(i);
  if (sidebar_ && firstShown_ == std::max<qsizetype>(0, count - compactBlocks) &&
      blockRowIds_.size() == count - firstShown_) {
    keeps = true;
    for (qsizetype i = 0; keeps && i < blockRowIds_.size(); ++i)
      keeps = blocks.at(firstShown_ + i).id == blockRowIds_.at(i);
  }
  if (!keeps) {
    qDeleteAll(blockRows_);
    blockRows_.clear();
    blockRowIds_.clear();
    firstShown_ = std::max<qsizetype>(0, count - (sidebar_ ? compactBlocks : rowBatch));
  }
  for (qsizetype i = 0; i < blockRows_.size(); ++i) blockRows_[i]->setText(blocks.at(firstShown_ + i).text);
  // New rows go after the last block row, before the live line and the anchor.
  int insertAt = int(blockRows_.size()) + 1;
  for (qsizetype index = firstShown_ + blockRows_.size(); index < count; ++index) {
    LiveTranscriptRow* row = makeBlockRow(index);
    columnLayout_->insertWidget(insertAt++, row);
    blockRows_ << row;
    blockRowIds_ << blocks.at(index).id;
  }

  const bool nothingYet = sidebar_ ? blockRows_.isEmpty() : store_->segments().isEmpty();
  listening_->setVisible(nothingYet && partial.isEmpty());
  if (partial.isEmpty()) {
    delete liveRow_;
    liveRow_ = nullptr;
  } else if (!liveRow_) {
    liveRow_ = new LiveTranscriptRow(LiveTranscriptHeader::liveLineMs(*store_), partial, true, true, false, column_);
    // The compact list gives the live line no identity.
    if (!sidebar_) liveRow_->setObjectName(liveRowIdentity);
    columnLayout_->insertWidget(int(blockRows_.size()) + 1, liveRow_);
  } else {
    liveRow_->setText(partial);
    liveRow_->setTimestampMs(LiveTranscriptHeader::liveLineMs(*store_));
    columnLayout_->removeWidget(liveRow_);
    columnLayout_->insertWidget(int(blockRows_.size()) + 1, liveRow_);
  }
}

void LiveTranscriptSection::loadRowsNearTop() {
  // A list not on screen has no view to fill.
  if (!isVisible() || keepFromBottom_ || firstShown_ == 0 || followBottom_) return;
  if (scroll_->verticalScrollBar()->value() <= scroll_->viewport()->height() / 2) addOlderRows();
}

void LiveTranscriptSection::addOlderRows() {
  if (!store_ || firstShown_ == 0) return;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  keepFromBottom_ = bar->maximum() - bar->value();
  const qsizetype from = std::max<qsizetype>(0, firstShown_ - rowBatch);
  QList<LiveTranscriptRow*> older;
  QList<QUuid> olderIds;
  for (qsizetype index = from; index < firstShown_; ++index) {
    LiveTranscriptRow* row = makeBlockRow(index);
    columnLayout_->insertWidget(int(older.size()) + 1, row);
    older << row;
    olderIds << store_->liveTranscriptBlocks().at(index).id;
  }
  firstShown_ = from;
  blockRows_ = older + blockRows_;
  blockRowIds_ = olderIds + blockRowIds_;
}
