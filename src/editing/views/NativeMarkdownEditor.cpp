/*
 * Shows a session's Markdown text in a wrapping plain-text view and carries edits both ways.
 * Typing does not reach the session directly: each change asks the coordinator to schedule a copy,
 * and the destructor flushes what still waits. Changes of the session come back through
 * sessionChanged, which gives way to typing that is still pending and otherwise replaces the text
 * while keeping the selection as far as it fits. The wrap mode depends on the text, so it is
 * chosen at each load and checked again after each edit.
 */
#include "editing/views/NativeMarkdownEditor.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "editing/DocumentEditingSession.h"
#include "editing/NativeMarkdownEditorController.h"
#include "editing/NativeMarkdownEditorCoordinator.h"
#include "editing/TextWrapping.h"
#include "editing/views/AccentCaret.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Qt's plain-text layout keeps one margin on every side: 14 above and below, and 2 more on the
// left and right for the 16 there.
class MarkdownTextView : public QPlainTextEdit {
 public:
  explicit MarkdownTextView(QWidget* parent) : QPlainTextEdit(parent) {
    document()->setDocumentMargin(14);
    // setViewportMargins is protected in QAbstractScrollArea, so it takes a subclass to call it.
    setViewportMargins(2, 0, 2, 0);
  }
};
}  // namespace

const QFont& NativeMarkdownEditor::editorFont() {
  static const QFont font = FontToken::make(14, QFont::Normal, FontToken::Design::monospaced);
  return font;
}

NativeMarkdownEditor::NativeMarkdownEditor(std::shared_ptr<DocumentEditingSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
  setObjectName(QStringLiteral("nativeMarkdownEditor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  textView_ = new MarkdownTextView(this);
  textView_->setObjectName(QStringLiteral("markdownTextView"));
  column->addWidget(textView_);
  textView_->setFrameShape(QFrame::NoFrame);
  textView_->setFont(editorFont());
  textView_->document()->setDefaultFont(editorFont());
  textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  textView_->setWordWrapMode(TextWrapping::wrapModeFor(session_->text()));
  textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textView_->setUndoRedoEnabled(true);
  new AccentCaret(*textView_);
  replacingText_ = true;
  textView_->setPlainText(session_->text());
  replacingText_ = false;
  applyPalette();

  coordinator_ = new NativeMarkdownEditorCoordinator(session_, this);
  coordinator_->setTextDocument(textView_->document());
  connect(textView_, &QPlainTextEdit::textChanged, this, [this] {
    // Text that sessionChanged puts into the view came from the session, so no copy back is
    // scheduled for it.
    if (!replacingText_) coordinator_->scheduleSync();
  });
  connect(textView_->document(), &QTextDocument::contentsChange, this, &NativeMarkdownEditor::followWrapping);
  connect(session_.get(), &DocumentEditingSession::changed, this, &NativeMarkdownEditor::sessionChanged);
  NativeMarkdownEditorController::shared().setEditor(textView_, coordinator_);
}

NativeMarkdownEditor::~NativeMarkdownEditor() {
  // Typed text that has not reached the session yet is not lost with the editor.
  coordinator_->flushPendingSync();
  // Must come after the flush, since discarding first would drop the typing. The view and its
  // document still exist here: child objects are deleted only after this body has run.
  coordinator_->discardPendingSync();
  NativeMarkdownEditorController::shared().clear(coordinator_);
}

QString NativeMarkdownEditor::viewText() const {
  // The raw text keeps characters that toPlainText changes, such as no-break spaces, which it
  // turns into plain ones; with it, such a text would never equal the session's. Blocks are joined
  // by paragraph separators here, hence the replacement.
  QString text = textView_->document()->toRawText();
  return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void NativeMarkdownEditor::sessionChanged() {
  // While the user's typing waits to be copied, the view's text is the newer one.
  if (coordinator_->hasPendingLocalChanges()) return;
  const QString& text = session_->text();
  if (viewText() == text) return;
  const QTextCursor before = textView_->textCursor();
  // Start and end are kept rather than anchor and caret, so a selection made backwards comes back
  // with its caret at the end.
  const qsizetype location = before.selectionStart();
  const qsizetype length = before.selectionEnd() - before.selectionStart();
  replacingText_ = true;
  textView_->setWordWrapMode(TextWrapping::wrapModeFor(text));
  textView_->setPlainText(text);
  replacingText_ = false;
  // The count includes the document's closing paragraph separator: "abc" counts 4, and 3 is the
  // last valid caret position.
  const qsizetype total = textView_->document()->characterCount() - 1;
  const qsizetype start = std::min(location, total);
  QTextCursor cursor(textView_->document());
  cursor.setPosition(int(start));
  // Both ends are held inside the new text. A selection from 8 to 12 becomes 8 to 10 in a text of
  // 10 characters, and a bare caret at 5 in a text of 5.
  cursor.setPosition(int(start + std::min(total - start, length)), QTextCursor::KeepAnchor);
  textView_->setTextCursor(cursor);
}

void NativeMarkdownEditor::followWrapping(int position, int, int added) {
  // An unbroken run typed or pasted makes lines break anywhere; once the last one is gone, at
  // words again. Only the edited stretch is looked at while lines break at words.
  const QString text = textView_->document()->toPlainText();
  const bool anywhere = textView_->wordWrapMode() == QTextOption::WrapAnywhere;
  // A deletion can remove the last unbroken run anywhere, so the way back to words needs the whole
  // text. In the other direction the edit's own range is passed: 5 characters added at 100 give
  // 100 to 105, and a pure deletion gives an empty range where the two sides meet.
  const bool unbroken = anywhere ? TextWrapping::hasUnbreakableRun(text)
                                 : TextWrapping::hasUnbreakableRun(text, position, position + added);
  if (unbroken != anywhere) {
    textView_->setWordWrapMode(unbroken ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  }
}

void NativeMarkdownEditor::applyPalette() {
  QPalette colours = textView_->palette();
  colours.setColor(QPalette::Base, Palette::paper().current());
  colours.setColor(QPalette::Window, Palette::paper().current());
  colours.setColor(QPalette::Text, Palette::ink().current());
  textView_->setPalette(colours);
}

void NativeMarkdownEditor::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Only the palette has to be renewed, because the text carries no colour formats set by this
  // class.
  if (event->type() == QEvent::ApplicationPaletteChange) applyPalette();
}
