#include "editing/views/CodeTextView.h"

#include "app/style/Palette.h"
#include "editing/UnicodeCase.h"
#include "editing/views/AccentCaret.h"
#include "editing/views/CodeLineNumberRuler.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>

using CodeTextEditing::Edit;
using CodeTextEditing::Span;

namespace {
// Ctrl and Meta chords are commands, never typed characters.
bool isCommandChord(const QKeyEvent& event) { return event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier); }

bool isQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
}  // namespace

CodeTextView::CodeTextView(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("codeTextView"));
  ruler_ = new CodeLineNumberRuler(*this);
  // Qt's plain-text layout keeps one margin on every side; the ruler's strip takes the rest of
  // the horizontal inset.
  document()->setDocumentMargin(verticalInset);
  setViewportMargins(CodeLineNumberRuler::thickness + horizontalInset - verticalInset, 0, 0, 0);
  caret_ = new AccentCaret(*this);
  // Every change, of the text or of its formats, comes through here before anything reads it.
  connect(document(), &QTextDocument::contentsChange, this, [this] { textCache_.reset(); });
  // The band and the caret's number follow the caret; the numbers follow the scroll.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    pruneAutoClosedQuotes();
    viewport()->update();
    ruler_->update();
  });
  connect(this, &QPlainTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
    if (dy != 0) ruler_->scroll(0, dy);
    ruler_->update();
  });
  placeRuler();
}

CodeTextView::~CodeTextView() = default;

const QString& CodeTextView::text() const {
  if (!textCache_) {
    textCache_ = document()->toRawText();
    textCache_->replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  }
  return *textCache_;
}

Span CodeTextView::selectionSpan() const {
  const QTextCursor cursor = textCursor();
  return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void CodeTextView::setSelectionSpan(Span span) {
  const int length = document()->characterCount() - 1;
  QTextCursor cursor(document());
  cursor.setPosition(int(std::clamp<qsizetype>(span.start, 0, length)));
  cursor.setPosition(int(std::clamp<qsizetype>(span.end(), 0, length)), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void CodeTextView::apply(const Edit& edit) {
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.setPosition(int(edit.range.start));
  cursor.setPosition(int(edit.range.end()), QTextCursor::KeepAnchor);
  cursor.insertText(edit.text);
  cursor.endEditBlock();
  setSelectionSpan(edit.selection);
}

QRectF CodeTextView::lineRect(const QTextBlock& block) const {
  const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() == 0) return geometry;
  const QTextLine line = layout->lineAt(0);
  return QRectF(geometry.left(), geometry.top() + line.y(), geometry.width(), line.height());
}

QRect CodeTextView::currentLineBand() const {
  if (!hasFocus() || textCursor().hasSelection()) return {};
  const int width = viewport()->width();
  if (document()->isEmpty()) {
    return QRect(0, int(lineRect(document()->firstBlock()).top()), width, emptyTextBandHeight);
  }
  const QTextBlock block = textCursor().block();
  // The empty line after a final line feed has nothing to stand behind.
  if (block.length() == 1 && !block.next().isValid()) return {};
  const QRectF line = lineRect(block);
  return QRectF(0, line.top(), width, line.height()).toAlignedRect();
}

QRectF CodeTextView::spanRect(Span span) const {
  QTextCursor start(document());
  start.setPosition(int(span.start));
  QTextCursor end(document());
  end.setPosition(int(span.end()));
  const QRectF first = cursorRect(start);
  const QRectF last = cursorRect(end);
  if (start.block() == end.block()) return first.united(last);
  // Several lines: from the left of the text to the end of the widest line, measured in
  // columns of the monospaced font (tabs to their stops), as most lines are not laid out.
  const qreal advance = QFontMetricsF(document()->defaultFont()).horizontalAdvance(QLatin1Char(' '));
  const qsizetype tabColumns = std::max<qsizetype>(1, qRound(tabStopDistance() / std::max<qreal>(advance, 1)));
  const QString& all = text();
  const qsizetype from = start.block().position();
  const qsizetype to = std::min<qsizetype>(end.block().position() + end.block().length() - 1, all.size());
  qsizetype columns = 0;
  qsizetype widest = 0;
  for (qsizetype i = from; i < to; ++i) {
    const QChar c = all[i];
    if (c == QLatin1Char('\n')) {
      columns = 0;
    } else {
      columns = c == QLatin1Char('\t') ? (columns / tabColumns + 1) * tabColumns : columns + 1;
      widest = std::max(widest, columns);
    }
  }
  QTextCursor lineStart(start.block());
  const qreal left = cursorRect(lineStart).left();
  const qreal right = std::max({first.right(), last.right(), left + qreal(widest) * advance});
  return QRectF(QPointF(left, first.top()), QPointF(right, last.bottom()));
}

void CodeTextView::placeRuler() {
  const QRect area = contentsRect();
  ruler_->setGeometry(area.left(), area.top(), CodeLineNumberRuler::thickness, area.height());
}

void CodeTextView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  placeRuler();
}

void CodeTextView::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  viewport()->update();
  ruler_->update();
}

