/*
 * Builds the body of live mode and swaps its lower part as the store's phase changes. A
 * review-only panel gets one fixed review, while the others put the session section and a divider
 * above either the transcript or the review. Each store change runs refresh(), which rebuilds the
 * lower part only when the phase calls for the other one.
 */
#include "live/views/LivePanelView.h"

#include "app/views/controls/DividerLine.h"
#include "live/LiveModeStore.h"
#include "live/views/LiveReplaySection.h"
#include "live/views/LiveSessionSection.h"
#include "live/views/LiveTranscriptSection.h"

#include <QVBoxLayout>

LivePanelView::LivePanelView(LiveModeStore& store, LivePanelActions actions, bool embedded, bool reviewOnly,
                             bool sidebar, Clock& clock, QWidget* parent)
    : QWidget(parent),
      store_(&store),
      actions_(std::move(actions)),
      embedded_(embedded),
      reviewOnly_(reviewOnly),
      sidebar_(sidebar),
      clock_(clock) {
  setObjectName(QStringLiteral("livePanel"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  if (reviewOnly_) {
    review_ = new LiveReplaySection(store, actions_, true, clock_, this);
    layout_->addWidget(review_, 1);
    // Leaves before the store is connected, so refresh() never runs in a review-only panel and no
    // phase change can replace its review.
    return;
  }
  session_ = new LiveSessionSection(store, actions_, this);
  layout_->addWidget(session_);
  divider_ = new DividerLine(Qt::Horizontal, 1, this);
  layout_->addWidget(divider_);
  connect(&store, &Store::changed, this, &LivePanelView::refresh);
  refresh();
}

void LivePanelView::refresh() {
  if (!store_) return;
  const bool replaying = store_->phase() == LiveModeStore::Phase::replay;
  // The part that fits the phase is already there: keeping it preserves its widget state across
  // unrelated store changes.
  if (replaying ? review_ != nullptr : transcript_ != nullptr) return;
  // Only the phase switches the lower part; each part follows the store on its own.
  delete transcript_;
  // Reset because the test above reads these pointers on the next change.
  transcript_ = nullptr;
  delete review_;
  review_ = nullptr;
  if (replaying) {
    review_ = new LiveReplaySection(*store_, actions_, false, clock_, this);
    layout_->addWidget(review_, 1);
  } else {
    transcript_ = new LiveTranscriptSection(*store_, actions_, sidebar_, clock_, this);
    layout_->addWidget(transcript_, 1);
  }
}
