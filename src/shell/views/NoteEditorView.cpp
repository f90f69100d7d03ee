#include "shell/views/NoteEditorView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int editorHeight = 56;
// The destructive role's label colour; the palette has no red of its own.
const QColor destructiveColor(0xd0, 0x43, 0x35);

QString cssWithAlpha(QColor color, double alpha = 1) {
  color.setAlphaF(float(alpha));
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

QPushButton* plainButton(const QString& label, const QFont& font, const QColor& color, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setFont(font);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 2px 4px; }"
                     "QPushButton:pressed { color: %2; }")
          .arg(cssWithAlpha(color), cssWithAlpha(color, 0.6)));
  return button;
}
}  // namespace

NoteEditorView::NoteEditorView(const QString& text, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("noteEditor"));
  setFixedSize(panelSize);
  // Clicks and keys stay in the panel, not in the page under it.
  setAttribute(Qt::WA_NoMousePropagation);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(8);

  auto* title = new QLabel(QStringLiteral("Edit note"), this);
  title->setFont(FontToken::ui11Semibold());
  title->setStyleSheet(QStringLiteral("color: %1;").arg(cssWithAlpha(Palette::mutedInk().current())));
  stack->addWidget(title);

  auto* field = new QFrame(this);
  field->setObjectName(QStringLiteral("noteTextField"));
  field->setFixedHeight(editorHeight);
  field->setStyleSheet(
      QStringLiteral("QFrame#noteTextField { background: %1; border: 1px solid %2; border-radius: 6px; }")
          .arg(cssWithAlpha(Palette::paper().current(), 0.6), cssWithAlpha(Palette::hairline().current())));
  auto* fieldLayout = new QVBoxLayout(field);
  fieldLayout->setContentsMargins(4, 4, 4, 4);
  editor_ = new QPlainTextEdit(field);
  editor_->setFont(FontToken::ui12());
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setPlainText(text);
  // Long words wrap too: the three lines scroll only downwards.
  editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                             .arg(cssWithAlpha(Palette::ink().current())));
  editor_->viewport()->setAutoFillBackground(false);
  editor_->document()->setDocumentMargin(0);
  editor_->installEventFilter(this);
  fieldLayout->addWidget(editor_);
  stack->addWidget(field);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  delete_ = plainButton(QStringLiteral("Delete"), FontToken::ui11(), destructiveColor, this);
  cancel_ = plainButton(QStringLiteral("Cancel"), FontToken::ui11(), Palette::ink().current(), this);
  save_ = plainButton(QStringLiteral("Save"), FontToken::ui11Semibold(), Palette::ink().current(), this);
  save_->setToolTip(QStringLiteral("Save (Ctrl+Return)"));
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  stack->addLayout(buttons);

  connect(delete_, &QPushButton::clicked, this, [this] {
    if (actions_.onDelete) actions_.onDelete();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (actions_.onCancel) actions_.onCancel();
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (actions_.onSave) actions_.onSave(this->text());
  });

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 102));
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 8);
  setGraphicsEffect(shadow);
}

QString NoteEditorView::text() const { return editor_->toPlainText(); }

void NoteEditorView::focusEditorSoon() {
  QMetaObject::invokeMethod(
      this, [this] { editor_->setFocus(Qt::PopupFocusReason); }, Qt::QueuedConnection);
}

void NoteEditorView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  focusEditorSoon();
}

void NoteEditorView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = Palette::canvas().current();
  fill.setAlphaF(0.98f);
  painter.setBrush(fill);
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

bool NoteEditorView::eventFilter(QObject* watched, QEvent* event) {
  const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
  if (watched != editor_ || !keyEvent) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  const bool saves = isReturn && (key->modifiers() & Qt::ControlModifier);
  const bool cancels = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
  if (!saves && !cancels) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::ShortcutOverride) {
    // The editor's keys, not a window shortcut's.
    event->accept();
    return true;
  }
  if (saves && actions_.onSave) actions_.onSave(text());
  if (cancels && actions_.onCancel) actions_.onCancel();
  return true;
}
