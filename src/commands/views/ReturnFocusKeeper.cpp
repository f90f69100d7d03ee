#include "commands/views/ReturnFocusKeeper.h"

#include "app/views/controls/FocusReturn.h"
#include "app/views/controls/OverlayTransition.h"
#include "commands/views/TextInputFocus.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace {
bool submitsField(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

// Within an overlay on its way out, whose keys belong to what lies under it.
bool insideLeavingOverlay(const QWidget* widget) {
  for (const QWidget* up = widget; up; up = up->parentWidget()) {
    if (const OverlayTransition* transition = OverlayTransition::of(up); transition && transition->isLeaving()) {
      return true;
    }
  }
  return false;
}

ReturnFocusKeeper* installed = nullptr;
}  // namespace

ReturnFocusKeeper::ReturnFocusKeeper(QObject* parent) : QObject(parent) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    app->installEventFilter(this);
    connect(app, &QApplication::focusChanged, this, &ReturnFocusKeeper::focusChanged);
  }
}

ReturnFocusKeeper::~ReturnFocusKeeper() {
  if (installed == this) installed = nullptr;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void ReturnFocusKeeper::install() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app)) return;
  if (!installed) {
    installed = new ReturnFocusKeeper(app);
    return;
  }
  // In front again of any filter installed since (the newest filter sees events first).
  app->removeEventFilter(installed);
  app->installEventFilter(installed);
}

QWidget* ReturnFocusKeeper::surfaceOf(QWidget* widget) {
  for (QWidget* up = widget; up; up = up->parentWidget()) {
    if (FocusReturn::isMarked(up)) return up;
    if (up->isWindow()) {
      const Qt::WindowType type = up->windowType();
      if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return nullptr;
      return up->isModal() || qobject_cast<QDialog*>(up) ? up : nullptr;
    }
  }
  return nullptr;
}

void ReturnFocusKeeper::hold(QWidget* surface, QWidget* before) {
  for (const Held& held : held_) {
    if (held.surface == surface) return;
  }
  // What the keyboard comes back to lies outside the surface.
  if (before && (before == surface || surface->isAncestorOf(before))) before = nullptr;
  QWidget* window = before ? before->window() : surface->parentWidget() ? surface->parentWidget()->window() : nullptr;
  held_.append({surface, before, window});
  // A surface deleted while it holds the keyboard is not hidden first.
  connect(surface, &QObject::destroyed, this, [this] { giveBackLater(nullptr); });
}

void ReturnFocusKeeper::giveBack(QWidget* surface) {
  held_.removeIf([](const Held& held) { return !held.surface && !held.before && !held.window; });
  const auto found =
      std::find_if(held_.begin(), held_.end(), [surface](const Held& held) { return held.surface == surface; });
  if (found == held_.end()) return;
  const Held held = *found;
  held_.erase(found);
  QWidget* focus = QApplication::focusWidget();
  const auto inside = [&held](const QWidget* widget) {
    return held.surface && widget && (widget == held.surface || held.surface->isAncestorOf(widget));
  };
  if (focus && !inside(focus)) return;
  QWidget* target = held.before;
  if (target && (!target->isVisible() || !target->isEnabled() || inside(target))) target = nullptr;
  QWidget* window = target ? target->window() : held.window.data();
  if (!window || !window->isVisible()) return;
  if (!window->isActiveWindow()) window->activateWindow();
  if (target) target->setFocus(Qt::OtherFocusReason);
}

void ReturnFocusKeeper::giveBackLater(QWidget* surface) {
  // A surface that went takes its pointer with it: what it held is found as the entry whose
  // surface is gone.
  QMetaObject::invokeMethod(
      this,
      [this, surface = QPointer<QWidget>(surface), gone = !surface] {
        if (!gone && !surface) return;
        giveBack(surface);
      },
      Qt::QueuedConnection);
}

void ReturnFocusKeeper::focusChanged(QWidget* old, QWidget* now) {
  QWidget* from = surfaceOf(old);
  QWidget* to = surfaceOf(now);
  if (to && to != from) hold(to, old ? old : lastFocus_.data());
  if (now) {
    // The focus went somewhere on purpose (or came back): nothing to give back.
    dropped_ = nullptr;
    lastFocus_ = now;
    // A surface the keyboard left for a widget outside it gives nothing back.
    held_.removeIf([now](const Held& held) {
      return held.surface && held.surface->isVisible() && now != held.surface && !held.surface->isAncestorOf(now);
    });
    return;
  }
  if (submitting_ && old && (old == submitting_ || submitting_->isAncestorOf(old))) dropped_ = submitting_;
  // The keyboard went nowhere from inside a surface: it goes back once this change is over.
  if (from) giveBackLater(from);
}

bool ReturnFocusKeeper::restore() {
  QPointer<QWidget> field = std::exchange(dropped_, nullptr);
  if (!field || QApplication::focusWidget()) return false;
  if (!field->isVisible() || !field->isEnabled() || insideLeavingOverlay(field)) return false;
  QWidget* active = QApplication::activeWindow();
  if (active && active != field->window()) return false;
  field->setFocus(Qt::OtherFocusReason);
  return field->hasFocus();
}

bool ReturnFocusKeeper::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Hide && !held_.isEmpty() && watched->isWidgetType()) {
    auto* hidden = static_cast<QWidget*>(watched);
    if (std::any_of(held_.cbegin(), held_.cend(), [hidden](const Held& held) { return held.surface == hidden; })) {
      // A surface of the window gives the keyboard back before it is hidden, so that Qt does not
      // pass it on to whatever widget comes next; a window gives it back once it is gone.
      if (hidden->isWindow()) {
        giveBackLater(hidden);
      } else {
        giveBack(hidden);
      }
    }
  }
  if (resending_ || (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)) {
    return QObject::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  // The press the field submitted on, passed on to its parents: it was the field's already.
  const bool submittedPress = submittingPress_ && type == QEvent::KeyPress && submittingPress_->event == event &&
                              submittingPress_->timestamp == key->timestamp();
  if (!submittedPress) submittingPress_.reset();
  if (dropped_ && !submittedPress) {
    QPointer<QWidget> field = dropped_;
    if (restore() && watched != field) {
      // The key was addressed to the window, which had the keyboard for a moment: the field
      // takes it, through every filter as any key of its own.
      QKeyEvent copy(type, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                     key->nativeModifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
      copy.setAccepted(false);
      resending_ = true;
      QCoreApplication::sendEvent(field, &copy);
      resending_ = false;
      event->setAccepted(copy.isAccepted());
      submitting_ = nullptr;
      return true;
    }
  }
  if (type == QEvent::ShortcutOverride || submittedPress) return QObject::eventFilter(watched, event);
  submitting_ = nullptr;
  if (type == QEvent::KeyPress && submitsField(*key) && watched == QApplication::focusWidget() &&
      TextInputFocus::isTextInputResponder(QApplication::focusWidget())) {
    submitting_ = QApplication::focusWidget();
    submittingPress_ = Press{event, key->timestamp()};
    // When no key follows, the field still gets its focus back once the press is handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
          restore();
          submitting_ = nullptr;
        },
        Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}
