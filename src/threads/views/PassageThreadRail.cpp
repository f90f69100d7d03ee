#include "threads/views/PassageThreadRail.h"

#include "app/AppState.h"
#include "app/views/controls/ReservedRoom.h"
#include "threads/PassageThreadStore.h"
#include "threads/views/PassageThreadCardView.h"

#include <QEvent>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <limits>

PassageThreadRail::Placement PassageThreadRail::place(QList<PassageThreadAnchorPosition> anchors, double width,
                                                      double height) {
  const double w = std::isfinite(width) ? width : 0;
  const double h = std::isfinite(height) ? height : 0;
  std::stable_sort(
      anchors.begin(), anchors.end(),
      [](const PassageThreadAnchorPosition& a, const PassageThreadAnchorPosition& b) { return a.y < b.y; });
  Placement placement;
  double next = topMargin;
  const double lowest = std::max(topMargin, h - bottomMargin - reservedHeight);
  QList<Placed> placed;
  for (const PassageThreadAnchorPosition& anchor : anchors) {
    const double y = std::min(std::max(anchor.y, next), lowest);
    placed << Placed{anchor.threadId, y};
    next = y + reservedHeight + topMargin;
  }
  double right = -std::numeric_limits<double>::infinity();
  for (const PassageThreadAnchorPosition& anchor : anchors) {
    if (std::isfinite(anchor.pageRightX)) right = std::max(right, anchor.pageRightX);
  }
  if (!std::isfinite(right)) right = w - 300;
  // The default position's huge page edge puts the column against the right margin.
  const double x = std::max(std::min(w - cardWidth - rightMargin, right + pageGap), 0.0);
  placement.x = x;
  if (w > 0 && h > 0 && std::isfinite(x)) {
    placed.removeIf([](const Placed& card) { return !std::isfinite(card.y); });
    placement.cards = placed;
  }
  return placement;
}

QList<PassageThreadAnchorPosition> PassageThreadRail::anchors(const PassageThreadStore& store) {
  QSet<QString> shown;
  for (const PassageThread& thread : store.threads()) shown.insert(thread.id);
  QList<PassageThreadAnchorPosition> anchors;
  for (const QString& id : store.expandedThreadIds()) {
    if (!shown.contains(id)) continue;
    const auto visible =
        std::find_if(store.visibleAnchors().cbegin(), store.visibleAnchors().cend(),
                     [&](const PassageThreadAnchorPosition& position) { return position.threadId == id; });
    if (visible != store.visibleAnchors().cend()) {
      anchors << *visible;
      continue;
    }
    // A passage seen on screen that has scrolled away takes its card with it until it is back; a
    // thread never drawn on a page (a web page's, a text's) keeps its card at the top.
    if (store.frozenAnchors().contains(id)) continue;
    anchors << PassageThreadAnchorPosition{id, topMargin, std::numeric_limits<double>::max(), true};
  }
  return anchors;
}

PassageThreadRail::PassageThreadRail(AppState& state, QWidget* parent)
    : QWidget(parent), state_(&state), store_(state.passageThreads.get()) {
  setObjectName(QStringLiteral("threadRail"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  if (store_) {
    connect(store_, &Store::changed, this, [this] {
      sync();
      // The cards redraw on the same change: their heights are taken again once they have.
      if (relayoutQueued_) return;
      relayoutQueued_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            relayoutQueued_ = false;
            sync();
          },
          Qt::QueuedConnection);
    });
  }
  sync();
}

void PassageThreadRail::sync() {
  // Freezing a place or making a card changes the store again, which asks for another sync: that
  // one runs after this one, never inside it, so the cards are not taken apart while placed.
  if (syncing_) {
    syncAgain_ = true;
    return;
  }
  syncing_ = true;
  // A few passes settle it (a card is made once, a place frozen once); the queued relayout takes
  // whatever a card still changes after that.
  for (int pass = 0; pass < 4 && (pass == 0 || syncAgain_); ++pass) {
    syncAgain_ = false;
    syncOnce();
  }
  syncing_ = false;
}

