#pragma once

#include "app/state/ActiveModal.h"
#include "shell/SelectionActionPopoverManager.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class Database;
struct PassageThread;
class QWidget;
class UIStore;

// What the window's events reach. The callbacks capture the application state weakly; any of
// them may be left empty.
struct RootWindowEventsEnvironment {
  UIStore* ui = nullptr;
  SelectionActionPopoverManager* popover = nullptr;
  // The first showing of the window's content.
  std::function<void()> installHotkeyMonitors;
  // The application went inactive: no modifier counts as held any more (a chord held meanwhile is
  // released once). Without it the UI store's held flags are cleared.
  std::function<void()> releaseModifiers;
  std::function<void()> configureWindowChrome;
  // The status area's page and zoom, after a page or scale change of a PDF view.
  std::function<void()> refreshViewportStatus;
  // A PDF selection changed: narration aims at the new selection first.
  std::function<void()> updateSelectionTarget;
  // The PDF selection's text as the viewer reads it.
  std::function<QString()> selectedText;
  // The shown document's id; none while nothing is open.
  std::function<std::optional<QString>()> currentDocumentId;
  // Where Create thread writes, and who shows what came of it.
  std::function<Database*()> threads;
  SelectionActionPopoverManager::ThreadOutcomes threadOutcomes;
  SelectionActionPopoverManager::Actions selectionActions;
  // Opens one dropped file, by its path.
  std::function<void(const QString& path)> openTarget;
};

// The window-wide events of the root view: its first showing, a modal or the omnibar opening,
// page, scale and selection changes of the PDF views and of the native passage selection, the
// application going to the background, and files dropped on the window. Made with the root view as
// its parent and gone with it. Main thread only.
class RootWindowEvents : public QObject {
  Q_OBJECT
 public:
  RootWindowEvents(QWidget* root, RootWindowEventsEnvironment environment);

  // The application became active or inactive (the application's own signal arrives here).
  void applyApplicationState(Qt::ApplicationState state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void appear();
  void uiChanged();
  void pdfSelectionChanged();
  void nativeSelectionChanged();
  bool popoverSuppressed() const;
  std::optional<QString> documentId() const;
  Database* threads() const;
  void hidePopover();

  QPointer<QWidget> root_;
  RootWindowEventsEnvironment environment_;
  bool appeared_ = false;
  std::optional<ActiveModal> lastModal_;
  bool lastOmnibarVisible_ = false;
};
