/*
 * Typed text and session text are kept in step by two handlers: textEdited converts the view's
 * text and writes it to the session, and sessionChanged converts the session's text and puts it
 * into the view. Each raises a flag while it writes, so that the signal it causes is not answered
 * with a write back. Caret and selection signals take a separate path, which redraws the bracket
 * marks and publishes or clears the selected passage. The constructor loads the text before it
 * connects the handlers, then registers the view with two shared objects.
 */
#include "editing/views/NativeCodeEditor.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "documents/CodeDriver.h"
#include "documents/CodeHighlighter.h"
#include "documents/CodeLanguages.h"
#include "editing/CodeSyntaxHighlighter.h"
#include "editing/DocumentEditingSession.h"
#include "editing/NativeCodeEditorController.h"
#include "editing/NativePassageSelection.h"
#include "editing/views/CodeLineNumberRuler.h"
#include "editing/views/CodeTextView.h"

#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

using CodeTextEditing::Span;

namespace {
QString fileExtension(const QUrl& fileURL) { return QFileInfo(fileURL.path()).suffix(); }

// The line break a file uses: CR LF or a lone CR when it has them, else a line feed.
QString lineBreakOf(const QString& text) {
  // CR LF is tested first because such text also contains a CR and would otherwise pass for a file
  // with lone CRs. One CR LF anywhere decides for the whole text; text without any break gets a
  // line feed.
  if (text.contains(QLatin1String("\r\n"))) return QStringLiteral("\r\n");
  if (text.contains(QLatin1Char('\r'))) return QStringLiteral("\r");
  return QStringLiteral("\n");
}

// Where a quote lies in the view, in its window's coordinates.
std::optional<QRectF> resolvePassage(CodeTextView* view, const QString& quote, int pageIndex) {
  // The resolver holds the view weakly, so this is null once the view has been destroyed.
  if (!view) return std::nullopt;
  const std::optional<Span> found =
      CodeTextEditing::locatePassage(view->text(), quote, pageIndex, CodeDriver::kLinesPerPage);
  if (!found) return std::nullopt;
  const QRectF rect = view->spanRect(*found);
  // The span's rectangle is relative to the viewport, so the viewport's corner in the window is
  // added: a rectangle at (10, 30) in a viewport at (50, 20) ends up at (60, 50).
  const QPoint topLeft = view->viewport()->mapTo(view->window(), QPoint(0, 0));
  return rect.translated(topLeft);
}
}  // namespace

const QFont& NativeCodeEditor::editorFont() {
  static const QFont font = FontToken::make(13, QFont::Normal, FontToken::Design::monospaced);
  return font;
}

QString NativeCodeEditor::lineCommentMarker(const QUrl& fileURL) {
  // The suffix is what follows the last dot, without the dot, so the entries here have none. A
  // name without an extension gives an empty suffix and falls through to "//".
  static const QStringList hashExtensions = {"py", "rb", "sh", "yaml", "yml"};
  return hashExtensions.contains(fileExtension(fileURL).toLower()) ? QStringLiteral("#") : QStringLiteral("//");
}

