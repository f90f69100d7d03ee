#pragma once

#include "base/AnchoredPointer.h"

#include <QPointer>
#include <QString>

#include <functional>

class Database;
class DocumentStore;
class DocumentViewport;
class QuizStore;
class SettingsStore;
class StatusStore;
class TabStudyStores;
class UIStore;

// What a DocumentController operation works with: the stores it reads and writes and callbacks
// into the application state. Built afresh for every call (AppState::documentRuntime()) and
// never kept by the application state.
//
// The pointers do not own, and each reads as null once what it points at is destroyed: the
// stores are QObjects watched by QPointer, the other parts are anchored to their owner's
// lifetime. A null one is a part not there: no document store, and an operation does nothing;
// no database, nothing recorded; no viewer, no position read or restored; no study stores,
// nothing swapped per tab. So a bundle kept past the application state's end, like the empty
// bundle handed out after it, makes every operation do nothing. The callbacks hold the
// application state weakly and do nothing once it is gone; a default-made callback does nothing.
struct DocumentRuntime {
  QPointer<DocumentStore> documents;
  QPointer<QuizStore> quiz;
  QPointer<UIStore> ui;
  QPointer<StatusStore> status;
  QPointer<SettingsStore> settings;
  AnchoredPointer<Database> database;
  // The quiz and reading-progress stores, whose per-document fields each tab keeps.
  AnchoredPointer<TabStudyStores> study;
  // The document viewer.
  AnchoredPointer<DocumentViewport> viewport;

  // Asks for the open tabs to be saved to the workspace, 0.5 s after the last such request.
  std::function<void()> saveWorkspaceTabs = [] {};
  // Credits the time spent on the shown page to the reading progress.
  std::function<void()> snapshotCurrentPageTime = [] {};
  // Writes the reading progress of the shown document now.
  std::function<void()> persistProgressNow = [] {};
  // Starts the reading progress of a newly opened document afresh.
  std::function<void()> resetProgressTrackingForCurrentDocument = [] {};
  // Loads the reading heatmap of the document with this id, unless it is loaded.
  std::function<void(const QString& documentId)> hydrateHeatmapFromStoreIfNeeded = [](const QString&) {};
  // Redraws the page and zoom shown in the status bar.
  std::function<void()> refreshViewportStatus = [] {};
  // Opens a path or address as the application does (the document controller's openTarget).
  std::function<void(const QString& target)> openTarget = [](const QString&) {};
};