void PassageThreadRail::syncOnce() {
  if (!store_ || !state_) return;
  PassageThreadStore& store = *store_;
  // Once the marks moved, every open card whose mark has been drawn is noted as seen (its place
  // frozen): from then on it goes with its passage when that leaves the screen. The first look
  // only takes note of the marks.
  if (lastVisible_ && *lastVisible_ != store.visibleAnchors()) {
    for (const QString& id : store.expandedThreadIds()) {
      if (!store.frozenAnchors().contains(id)) store.freezeAnchor(id);
    }
  }
  lastVisible_ = store.visibleAnchors();

  placement_ = place(anchors(store), width(), height());
  QHash<QString, PassageThread> threads;
  for (const PassageThread& thread : store.threads()) threads.insert(thread.id, thread);
  QHash<QString, PassageThreadCardView*> kept;
  QRegion region;
  for (const Placed& placed : placement_.cards) {
    if (!threads.contains(placed.threadId)) continue;
    PassageThreadCardView* card = cards_.take(placed.threadId);
    // A thread moved onto another passage gets a card that quotes it.
    if (card && card->thread() != threads.value(placed.threadId)) {
      card->hide();
      card->deleteLater();
      card = nullptr;
    }
    if (!card) {
      const QString id = placed.threadId;
      card = new PassageThreadCardView(
          *state_, threads.value(id), PassageThreadCardView::Presentation::compact,
          [self = QPointer<PassageThreadRail>(this), id] {
            if (self) self->closeCard(id);
          },
          this);
      card->installEventFilter(this);
      card->show();
    }
    const QMargins shadow = card->shadowMargins();
    const int widgetWidth = int(cardWidth) + shadow.left() + shadow.right();
    const int top = int(std::lround(placed.y)) - shadow.top();
    // As tall as its conversation asks, within the rail: a short window scrolls the conversation
    // rather than cut off the composer under it.
    const int wanted = card->hasHeightForWidth() ? card->heightForWidth(widgetWidth) : card->sizeHint().height();
    const int room = height() - int(topMargin) - top + shadow.bottom();
    const int widgetHeight = std::max(std::min(wanted, room), card->minimumSizeHint().height());
    const QRect geometry(int(std::lround(placement_.x)) - shadow.left(), top, widgetWidth, widgetHeight);
    if (card->geometry() != geometry) card->setGeometry(geometry);
    region += geometry;
    kept.insert(placed.threadId, card);
  }
  for (PassageThreadCardView* gone : std::as_const(cards_)) {
    gone->hide();
    gone->deleteLater();
  }
  cards_ = kept;
  // While cards show, the document gives up the column they stand in, so they sit beside the
  // text rather than over it; the area it lies in places the document again on the request.
  const int room = placement_.cards.isEmpty() ? 0 : int(std::ceil(cardWidth + rightMargin + pageGap));
  ReservedRoom::set(*this, QMargins(0, 0, room, 0));
  // The document takes the mouse everywhere but over the cards.
  setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
  setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

void PassageThreadRail::closeCard(const QString& threadId) {
  if (!store_) return;
  PassageThreadStore& store = *store_;
  QSet<QString> expanded = store.expandedThreadIds();
  expanded.remove(threadId);
  QHash<QString, PassageThreadAnchorPosition> frozen = store.frozenAnchors();
  frozen.remove(threadId);
  store.setFrozenAnchors(frozen);
  if (store.pinnedThreadId() == threadId) store.setPinnedThreadId(std::nullopt);
  store.setExpandedThreadIds(expanded);
}

bool PassageThreadRail::eventFilter(QObject* watched, QEvent* event) {
  auto* card = qobject_cast<PassageThreadCardView*>(watched);
  if (card && store_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    const QString id = card->thread().id;
    if (event->type() == QEvent::Enter) {
      store_->setEmphasizedThreadId(id);
    } else if (store_->emphasizedThreadId() == id) {
      store_->setEmphasizedThreadId(std::nullopt);
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool PassageThreadRail::event(QEvent* event) {
  // A card asks for another height (its conversation grew or was cleared): it gets it.
  if (event->type() == QEvent::LayoutRequest) sync();
  return QWidget::event(event);
}

void PassageThreadRail::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  sync();
}
