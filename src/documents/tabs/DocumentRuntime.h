#pragma once

#include "app/state/StatusStore.h"
#include "base/AnchoredPointer.h"
#include "platform/pdf/PdfDocument.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Database;
class DocumentStore;
class DocumentViewport;
class DocumentWorkspace;
class EditingQuestions;
class FilePanels;
class QuizStore;
class SettingsStore;
class TabStudyStores;
class UIStore;
class WebArticleCapturer;
class WebCaptureBrowser;

// What a DocumentController operation works with: the stores it reads and writes and callbacks
// into the application state. Built afresh for every call (AppState::documentRuntime()) and
// never kept by the application state.
//
// The pointers do not own, and each reads as null once what it points at is destroyed: the
// stores are QObjects watched by QPointer, the other parts are anchored to their owner's
// lifetime. A null one is a part not there: no document store, and an operation does nothing;
// no database, nothing recorded; no viewer, no position read or restored; no study stores,
// nothing swapped per tab; no workspace, none is open; no file panels or editing questions, no dialog is shown. So a
// bundle kept past the application state's end, like the empty bundle handed out after it,
// makes every operation do nothing. The callbacks hold the application state weakly and do
// nothing once it is gone; a default-made callback does nothing, except the PDF writes, which
// write through the engine.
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
  // The open and save dialogs.
  AnchoredPointer<FilePanels> filePanels;
  // The questions about unsaved and recovered edits; none, and closing an edited tab is refused
  // with a sentence and no recovered edits are offered.
  AnchoredPointer<EditingQuestions> editingQuestions;
  // The workspace, and capturing web articles into it, directly or through the capture browser.
  AnchoredPointer<DocumentWorkspace> workspace;
  // The open workspace's folder and tree, as the views show them.
  QPointer<WorkspaceStore> workspaceStore;
  AnchoredPointer<WebArticleCapturer> articleCapture;
  AnchoredPointer<WebCaptureBrowser> captureBrowser;
  // Set by the document controller as an open starts, and carried with the bundle through the
  // open: tabs take their places in the order their opens began, however long each took.
  std::optional<quint64> openTicket;
  // The open's place among the user's opens, on the status channel: what an open says once a
  // later one has begun goes to the history only.
  std::optional<StatusTicket> statusTicket;

  // Asks for the open tabs to be saved to the workspace, 0.5 s after the last such request.
  std::function<void()> saveWorkspaceTabs = [] {};
  // Tells the workspace that a tab of this source was added while its saved tabs are reopened.
  std::function<void(const QString& source)> markWorkspaceSourceRestored = [](const QString&) {};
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
  // Write a PDF (its filled form fields with it) over its own file, or to another file; false
  // when the write failed, the file then being as it was. By default the engine writes; the
  // application writes through the PDF note service, which first ends an edit in the PDF view.
  std::function<bool(const PdfDocument& document)> savePdfInPlace = [](const PdfDocument& document) {
    return document.saveInPlace().has_value();
  };
  std::function<bool(const PdfDocument& document, const QString& path)> savePdfCopy =
      [](const PdfDocument& document, const QString& path) { return document.saveTo(path).has_value(); };
};
