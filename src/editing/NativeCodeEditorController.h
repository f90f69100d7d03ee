#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// What the code editor on screen offers the code commands.
class CodeCommandTarget {
 public:
  virtual ~CodeCommandTarget() = default;
  virtual void undoStep() = 0;
  virtual void redoStep() = 0;
  virtual void toggleLineComments() = 0;
  virtual void duplicateLines() = 0;
  virtual void deleteLines() = 0;
  // Full Unicode mappings of the selected text, which stays selected; nothing without a selection.
  virtual void changeCase(bool upper) = 0;
  virtual void copySelection() = 0;
  virtual void selectEverything() = 0;
};

// The handle through which the command words reach the text of the code editor made last. It
// holds the editor weakly: once the editor is gone, commands report that they were not handled.
// Main thread only.
class NativeCodeEditorController {
 public:
  static NativeCodeEditorController& shared();

  // The editor's text view, an object that is also a CodeCommandTarget; none clears it.
  QObject* textView() const { return textView_.data(); }
  void setTextView(QObject* textView) { textView_ = textView; }

  // Runs a command word ("undo", "redo", "toggle-comment", "duplicate-line", "delete-line",
  // "uppercase", "lowercase", "copy", "select-all"; compared exactly); false for any other word
  // or without an editor.
  bool perform(const QString& word);

 private:
  NativeCodeEditorController() = default;

  QPointer<QObject> textView_;
};
