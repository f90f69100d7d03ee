#pragma once

#include "editing/CodeTextEditing.h"

#include <QFont>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class CodeSyntaxHighlighter;
class CodeTextView;
class DocumentEditingSession;

// The editor of a code session: the code text view with its line numbers, coloured by the
// file's language. It keeps the session's text and its own in step both ways, marks the bracket
// that matches the one at the caret, publishes the selected passage and answers where a quote
// lies, tells overlays when its content scrolls, and is what the code commands reach while it is
// the code editor made last. The file's line ends come back as they were: the view shows line
// feeds only, and the session gets the file's own line break. Main thread only.
class NativeCodeEditor : public QWidget {
  Q_OBJECT
 public:
  static constexpr double bracketHighlightAlpha = 0.24;

  explicit NativeCodeEditor(std::shared_ptr<DocumentEditingSession> session, QWidget* parent = nullptr);
  ~NativeCodeEditor() override;

  CodeTextView* textView() const { return textView_; }
  CodeSyntaxHighlighter* highlighter() const { return highlighter_; }
  DocumentEditingSession& session() const { return *session_; }
  // The characters that carry the bracket-match highlight: the bracket at the caret, then its partner.
  const QList<CodeTextEditing::Span>& bracketHighlightRanges() const { return bracketRanges_; }

  // The monospaced 13-point editor font, made once.
  static const QFont& editorFont();
  // "#" for Python, Ruby, shell and YAML files (the extension in any case), "//" otherwise.
  static QString lineCommentMarker(const QUrl& fileURL);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void textEdited();
  void sessionChanged();
  void selectionChanged();
  void matchBracket();
  void reportSelection();
  void applyPalette();
  // The session's text as the view holds it, and back.
  QString viewTextOf(const QString& sessionText) const;
  QString sessionTextOf(const QString& viewText) const;

  std::shared_ptr<DocumentEditingSession> session_;
  CodeTextView* textView_ = nullptr;
  CodeSyntaxHighlighter* highlighter_ = nullptr;
  QList<CodeTextEditing::Span> bracketRanges_;
  // The line break the file uses, written back between the lines.
  QString lineBreak_;
  // True only while the editor copies its text into the session.
  bool isUpdatingSession_ = false;
  // True while the editor puts the session's text into the view.
  bool replacingText_ = false;
};