NativeCodeEditor::NativeCodeEditor(std::shared_ptr<DocumentEditingSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
  setObjectName(QStringLiteral("nativeCodeEditor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  textView_ = new CodeTextView(this);
  column->addWidget(textView_);

  textView_->setLineCommentMarker(lineCommentMarker(session_->fileURL()));
  // Read once, from the session's own text: the view's copy holds line feeds only and could no
  // longer tell. sessionTextOf relies on it for every later write.
  lineBreak_ = lineBreakOf(session_->text());
  textView_->setFrameShape(QFrame::NoFrame);
  textView_->setFont(editorFont());
  textView_->document()->setDefaultFont(editorFont());
  textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  textView_->setWordWrapMode(QTextOption::NoWrap);
  textView_->setTabChangesFocus(false);
  textView_->setUndoRedoEnabled(true);
  textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  replacingText_ = true;
  textView_->setPlainText(viewTextOf(session_->text()));
  replacingText_ = false;
  // Made after the text is in: it colours the whole document once, on the next turn of the
  // event loop.
  highlighter_ =
      new CodeSyntaxHighlighter(CodeLanguages::languageName(fileExtension(session_->fileURL())), textView_->document());
  applyPalette();

  // Connected only after the text is in, so loading it neither writes to the session nor publishes
  // a selection. One action may raise both cursor signals, so selectionChanged has to give the
  // same result when it runs twice.
  connect(textView_, &QPlainTextEdit::textChanged, this, &NativeCodeEditor::textEdited);
  connect(textView_, &QPlainTextEdit::cursorPositionChanged, this, &NativeCodeEditor::selectionChanged);
  connect(textView_, &QPlainTextEdit::selectionChanged, this, &NativeCodeEditor::selectionChanged);
  connect(session_.get(), &DocumentEditingSession::changed, this, &NativeCodeEditor::sessionChanged);
  // Overlays that follow the document's geometry lay out again as the content scrolls.
  for (QScrollBar* bar : {textView_->verticalScrollBar(), textView_->horizontalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this,
            [] { emit NativePassageSelection::shared().viewportGeometryChanged(); });
  }

  NativeCodeEditorController::shared().setTextView(textView_);
  // The resolver is stored in a shared object and may be called when the view is gone; a plain
  // pointer would dangle there, while this one turns null.
  const QPointer<CodeTextView> weak(textView_);
  NativePassageSelection::shared().setResolver(
      NativePassageSelection::Kind::code,
      [weak](const QString& quote, int pageIndex) { return resolvePassage(weak.data(), quote, pageIndex); });
}

NativeCodeEditor::~NativeCodeEditor() {
  NativePassageSelection::shared().unregister(NativePassageSelection::Kind::code);
  // A newer editor keeps the commands.
  NativeCodeEditorController& controller = NativeCodeEditorController::shared();
  if (controller.textView() == textView_) controller.setTextView(nullptr);
}

// CR LF pairs go first: replacing single CRs first would leave two line feeds for each pair.
// "a\r\nb\rc" becomes "a\nb\nc".
QString NativeCodeEditor::viewTextOf(const QString& sessionText) const {
  if (!sessionText.contains(QLatin1Char('\r'))) return sessionText;
  QString text = sessionText;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// The way back from viewTextOf: with CR LF as the file's break, "a\nb" becomes "a\r\nb". Positions
// in the view therefore differ from those in the session's text once a CR LF has been passed.
QString NativeCodeEditor::sessionTextOf(const QString& viewText) const {
  if (lineBreak_ == QLatin1String("\n")) return viewText;
  QString text = viewText;
  return text.replace(QLatin1Char('\n'), lineBreak_);
}

void NativeCodeEditor::textEdited() {
  if (replacingText_) return;
  // If setText makes the session report a change, sessionChanged returns at once while this is
  // set, and the text being typed is not replaced under the caret.
  isUpdatingSession_ = true;
  session_->setText(sessionTextOf(textView_->text()));
  isUpdatingSession_ = false;
  textView_->ruler()->update();
}

void NativeCodeEditor::sessionChanged() {
  if (isUpdatingSession_) return;
  const QString text = viewTextOf(session_->text());
  // Compared after conversion, so CR LF in the session against line feeds in the view is no
  // difference. Returning here matters because setPlainText would clear the undo history and move
  // the caret.
  if (textView_->text() == text) return;
  // A revert: the session's text replaces the view's, with the caret where it was (or at the
  // end of a shorter text) and the scroll kept.
  const int location = textView_->textCursor().position();
  const int scrolled = textView_->verticalScrollBar()->value();
  replacingText_ = true;
  textView_->setPlainText(text);
  replacingText_ = false;
  textView_->setSelectionSpan({std::min<qsizetype>(location, text.size()), 0});
  // Set after the caret, so that it overrides any scrolling the caret's move causes. The scroll
  // bar limits the value to its range when the new text is shorter.
  textView_->verticalScrollBar()->setValue(scrolled);
  textView_->viewport()->update();
}

void NativeCodeEditor::selectionChanged() {
  matchBracket();
  reportSelection();
}

void NativeCodeEditor::matchBracket() {
  // Cleared before anything is tested: with a selection or without a match, both this list and the
  // marks stay empty, and the setExtraSelections call at the end then removes the old highlight.
  bracketRanges_.clear();
  QList<QTextEdit::ExtraSelection> marks;
  const QTextCursor cursor = textView_->textCursor();
  if (!cursor.hasSelection()) {
    if (const auto match = CodeTextEditing::matchingBracket(textView_->text(), cursor.position())) {
      QTextCharFormat format;
      format.setBackground(withAlpha(Palette::accent(), bracketHighlightAlpha));
      format.setForeground(Palette::ink().current());
      for (const qsizetype at : {match->first, match->second}) {
        bracketRanges_.append({at, 1});
        QTextCursor mark(textView_->document());
        mark.setPosition(int(at));
        // The anchor stays at the bracket and the position moves one on, which selects that single
        // character: a bracket at 7 is marked by the selection from 7 to 8.
        mark.setPosition(int(at + 1), QTextCursor::KeepAnchor);
        marks.append({mark, format});
      }
    }
  }
  textView_->setExtraSelections(marks);
}

// An empty selection, or one of white space only, withdraws the published passage. The text is
// trimmed, but the rectangle and the page come from the untrimmed span. The page is that of the
// selection's first line: with N lines to a page, blocks 0 to N - 1 are page 0 and block N opens
// page 1.
void NativeCodeEditor::reportSelection() {
  NativePassageSelection& passages = NativePassageSelection::shared();
  const Span span = textView_->selectionSpan();
  if (span.length == 0) return passages.clearValue(NativePassageSelection::Kind::code);
  const QString selected = textView_->text().mid(span.start, span.length).trimmed();
  if (selected.isEmpty()) return passages.clearValue(NativePassageSelection::Kind::code);
  const QRectF rect = textView_->spanRect(span);
  const QPoint origin = textView_->viewport()->mapToGlobal(QPoint(0, 0));
  NativePassageSelection::Value value;
  value.kind = NativePassageSelection::Kind::code;
  value.text = selected;
  // The lines before the selection are its block's number.
  value.pageIndex = textView_->document()->findBlock(int(span.start)).blockNumber() / CodeDriver::kLinesPerPage;
  // Global coordinates here, unlike resolvePassage, which answers in the window's.
  value.screenRect = rect.translated(origin);
  passages.setValue(value);
}

// The colours are copied into the palette as they are now, so this has to run again after each
// change of appearance.
void NativeCodeEditor::applyPalette() {
  QPalette colours = textView_->palette();
  colours.setColor(QPalette::Base, Palette::paper().current());
  colours.setColor(QPalette::Window, Palette::paper().current());
  colours.setColor(QPalette::Text, CodeHighlighter::color(CodeHighlighter::Role::base).current());
  textView_->setPalette(colours);
  textView_->viewport()->setAutoFillBackground(true);
  textView_->ruler()->update();
}

void NativeCodeEditor::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new appearance: the view, the colour runs and the bracket marks take its colours.
  if (event->type() == QEvent::ApplicationPaletteChange) {
    // This sets the palette of the text view, not of this widget, and so does not raise the event
    // handled here again. matchBracket has to follow because the existing marks carry the old
    // colours in their formats.
    applyPalette();
    highlighter_->refreshColours();
    matchBracket();
  }
}
