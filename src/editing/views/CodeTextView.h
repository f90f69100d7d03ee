#pragma once

#include "editing/CodeTextEditing.h"
#include "editing/NativeCodeEditorController.h"

#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <memory>
#include <optional>

class AccentCaret;
class CodeLineNumberRuler;

// The text view of the code editor: a plain-text editor with the typing aids of a code editor
// (paired brackets and quotes, four-space indents, indentation kept on Return), a band behind the
// caret's line while it has the focus, the line-number ruler beside it, and the line commands
// the code command words run. Every aid and command is one undo step. Positions are those of
// text(), whose lines end in line feeds.
//
// Pairing: an opener typed with an empty selection inserts its closer too (a selection is
// wrapped). A quote is paired only where it can open a string: not after a word character
// (don't), not after an escaping backslash, not before a word character, and not inside a string
// of the line (where it is part of the string or ends it); elsewhere it is one character. Typing a closing bracket
// right before the same bracket steps over it; typing a quote right before a quote that pairing inserted (and the caret
// has not left) steps over it, so typing a string through to its end writes exactly what was typed. Backspace between
// an opener and its closer deletes both.
class CodeTextView : public QPlainTextEdit, public CodeCommandTarget {
  Q_OBJECT
 public:
  static constexpr double currentLineAlpha = 0.055;
  // The band's height over an empty text, which has no line to measure.
  static constexpr int emptyTextBandHeight = 20;
  // The text's distance from the view's edges.
  static constexpr int horizontalInset = 18;
  static constexpr int verticalInset = 16;

  explicit CodeTextView(QWidget* parent = nullptr);
  ~CodeTextView() override;

  // "//" unless the editor sets the file's own marker.
  const QString& lineCommentMarker() const { return lineCommentMarker_; }
  void setLineCommentMarker(const QString& marker) { lineCommentMarker_ = marker; }

  // The whole text with line feeds between its lines.
  const QString& text() const;
  CodeTextEditing::Span selectionSpan() const;
  void setSelectionSpan(CodeTextEditing::Span span);
  // Puts `edit.text` in place of `edit.range` as one undo step and selects `edit.selection`.
  void apply(const CodeTextEditing::Edit& edit);

  CodeLineNumberRuler* ruler() const { return ruler_; }
  using QPlainTextEdit::contentOffset;
  using QPlainTextEdit::firstVisibleBlock;
  // The rectangle of a line's text in viewport coordinates (the bottom inset of the last line
  // left out).
  QRectF lineRect(const QTextBlock& block) const;
  // Where the band behind the caret's line is drawn, in viewport coordinates; empty when it is not.
  QRect currentLineBand() const;
  // The accent caret drawn in place of Qt's.
  AccentCaret* caret() const { return caret_; }
  // The viewport's part of a stretch of text: the bounds of its lines' glyphs.
  QRectF spanRect(CodeTextEditing::Span span) const;

  // CodeCommandTarget
  void undoStep() override { undo(); }
  void redoStep() override { redo(); }
  void toggleLineComments() override;
  void duplicateLines() override;
  void deleteLines() override;
  void changeCase(bool upper) override;
  void copySelection() override { copy(); }
  void selectEverything() override { selectAll(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Each answers true when it took the key.
  bool typePairedCharacter(const QString& typed);
  bool stepOverAutoClosedQuote(QChar quote);
  bool quoteOpensString(qsizetype caret) const;
  bool deletePair();
  // Forgets the pairing's closing quotes that the caret left (or that are gone).
  void pruneAutoClosedQuotes();
  void insertIndent();
  void outdent();
  void insertNewlineWithIndentation();
  void placeRuler();

  QString lineCommentMarker_ = QStringLiteral("//");
  CodeLineNumberRuler* ruler_ = nullptr;
  AccentCaret* caret_ = nullptr;
  mutable std::optional<QString> textCache_;
  // Each selects a closing quote that pairing inserted; it moves with the edits around it.
  QList<QTextCursor> autoClosedQuotes_;
};
