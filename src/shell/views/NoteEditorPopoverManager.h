#pragma once

#include "platform/pdf/PdfAnnotation.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>

class NoteEditorView;
class StatusStore;
class QWidget;

// Opens the note editor for one PDF note at a time, for the whole application. The panel floats
// over the window's content, placed below the point it was opened at; a second note replaces the
// panel and its note (edits of the first are dropped). The note is held weakly: its document may
// close while the panel is open, after which only Cancel does anything.
//
// Save writes the trimmed text, or deletes the note when nothing but white space is left; Delete
// deletes it. Both write the file at once; when the write fails the editor stays open with the
// text as typed and the status line says so. The panel hides while the application is inactive
// and comes back with it. Main thread only.
class NoteEditorPopoverManager : public QObject {
  Q_OBJECT
 public:
  static constexpr int gapBelowPoint = 8;

  // Made on first use and kept for the life of the process.
  static NoteEditorPopoverManager& shared();

  // Where failed writes are reported.
  void setStatusStore(StatusStore* status);

  // Opens the editor for `note` at a point on the screen, over the window holding `within`.
  void show(const PdfAnnotation& note, QPoint screenPoint, QWidget* within);
  void dismiss();

  bool isOpen() const;
  NoteEditorView* panel() const;
  // The note being edited, while it and its document still exist.
  std::optional<PdfAnnotation> note() const;

  // The panel's top-left corner in the window: `gapBelowPoint` below the point with its left
  // edge at it, and kept inside the window's rectangle when the point lies in it; a point
  // outside the window keeps that position unclamped.
  static QPoint panelOrigin(QPoint windowPoint, QSize windowSize, QSize panelSize);

  // Hides the panel while the application is not active, shows it again when it is.
  void applyApplicationState(Qt::ApplicationState state);

 private:
  NoteEditorPopoverManager();

  void present(NoteEditorView* view, QPoint screenPoint, QWidget* window);
  void save(const QString& text);
  void deleteNote();
  void removeNote(PdfAnnotation note);
  // Says why the note was not kept and gives the editor back the keyboard.
  void reportFailure(const QString& sentence);

  QPointer<NoteEditorView> panel_;
  std::optional<PdfAnnotation::Weak> note_;
  QPointer<StatusStore> status_;
};
