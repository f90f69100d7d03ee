/*
 * Takes what the reader types for one thread and either saves it as a comment or sends it to the
 * model for a reply. Keys and focus changes of the text field pass through eventFilter(), which
 * calls submit(), closes the thread or tells the store which thread is active. submit() saves a
 * comment at once through the controller, or starts the coroutine ask() and holds submitting_
 * until that returns, which blocks both kinds of sending meanwhile. The store can also ask for the
 * keyboard by naming this thread as its pending activation, which is taken on a store change or
 * when the composer is shown.
 */
#include "threads/views/ThreadComposerView.h"

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/AppearanceColour.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/PassageThreadCommentKind.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// The rounded field behind the text: the recessed fill, and a border that takes the accent while
// the text has the keyboard.
class ComposerFrame : public QWidget {
 public:
  explicit ComposerFrame(QWidget* parent) : QWidget(parent) {}
  void setFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1 px border, which is stroked along the middle of the path,
    // inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThreadComposerView::fieldRadius,
                         ThreadComposerView::fieldRadius);
    painter.fillPath(shape, Palette::surface().current());
    const QColor border = focused_ ? withOpacity(Palette::accent(), ThreadComposerView::focusBorderOpacity)
                                   : Palette::hairline().current();
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
  }

 private:
  bool focused_ = false;
};

// Key_Enter is the numeric keypad's key, so both keys send.
bool isReturnKey(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

}  // namespace

ThreadComposerView::ThreadComposerView(AppState& state, QString threadId, std::function<QString()> documentContext,
                                       bool expanded, QWidget* parent)
    : QWidget(parent),
      state_(&state),
      store_(state.passageThreads.get()),
      threadId_(std::move(threadId)),
      documentContext_(std::move(documentContext)),
      expanded_(expanded) {
  setObjectName(QStringLiteral("threadComposer"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(spacing);
  auto* row = new QHBoxLayout;
  row->setSpacing(spacing);

  frame_ = new ComposerFrame(this);
  auto* frameLayout = new QVBoxLayout(frame_);
  const int horizontal = expanded ? 13 : 9;
  const int vertical = expanded ? 10 : 6;
  frameLayout->setContentsMargins(horizontal, vertical, horizontal, vertical);
  field_ = new QPlainTextEdit(frame_);
  field_->setObjectName(QStringLiteral("composerField"));
  field_->setPlaceholderText(placeholder());
  field_->setFrameShape(QFrame::NoFrame);
  field_->setFont(expanded ? FontToken::ui14() : FontToken::ui13());
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  field_->setTabChangesFocus(true);
  // updateHeight() counts only text lines and 2 px, so a document margin would make the field too
  // short for its text.
  field_->document()->setDocumentMargin(0);
  // The viewport and the field stay unpainted so that the fill drawn by ComposerFrame shows
  // through.
  field_->viewport()->setAutoFillBackground(false);
  field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  followAppearance(field_, QPalette::Text, Palette::ink());
  followAppearance(field_, QPalette::PlaceholderText, Palette::mutedInk());
  // All special keys and the focus reports depend on this filter; the field itself is a plain
  // QPlainTextEdit.
  field_->installEventFilter(this);
  frameLayout->addWidget(field_);
  // Aligned to the bottom like the send button, so the button stays beside the last line as the
  // field grows.
  row->addWidget(frame_, 1, Qt::AlignBottom);

  send_ = new TarnwickPlainButton(QString(), this);
  send_->setObjectName(QStringLiteral("composerSend"));
  send_->setSymbol(QStringLiteral("arrow.up.circle.fill"));
  send_->setFont(FontToken::make(sendButtonSize, QFont::Normal));
  send_->setToolTip(QStringLiteral("Send (Return)"));
  connect(send_, &QAbstractButton::clicked, this, [this] { submit(false); });
  row->addWidget(send_, 0, Qt::AlignBottom);
  stack->addLayout(row);

  hint_ = makeToneLabel(hint(), FontToken::ui9Semibold(), withOpacity(Palette::mutedInk(), hintOpacity), "composerHint",
                        this, true);
  stack->addWidget(hint_);

  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    updateHeight();
    updateSendButton();
    // The call names no thread, so only the field with the keyboard makes it; a change in another
    // composer would otherwise overwrite the active one's state.
    if (store_ && field_->hasFocus()) store_->setActiveComposerEmpty(field_->toPlainText().isEmpty());
  });
  if (store_) {
    connect(store_, &Store::changed, this, [this] {
      // A hidden composer leaves the request pending; showEvent() takes it once the composer is
      // shown.
      if (isVisible()) takePendingActivation();
    });
  }
  updateHeight();
  updateSendButton();
}

// Text of nothing but spaces or line breaks counts as empty. This governs the button; Ctrl+Return
// goes straight to submit() and works with an empty field too.
bool ThreadComposerView::canSend() const { return !submitting_ && !field_->toPlainText().trimmed().isEmpty(); }

void ThreadComposerView::updateSendButton() {
  const bool enabled = canSend();
  send_->setEnabled(enabled);
  send_->setForeground(enabled ? DynamicColor{Palette::accent(), Palette::accent()}
                               : withOpacity(Palette::mutedInk(), disabledSendOpacity));
}

void ThreadComposerView::updateHeight() {
  // The field grows with its text from one line to four, then scrolls.
  const int lines = std::clamp(int(field_->document()->documentLayout()->documentSize().height()), 1, maximumLines);
  const int height = lines * field_->fontMetrics().lineSpacing() + 2;
  // The minimum is checked as well, because the height may happen to match before it was ever
  // fixed, and the layout could then still change it.
  if (field_->height() == height && field_->minimumHeight() == height) return;
  field_->setFixedHeight(height);
}

