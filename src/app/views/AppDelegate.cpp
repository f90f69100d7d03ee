#include "app/views/AppDelegate.h"

#include "app/LaunchRouter.h"
#include "app/OpenableTarget.h"
#include "app/WindowPlacement.h"
#include "app/views/MainWindow.h"
#include "documents/AppURL.h"

#include <QApplication>
#include <QScreen>

namespace {
// The application's main windows in the order the application keeps them; dialogs, tool windows
// and popups are never placed or closed here.
QList<QWidget*> mainWindows() {
  QList<QWidget*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowType() == Qt::Window && qobject_cast<MainWindow*>(widget)) windows << widget;
  }
  return windows;
}

std::optional<QRect> availableArea(const QWidget& window) {
  QScreen* screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return screen->availableGeometry();
}
}  // namespace

AppDelegate::AppDelegate(std::function<void(const QString&)> openURL, Clock& clock, QObject* parent)
    : QObject(parent), openURL_(std::move(openURL)), clock_(clock) {}

void AppDelegate::applicationDidFinishLaunching(const std::optional<QString>& launchTarget) {
  if (launchTarget) LaunchRouter::shared().enqueue(*launchTarget);
  clock_.schedule(configureDelay, this, [this] { configurePrimaryWindow(); });
  clock_.schedule(consolidateDelay, this, [this] { consolidateWindows(); });
}

void AppDelegate::openURLs(const QStringList& targets) {
  for (const QString& target : targets) {
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty()) continue;
    // A URL of ours that names nothing openable goes the launch-target way, which says why.
    if (isAppURL(trimmed) && isOpenableLaunchTarget(trimmed)) {
      if (openURL_) openURL_(trimmed);
    } else {
      LaunchRouter::shared().enqueue(trimmed);
    }
  }
  focusPrimaryWindow();
}

void AppDelegate::configurePrimaryWindow() {
  QWidget* window = primaryWindow_;
  if (!window) {
    const QList<QWidget*> windows = mainWindows();
    if (windows.isEmpty()) return;
    window = windows.first();
    primaryWindow_ = window;
  }
  const std::optional<QRect> available = availableArea(*window);
  window->setMinimumSize(WindowPlacement::minimumSize(available ? available->size() : QSize()));
  // Only the first pass sizes the window; the reader's own size is kept afterwards.
  if (!didInitialWindowSetup_ && available) {
    if (const std::optional<QRect> frame = WindowPlacement::firstFrame(*available, window->size())) {
      window->setGeometry(*frame);
    }
  }
  // Compositors may place windows themselves; the size still holds.
  if (available) {
    const QRect clamped = WindowPlacement::clampToScreen(window->geometry(), *available);
    if (clamped != window->geometry()) window->setGeometry(clamped);
  }
  didInitialWindowSetup_ = true;
}

void AppDelegate::consolidateWindows() {
  QList<QWidget*> candidates;
  for (QWidget* window : mainWindows()) {
    if (window->isVisible()) candidates << window;
  }
  QWidget* primary = primaryWindow_ ? primaryWindow_.data() : (candidates.isEmpty() ? nullptr : candidates.first());
  if (!primary) return;
  primaryWindow_ = primary;
  for (QWidget* window : candidates) {
    if (window != primary) window->close();
  }
  if (primary->isMinimized()) primary->showNormal();
  primary->raise();
  primary->activateWindow();
  // A question already asked (kept edits offered at launch) stays in front of the window it blocks.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
    modal->raise();
    modal->activateWindow();
  }
}

void AppDelegate::focusPrimaryWindow() {
  configurePrimaryWindow();
  consolidateWindows();
}
