#include "commands/views/ReturnFocusKeeper.h"

#include "commands/views/TextInputFocus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {
bool submitsField(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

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

void ReturnFocusKeeper::focusChanged(QWidget* old, QWidget* now) {
  if (now) {
    // The focus went somewhere on purpose (or came back): nothing to give back.
    dropped_ = nullptr;
    return;
  }
  if (submitting_ && old && (old == submitting_ || submitting_->isAncestorOf(old))) dropped_ = submitting_;
}

bool ReturnFocusKeeper::restore() {
  QPointer<QWidget> field = std::exchange(dropped_, nullptr);
  if (!field || QApplication::focusWidget()) return false;
  if (!field->isVisible() || !field->isEnabled()) return false;
  QWidget* active = QApplication::activeWindow();
  if (active && active != field->window()) return false;
  field->setFocus(Qt::OtherFocusReason);
  return field->hasFocus();
}

bool ReturnFocusKeeper::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (resending_ || (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)) {
    return QObject::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if (dropped_) {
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
  if (type == QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
  submitting_ = nullptr;
  if (type == QEvent::KeyPress && submitsField(*key) && watched == QApplication::focusWidget() &&
      TextInputFocus::isTextInputResponder(QApplication::focusWidget())) {
    submitting_ = QApplication::focusWidget();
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