// Returning true keeps an event from the field; a break lets the field handle it in its usual way
// after the composer has taken note.
bool ThreadComposerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        if (escapeAction_) {
          // Focus goes first, so the FocusOut branch has released the active thread before the
          // action runs.
          field_->clearFocus();
          escapeAction_();
        } else {
          closeThread();
        }
        return true;
      }
      // Backspace in an empty field leaves it, keeping the thread open.
      if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier && field_->toPlainText().isEmpty()) {
        // The store is told before the focus goes, so the FocusOut that follows finds no match and
        // does not clear it again.
        if (store_ && store_->activeThreadId() == threadId_) store_->setActiveThreadId(std::nullopt);
        field_->clearFocus();
        return true;
      }
      if (!isReturnKey(*key)) break;
      // Tested before Shift and Alt, so Ctrl+Shift+Return also asks the model. The keypad's own
      // modifier is not tested, so Enter there sends like Return.
      if (key->modifiers() & Qt::ControlModifier) {
        submit(true);
        return true;
      }
      // Shift+Return and the like break the line, as the field itself does.
      if (key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) break;
      submit(false);
      return true;
    }
    case QEvent::ShortcutOverride: {
      // Ctrl+Return is the composer's, whatever a menu binds to it.
      auto* key = static_cast<QKeyEvent*>(event);
      if (isReturnKey(*key) && (key->modifiers() & Qt::ControlModifier)) {
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of
        // firing the shortcut; the branch above then submits.
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::FocusIn:
      // The cast holds because the constructor creates frame_ as a ComposerFrame.
      static_cast<ComposerFrame*>(frame_)->setFocused(true);
      if (store_) {
        store_->setActiveThreadId(threadId_);
        store_->setActiveComposerEmpty(field_->toPlainText().isEmpty());
      }
      break;
    case QEvent::FocusOut:
      static_cast<ComposerFrame*>(frame_)->setFocused(false);
      // Cleared only while the store still names this thread, so that an activation of another one
      // is not wiped out.
      if (store_ && store_->activeThreadId() == threadId_) store_->setActiveThreadId(std::nullopt);
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void ThreadComposerView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // On the next turn, once the card around it is laid out and shown.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // An expanded composer takes the keyboard whenever it is shown, a compact one only if an
        // activation is pending for its thread.
        if (expanded_) field_->setFocus(Qt::OtherFocusReason);
        takePendingActivation();
      },
      Qt::QueuedConnection);
}

void ThreadComposerView::takePendingActivation() {
  if (!store_ || store_->pendingComposerActivation() != threadId_) return;
  // Cleared before the focus moves: FocusIn writes to the store, and a change signal from that
  // would come back here and find the request still open.
  store_->setPendingComposerActivation(std::nullopt);
  field_->setFocus(Qt::OtherFocusReason);
}

void ThreadComposerView::submit(bool askingAgent) {
  // While a reply is awaited, plain comments are refused too; the return comes before any clear(),
  // so the typed text stays.
  if (submitting_ || !state_ || !store_) return;
  const QString trimmed = field_->toPlainText().trimmed();
  if (askingAgent) {
    field_->clear();
    // Set before ask(), which starts running within the call and may finish there; setting it
    // afterwards would leave the composer blocked.
    submitting_ = true;
    updateSendButton();
    finishSend();
    // Not kept: it clears the submitting flag itself when the request returns.
    QCoro::Task<> asking = ask(trimmed);
    return;
  }
  if (trimmed.isEmpty()) return;
  PassageThreadController& controller = *state_->passageThreadController;
  if (!controller.appendComment(controller.makeComment(threadId_, PassageThreadCommentKind::user(), trimmed),
                                *store_)) {
    // The draft stays, so nothing the reader wrote is lost.
    state_->statusStore->reportFailure(QStringLiteral("Could not save comment"));
    return;
  }
  field_->clear();
  finishSend();
}

// The message is taken by value because the coroutine outlives submit() and its local text. The
// widget may be destroyed during the wait, so after co_await no member is touched until self has
// been checked.
QCoro::Task<> ThreadComposerView::ask(QString message) {
  const QPointer<ThreadComposerView> self(this);
  AppState* state = state_.data();
  const QString context = documentContext_ ? documentContext_() : QString();
  // With nothing typed the model continues the discussion and no comment is recorded.
  QCoro::Task<std::optional<QList<PassageThreadReplyStep>>> replying = state->requestPassageThreadReply(
      threadId_, message, context, state->threadReplyProvider(), store_, true, !message.isEmpty());
  co_await replying;
  if (!self) co_return;
  submitting_ = false;
  updateSendButton();
}

// An empty action brings back the default, in which Esc closes the thread, and the hint's wording
// follows.
void ThreadComposerView::setEscapeAction(std::function<void()> action) {
  escapeAction_ = std::move(action);
  hint_->setText(escapeAction_ ? QString(hint()).replace(QStringLiteral("Esc closes"), QStringLiteral("Esc collapses"))
                               : hint());
}

void ThreadComposerView::closeThread() {
  field_->clearFocus();
  if (state_ && store_) state_->passageThreadController->closeThread(threadId_, *store_);
}

// Clearing the focus runs the FocusOut branch, which releases the active thread in the store. The
// window is activated on the next turn and held by a QPointer, as it may be gone by then.
void ThreadComposerView::finishSend() {
  field_->clearFocus();
  QPointer<QWidget> window = this->window();
  QMetaObject::invokeMethod(
      this,
      [window] {
        if (window) window->activateWindow();
      },
      Qt::QueuedConnection);
}
