#include "flashcards/views/FlashcardFaceView.h"

#include "app/style/FontToken.h"
#include "app/views/controls/PlainLabel.h"
#include "assistant/views/MarkdownMessagePresentation.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcFlashcardFace, "tarnwick.flashcards.face")
}  // namespace

FlashcardFaceView::FlashcardFaceView(UIStore* ui, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const Result<MarkdownMessagePresentation*> made = MarkdownMessagePresentation::create(ui, initialHeight, this);
  if (made) {
    message_ = *made;
    layout->addWidget(message_->widget());
    return;
  }
  qCWarning(lcFlashcardFace).noquote() << "Card text shown plain:" << made.error().message;
  plain_ = makePlainLabel(QString(), FontToken::ui13(), Palette::ink(), "plainFace", this);
  plain_->setWordWrap(true);
  plain_->setMinimumHeight(initialHeight);
  plain_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(plain_);
}

void FlashcardFaceView::setMarkdown(const QString& markdown) {
  if (markdown == markdown_ && (message_ || plain_->text() == markdown)) return;
  markdown_ = markdown;
  if (message_) {
    message_->setMarkdown(markdown);
  } else {
    plain_->setText(markdown);
  }
}
