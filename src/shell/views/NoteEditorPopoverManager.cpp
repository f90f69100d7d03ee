#include "shell/views/NoteEditorPopoverManager.h"

#include "app/state/StatusStore.h"
#include "shell/PDFNoteService.h"
#include "shell/views/NoteEditorView.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

NoteEditorPopoverManager& NoteEditorPopoverManager::shared() {
  static NoteEditorPopoverManager* manager = new NoteEditorPopoverManager();
  return *manager;
}

NoteEditorPopoverManager::NoteEditorPopoverManager() {
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &NoteEditorPopoverManager::applyApplicationState);
  }
}

void NoteEditorPopoverManager::setStatusStore(StatusStore* status) { status_ = status; }

bool NoteEditorPopoverManager::isOpen() const { return bool(panel_); }

NoteEditorView* NoteEditorPopoverManager::panel() const { return panel_; }

std::optional<PdfAnnotation> NoteEditorPopoverManager::note() const { return note_ ? note_->lock() : std::nullopt; }

void NoteEditorPopoverManager::show(const PdfAnnotation& note, QPoint screenPoint, QWidget* within) {
  if (!within) return;
  QWidget* window = within->window();
  note_ = note.weak();
  QPointer<NoteEditorPopoverManager> self(this);
  NoteEditorView::Actions actions;
  actions.onSave = [self](const QString& text) {
    if (self) self->save(text);
  };
  actions.onDelete = [self] {
    if (self) self->deleteNote();
  };
  actions.onCancel = [self] {
    if (self) self->dismiss();
  };
  present(new NoteEditorView(note.contents(), std::move(actions), window), screenPoint, window);
}

void NoteEditorPopoverManager::present(NoteEditorView* view, QPoint screenPoint, QWidget* window) {
  view->move(panelOrigin(window->mapFromGlobal(screenPoint), window->size(), NoteEditorView::panelSize));
  if (panel_) {
    panel_->hide();
    panel_->deleteLater();
  }
  panel_ = view;
  view->show();
  view->raise();
  window->activateWindow();
}

QPoint NoteEditorPopoverManager::panelOrigin(QPoint windowPoint, QSize windowSize, QSize panelSize) {
  QPoint origin(windowPoint.x(), windowPoint.y() + gapBelowPoint);
  if (!QRect(QPoint(0, 0), windowSize).contains(windowPoint)) return origin;
  // As on a screen: a panel larger than the window keeps its right edge and its top in view.
  origin.setX(std::min(std::max(origin.x(), 0), windowSize.width() - panelSize.width()));
  origin.setY(std::max(std::min(origin.y(), windowSize.height() - panelSize.height()), 0));
  return origin;
}

void NoteEditorPopoverManager::dismiss() {
  if (panel_) {
    panel_->hide();
    panel_->deleteLater();
  }
  panel_ = nullptr;
  note_.reset();
}

void NoteEditorPopoverManager::applyApplicationState(Qt::ApplicationState state) {
  if (!panel_) return;
  panel_->setVisible(state == Qt::ApplicationActive);
}

void NoteEditorPopoverManager::save(const QString& text) {
  const std::optional<PdfAnnotation> current = note();
  if (!current) return;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    removeNote(*current);
    return;
  }
  if (const Result<void> updated = PDFNoteService::updateNoteAnnotation(*current, trimmed); !updated) {
    reportFailure(updated.error().message);
    return;
  }
  dismiss();
}

void NoteEditorPopoverManager::deleteNote() {
  if (const std::optional<PdfAnnotation> current = note()) removeNote(*current);
}

void NoteEditorPopoverManager::removeNote(PdfAnnotation note) {
  if (const Result<void> removed = PDFNoteService::removeNoteAnnotation(note); !removed) {
    // The note is back on its page, possibly as a new annotation: edit that one from now on.
    note_ = note.weak();
    reportFailure(removed.error().message);
    return;
  }
  dismiss();
}

void NoteEditorPopoverManager::reportFailure(const QString& sentence) {
  if (status_) status_->reportFailure(sentence);
  if (panel_) panel_->focusEditorSoon();
}
