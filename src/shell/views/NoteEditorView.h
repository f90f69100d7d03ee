#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

// The note editor's panel: "Edit note", the note's text in a three-line plain-text editor, and
// Delete, Cancel and Save. Ctrl+Return saves (Return alone starts a new line) and Escape
// cancels. The panel holds only what is being typed; every action goes to its callbacks.
class NoteEditorView : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize panelSize{280, 132};

  struct Actions {
    std::function<void(const QString& text)> onSave;
    std::function<void()> onDelete;
    std::function<void()> onCancel;
  };

  NoteEditorView(const QString& text, Actions actions, QWidget* parent = nullptr);

  QString text() const;
  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }

  // Gives the text editor the keyboard focus on the next turn of the event loop, once the panel
  // is on screen.
  void focusEditorSoon();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Actions actions_;
  QPlainTextEdit* editor_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
};
