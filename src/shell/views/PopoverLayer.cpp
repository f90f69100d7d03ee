/*
 * Keeps the open popovers in a list, each with the callback that takes it away, and closes them
 * when another is added, on request, or on a press outside. While the list holds entries, the
 * layer filters the whole application's events to see mouse presses. Popovers that hid or were
 * destroyed are dropped lazily by prune(), which also turns that filter on or off. Callbacks may
 * change the list, so the closing methods take entries off or work on a copy before calling them.
 */
#include "shell/views/PopoverLayer.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QWidget>

PopoverLayer& PopoverLayer::shared() {
  // Allocated and not deleted, so no destructor runs at exit after QApplication has gone.
  static PopoverLayer* layer = new PopoverLayer();
  return *layer;
}

QRect PopoverLayer::documentArea(const QWidget* window) {
  if (!window) return {};
  const QWidget* area = window->findChild<QWidget*>(QStringLiteral("documentArea"));
  if (!area || !area->isVisible()) return window->rect();
  // The page's own scroll bar runs down the area's trailing edge, whatever draws it.
  const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
  const QRect inWindow(area->mapTo(window, QPoint(0, 0)), area->size());
  // An area 800 wide with a bar extent of 14 leaves 786. One 20 wide gives up 10, half its width,
  // so the result does not turn negative.
  return inWindow.adjusted(0, 0, -std::min(bar, inWindow.width() / 2), 0) & window->rect();
}

void PopoverLayer::prune() {
  entries_.removeIf([](const Entry& entry) { return !entry.popover || !entry.popover->isVisible(); });
  listen(!entries_.isEmpty());
}

void PopoverLayer::listen(bool on) {
  // Without an application the flag stays as it was, so a later call can still install the filter.
  if (on == listening_ || !qApp) return;
  listening_ = on;
  if (on) {
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
  }
}

void PopoverLayer::add(QWidget* popover, std::function<void()> close) {
  if (!popover) return;
  prune();
  const QList<Entry> others = entries_;
  entries_.clear();
  for (const Entry& other : others) {
    // An entry for the same popover is dropped without being closed, and the new callback replaces
    // its old one.
    if (other.popover != popover) this->close(other);
  }
  entries_.append({popover, std::move(close)});
  popover->raise();
  listen(true);
}

bool PopoverLayer::hasOpen() const {
  return std::any_of(entries_.cbegin(), entries_.cend(),
                     [](const Entry& entry) { return entry.popover && entry.popover->isVisible(); });
}

void PopoverLayer::close(const Entry& entry) {
  // Closing one popover may already have hidden or destroyed another, so this is checked again
  // just before the callback.
  if (entry.popover && entry.popover->isVisible() && entry.close) entry.close();
}

void PopoverLayer::closeTop() {
  prune();
  if (entries_.isEmpty()) return;
  const Entry top = entries_.takeLast();
  close(top);
  prune();
}

void PopoverLayer::closeAll() {
  prune();
  const QList<Entry> all = std::exchange(entries_, {});
  for (const Entry& entry : all) close(entry);
  prune();
}

bool PopoverLayer::eventFilter(QObject* watched, QEvent* event) {
  // The native window object also gets the press and is not a widget. It must not use up the
  // timestamp before the pressed widget is seen.
  if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) {
    return QObject::eventFilter(watched, event);
  }
  // A press reaches the widget under the pointer first, then its parents with the same time: the
  // first is the one that says where the press was.
  const quint64 stamp = static_cast<QMouseEvent*>(event)->timestamp();
  if (lastPress_ == stamp) return QObject::eventFilter(watched, event);
  lastPress_ = stamp;
  auto* pressed = static_cast<QWidget*>(watched);
  prune();
  const QList<Entry> entries = entries_;
  for (const Entry& entry : entries) {
    QWidget* popover = entry.popover;
    if (!popover || popover->window() != pressed->window()) continue;
    if (popover == pressed || popover->isAncestorOf(pressed)) continue;
    // Removed before its callback runs, so a callback that calls back into the layer does not find
    // it again.
    entries_.removeIf([popover](const Entry& kept) { return kept.popover == popover; });
    close(entry);
  }
  prune();
  // The press goes on to what it was meant for.
  return QObject::eventFilter(watched, event);
}
