#pragma once

#include <QWidget>

#include <memory>

class DocumentEditingSession;
class NativeMarkdownEditorCoordinator;
class QPlainTextEdit;

// The source editor of a Markdown or plain-text session: plain monospaced text on the paper,
// wrapped at the width (at words, anywhere while the text holds an unbroken run too long for
// word wrapping to stay quick). What the user types reaches the session 0.35 s after the last change
// (its coordinator); a change of the session (a revert, a reload) replaces the text only while
// no typed change is pending, with the selection kept within the new text. It is the editor the
// chrome's Save, Revert and Done reach while it is the one made last; its end copies a pending
// change into the session first. Main thread only.
class NativeMarkdownEditor : public QWidget {
  Q_OBJECT
 public:
  explicit NativeMarkdownEditor(std::shared_ptr<DocumentEditingSession> session, QWidget* parent = nullptr);
  ~NativeMarkdownEditor() override;

  QPlainTextEdit* textView() const { return textView_; }
  NativeMarkdownEditorCoordinator* coordinator() const { return coordinator_; }

  // The monospaced 14-point source font, made once.
  static const QFont& editorFont();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void sessionChanged();
  void followWrapping(int position, int removed, int added);
  void applyPalette();
  QString viewText() const;

  std::shared_ptr<DocumentEditingSession> session_;
  QPlainTextEdit* textView_ = nullptr;
  NativeMarkdownEditorCoordinator* coordinator_ = nullptr;
  // True while the editor puts the session's text into the view.
  bool replacingText_ = false;
};
