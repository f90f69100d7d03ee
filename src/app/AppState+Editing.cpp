#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/tabs/EditingQuestions.h"
#include "editing/CSVActions.h"
#include "editing/DocumentEditingSession.h"
#include "editing/EditRecovery.h"
#include "editing/NativeMarkdownEditorController.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString fileNameOf(const DocumentEditingSession& session) { return QFileInfo(session.fileURL().path()).fileName(); }
}  // namespace

void AppState::saveEditingSession() {
  const std::shared_ptr<DocumentEditingSession> session = documents->editingSession();
  if (!session) return;
  // The last keystrokes an editor still holds are part of what is saved.
  session->flushPendingEdits();
  if (!session->hasUnsavedChanges()) return;
  documentController->saveEditingSession(documentRuntime(), QStringLiteral("Saved ") + fileNameOf(*session));
}

void AppState::saveEdits() {
  if (const std::shared_ptr<DocumentEditingSession> session = documents->editingSession()) session->flushPendingEdits();
  documentController->saveCurrentDocument(documentRuntime());
}

void AppState::revertEditingSession() {
  const std::shared_ptr<DocumentEditingSession> session = documents->editingSession();
  if (!session) return;
  // A copy still waiting in the editor must not overwrite the reverted text afterwards.
  if (NativeMarkdownEditorCoordinator* coordinator = NativeMarkdownEditorController::shared().coordinator();
      coordinator && coordinator->session() == session) {
    coordinator->discardPendingSync();
  }
  session->revert();
  statusStore->setCurrent(QStringLiteral("Reverted unsaved edits"));
}

void AppState::finishEditingSession() {
  const std::shared_ptr<DocumentEditingSession> session = documents->editingSession();
  if (!session) return;
  session->flushPendingEdits();
  if (session->hasUnsavedChanges()) saveEditingSession();
  // A failed save keeps the editor open with its edits.
  if (session->hasUnsavedChanges()) return;
  documents->setEditingSession(nullptr);
  statusStore->setCurrent(QStringLiteral("Returned to reading"));
}

void AppState::copyEditingSheet() {
  const std::shared_ptr<DocumentEditingSession> session = documents->editingSession();
  if (!session) return;
  session->copySheet();
  statusStore->setCurrent(QStringLiteral("Copied entire sheet for pasting"));
}

void AppState::copyEditingSelection() {
  const std::shared_ptr<DocumentEditingSession> session = documents->editingSession();
  if (!session) return;
  session->copySelection();
  statusStore->setCurrent(QStringLiteral("Copied selected cells"));
}

void AppState::copyEditingMarkdown() {
  const std::shared_ptr<DocumentEditingSession> session = documents->editingSession();
  if (!session) return;
  statusStore->setCurrent(session->copyMarkdownTable() ? QStringLiteral("Copied entire CSV as Markdown")
                                                       : QStringLiteral("Could not write Markdown to the clipboard"));
}

void AppState::addEditingRowBelow() {
  const std::shared_ptr<DocumentEditingSession> session = documents->editingSession();
  if (!session) return;
  const qint64 row = CSVActions::addRowBelow(*session);
  statusStore->setCurrent(QStringLiteral("Added row %1").arg(row + 1));
}

void AppState::deleteEditingRow() {
  if (const std::shared_ptr<DocumentEditingSession> session = documents->editingSession()) {
    CSVActions::deleteActiveRow(*session);
  }
}

void AppState::addEditingColumn() {
  if (const std::shared_ptr<DocumentEditingSession> session = documents->editingSession()) session->addColumn();
}

bool AppState::confirmQuit() {
  if (quitConfirmed_) return true;
  const QList<DocumentStore::UnsavedEditing> unsaved = documents->unsavedEditingSessions();
  if (unsaved.isEmpty()) return quitConfirmed_ = true;
  QStringList names;
  for (const DocumentStore::UnsavedEditing& edited : unsaved) names << fileNameOf(*edited.session);
  if (!editingQuestions_) {
    statusStore->setCurrentWithToast(QStringLiteral("Save or revert edits before quitting"));
    return false;
  }
  const UnsavedEditsChoice choice =
      editingQuestions_->askAboutUnsavedEdits({UnsavedEditsQuestion::Occasion::quit, names});
  switch (choice) {
    case UnsavedEditsChoice::cancel: return false;
    case UnsavedEditsChoice::discard:
      for (const DocumentStore::UnsavedEditing& edited : unsaved) editRecovery_->discard(*edited.session);
      return quitConfirmed_ = true;
    case UnsavedEditsChoice::save:
      for (const DocumentStore::UnsavedEditing& edited : unsaved) {
        // The shown one through the editor's save, which reports it (a failure with a toast).
        // A failure keeps the window and every edit: nothing is lost and nothing ends.
        if (edited.session == documents->editingSession()) {
          const QString saved = QStringLiteral("Saved ") + fileNameOf(*edited.session);
          if (!documentController->saveEditingSession(documentRuntime(), saved)) return false;
        } else if (const Result<void> written = edited.session->save(); !written) {
          statusStore->reportFailure(QStringLiteral("Save failed: ") + written.error().message);
          return false;
        }
      }
      return quitConfirmed_ = true;
  }
  return false;
}

void AppState::quit() {
  if (confirmQuit()) QCoreApplication::quit();
}

void AppState::keepEditsForAnEndWithoutAsking() {
  editRecovery_->writeAllNow();
  quitConfirmed_ = true;
}

void AppState::endWithoutAsking() {
  keepEditsForAnEndWithoutAsking();
  QCoreApplication::quit();
}
