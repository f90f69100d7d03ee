#include "shell/views/RootWindowEvents.h"

#include "app/state/UIStore.h"
#include "editing/NativePassageSelection.h"
#include "platform/pdf/PdfViewNotifications.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {
// The dropped items that are local files, in their order.
QStringList droppedFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
  }
  return paths;
}
}  // namespace

RootWindowEvents::RootWindowEvents(QWidget* root, RootWindowEventsEnvironment environment)
    : QObject(root), root_(root), environment_(std::move(environment)) {
  if (environment_.ui) {
    lastModal_ = environment_.ui->activeModal();
    lastOmnibarVisible_ = environment_.ui->omnibarVisible();
    connect(environment_.ui, &UIStore::changed, this, &RootWindowEvents::uiChanged);
  }
  if (environment_.popover) environment_.popover->setThreadOutcomes(environment_.threadOutcomes);
  PdfViewNotifications& pdf = PdfViewNotifications::shared();
  const auto refresh = [this] {
    if (environment_.refreshViewportStatus) environment_.refreshViewportStatus();
  };
  connect(&pdf, &PdfViewNotifications::pageChanged, this, refresh);
  connect(&pdf, &PdfViewNotifications::scaleChanged, this, refresh);
  connect(&pdf, &PdfViewNotifications::selectionChanged, this, &RootWindowEvents::pdfSelectionChanged);
  connect(&NativePassageSelection::shared(), &NativePassageSelection::selectionChanged, this,
          &RootWindowEvents::nativeSelectionChanged);
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &RootWindowEvents::applyApplicationState);
  }
  if (root) {
    root->setAcceptDrops(true);
    root->installEventFilter(this);
    if (root->isVisible()) appear();
  }
}

void RootWindowEvents::appear() {
  if (appeared_) return;
  appeared_ = true;
  if (environment_.installHotkeyMonitors) environment_.installHotkeyMonitors();
  if (environment_.configureWindowChrome) environment_.configureWindowChrome();
  // The command bar gives up the keyboard, so the document has it from the start.
  if (environment_.ui) environment_.ui->setCommandBarBlurRequest(environment_.ui->commandBarBlurRequest() + 1);
  if (environment_.refreshViewportStatus) environment_.refreshViewportStatus();
}

void RootWindowEvents::uiChanged() {
  UIStore& ui = *environment_.ui;
  const std::optional<ActiveModal> modal = ui.activeModal();
  const bool omnibar = ui.omnibarVisible();
  const bool modalOpened = modal && modal != lastModal_;
  const bool omnibarOpened = omnibar && !lastOmnibarVisible_;
  lastModal_ = modal;
  lastOmnibarVisible_ = omnibar;
  if (modalOpened || omnibarOpened) hidePopover();
}

bool RootWindowEvents::popoverSuppressed() const {
  return environment_.ui && (environment_.ui->activeModal() || environment_.ui->omnibarVisible());
}

std::optional<QString> RootWindowEvents::documentId() const {
  if (!environment_.currentDocumentId) return std::nullopt;
  return environment_.currentDocumentId();
}

Database* RootWindowEvents::threads() const { return environment_.threads ? environment_.threads() : nullptr; }

void RootWindowEvents::hidePopover() {
  if (environment_.popover) environment_.popover->hide();
}

void RootWindowEvents::pdfSelectionChanged() {
  if (environment_.updateSelectionTarget) environment_.updateSelectionTarget();
  if (popoverSuppressed()) {
    hidePopover();
    return;
  }
  if (!environment_.popover) return;
  const QString text = environment_.selectedText ? environment_.selectedText() : QString();
  environment_.popover->scheduleShow(text, threads(), documentId(), environment_.selectionActions);
}

void RootWindowEvents::nativeSelectionChanged() {
  if (popoverSuppressed()) {
    hidePopover();
    return;
  }
  if (environment_.popover)
    environment_.popover->scheduleNativeShow(threads(), documentId(), environment_.selectionActions);
}

void RootWindowEvents::applyApplicationState(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive || !environment_.ui) return;
  // A modifier released in another application never reaches this one: no shortcut badge may
  // stay up for it.
  if (environment_.releaseModifiers) {
    environment_.releaseModifiers();
    return;
  }
  environment_.ui->setCommandKeyHeld(false);
  environment_.ui->setControlKeyHeld(false);
}

bool RootWindowEvents::eventFilter(QObject* watched, QEvent* event) {
  if (watched != root_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Show: appear(); break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (droppedFiles(drag->mimeData()).isEmpty()) {
        drag->ignore();
      } else {
        drag->acceptProposedAction();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList paths = droppedFiles(drop->mimeData());
      if (paths.isEmpty()) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      for (const QString& path : paths) {
        if (environment_.openTarget) environment_.openTarget(path);
      }
      return true;
    }
    default: break;
  }
  return QObject::eventFilter(watched, event);
}