void CodeTextView::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  viewport()->update();
  ruler_->update();
}

void CodeTextView::paintEvent(QPaintEvent* event) {
  if (const QRect band = currentLineBand(); !band.isEmpty()) {
    QPainter painter(viewport());
    painter.fillRect(band, withAlpha(Palette::accent(), currentLineAlpha));
  }
  QPlainTextEdit::paintEvent(event);
}

bool CodeTextView::event(QEvent* event) {
  // The window's shortcuts leave the editor its Escape and its Tab keys.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!isCommandChord(*key) &&
        (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      event->accept();
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

void CodeTextView::keyPressEvent(QKeyEvent* event) {
  const bool command = isCommandChord(*event);
  switch (event->key()) {
    case Qt::Key_Escape:
      if (command) break;
      clearFocus();
      viewport()->update();
      ruler_->update();
      return;
    case Qt::Key_Tab:
      if (command) break;
      return event->modifiers() & Qt::ShiftModifier ? outdent() : insertIndent();
    case Qt::Key_Backtab: return outdent();
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Shift+Return too: a line separator inside a source line is never what a coder wants.
      if (command || event->modifiers() & Qt::AltModifier) break;
      return insertNewlineWithIndentation();
    case Qt::Key_Backspace:
      if (event->modifiers() == Qt::NoModifier && deletePair()) return;
      break;
    default:
      if (!command && typePairedCharacter(event->text())) return;
      break;
  }
  QPlainTextEdit::keyPressEvent(event);
}

bool CodeTextView::typePairedCharacter(const QString& typed) {
  if (typed.size() != 1) return false;
  const QChar c = typed.front();
  const Span selection = selectionSpan();
  if (isQuote(c) && selection.length == 0) {
    if (stepOverAutoClosedQuote(c)) return true;
    // One character where no string can open (the text view types it, merged into the typing's
    // undo step).
    if (!quoteOpensString(selection.start)) return false;
  }
  if (const std::optional<QChar> closer = CodeTextEditing::closerOf(c)) {
    const QString inside = textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    apply({selection, c + inside + *closer, {selection.start + 1, inside.size()}});
    if (isQuote(c) && inside.isEmpty()) {
      QTextCursor closing(document());
      closing.setPosition(int(selection.start + 1));
      closing.setPosition(int(selection.start + 2), QTextCursor::KeepAnchor);
      autoClosedQuotes_.append(closing);
    }
    return true;
  }
  if (CodeTextEditing::isCloser(c) && selection.length == 0) {
    const QTextCursor cursor = textCursor();
    if (document()->characterAt(cursor.position()) == c) {
      setSelectionSpan({selection.start + 1, 0});
      return true;
    }
  }
  return false;
}

bool CodeTextView::stepOverAutoClosedQuote(QChar quote) {
  const int caret = textCursor().position();
  if (document()->characterAt(caret) != quote) return false;
  // Escaped, the quote is part of the string and the closer still ends it.
  qsizetype backslashes = 0;
  while (caret - 1 - backslashes >= 0 && document()->characterAt(int(caret - 1 - backslashes)) == QLatin1Char('\\')) {
    ++backslashes;
  }
  if (backslashes % 2 == 1) return false;
  for (qsizetype i = 0; i < autoClosedQuotes_.size(); ++i) {
    if (autoClosedQuotes_[i].selectionStart() != caret) continue;
    autoClosedQuotes_.removeAt(i);
    setSelectionSpan({caret + 1, 0});
    return true;
  }
  return false;
}

bool CodeTextView::quoteOpensString(qsizetype caret) const {
  const QChar before = caret > 0 ? document()->characterAt(int(caret - 1)) : QChar();
  const QChar after = document()->characterAt(int(caret));
  // After a word it is an apostrophe (don't) or follows a string prefix (f"); after a backslash,
  // escaped; before a word, one character the word already follows.
  if (isWordCharacter(before) || before == QLatin1Char('\\') || isWordCharacter(after)) return false;
  // Inside a string it is part of the string, or ends it.
  const QTextBlock line = document()->findBlock(int(caret));
  return !CodeTextEditing::openQuoteAtEnd(line.text().left(int(caret - line.position())));
}

void CodeTextView::pruneAutoClosedQuotes() {
  const QTextCursor caret = textCursor();
  autoClosedQuotes_.removeIf([&caret](const QTextCursor& closing) {
    if (!closing.hasSelection() || closing.selectionEnd() - closing.selectionStart() != 1) return true;
    if (!isQuote(closing.document()->characterAt(closing.selectionStart()))) return true;
    // The caret went past the closer or to another line: the pair is finished with.
    return closing.block() != caret.block() || closing.selectionStart() < caret.selectionStart();
  });
}

bool CodeTextView::deletePair() {
  const Span selection = selectionSpan();
  const int length = document()->characterCount() - 1;
  if (selection.length != 0 || selection.start <= 0 || selection.start >= length) return false;
  const QChar before = document()->characterAt(int(selection.start - 1));
  const std::optional<QChar> closer = CodeTextEditing::closerOf(before);
  if (!closer || document()->characterAt(int(selection.start)) != *closer) return false;
  apply({{selection.start - 1, 2}, QString(), {selection.start - 1, 0}});
  return true;
}

void CodeTextView::insertIndent() {
  const Span selection = selectionSpan();
  const QString indent = CodeTextEditing::kIndentUnit;
  apply({selection, indent, {selection.start + indent.size(), 0}});
}

void CodeTextView::outdent() { apply(CodeTextEditing::outdentLines(text(), selectionSpan())); }

void CodeTextView::insertNewlineWithIndentation() {
  const Span selection = selectionSpan();
  // Only the caret's line up to the caret counts.
  const QTextBlock line = document()->findBlock(int(selection.start));
  const QString before = line.text().left(int(selection.start) - line.position());
  const QString insertion = CodeTextEditing::newlineWithIndentation(before, before.size());
  apply({selection, insertion, {selection.start + insertion.size(), 0}});
  ensureCursorVisible();
}

void CodeTextView::toggleLineComments() {
  apply(CodeTextEditing::toggleLineComments(text(), selectionSpan(), lineCommentMarker_));
}

void CodeTextView::duplicateLines() { apply(CodeTextEditing::duplicateLines(text(), selectionSpan())); }

void CodeTextView::deleteLines() { apply(CodeTextEditing::deleteLines(text(), selectionSpan())); }

void CodeTextView::changeCase(bool upper) {
  const Span selection = selectionSpan();
  if (selection.length == 0) return;
  const QString selected = text().mid(selection.start, selection.length);
  const QString mapped = upper ? UnicodeCase::upper(selected) : UnicodeCase::lower(selected);
  apply({selection, mapped, {selection.start, mapped.size()}});
}
