#include "shell/views/LocalDefinitionPopoverView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/CssColour.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
const DynamicColor termInk{colorFromHex(QStringLiteral("#2f2a21")), colorFromHex(QStringLiteral("#c8b89a"))};
const DynamicColor sourceInk{colorFromHex(QStringLiteral("#736b5d")), colorFromHex(QStringLiteral("#665e52"))};
const DynamicColor buttonFill{colorFromHex(QStringLiteral("#ece7db")), colorFromHex(QStringLiteral("#1a1812"))};
const DynamicColor panelFill{colorFromHex(QStringLiteral("#f7f5ef")), colorFromHex(QStringLiteral("#0f0e0a"))};
const DynamicColor panelOutline{colorFromHex(QStringLiteral("#d7cfbf")), colorFromHex(QStringLiteral("#2a2620"))};

}  // namespace

LocalDefinitionPopoverView::LocalDefinitionPopoverView(QString selectedTerm,
                                                       std::optional<LocalDefinitionLookup::Result> result,
                                                       std::function<void()> onAskAgent, std::function<void()> onClose,
                                                       QWidget* parent)
    : QWidget(parent),
      selectedTerm_(std::move(selectedTerm)),
      result_(std::move(result)),
      onAskAgent_(std::move(onAskAgent)),
      onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("localDefinitionPopover"));
  setFixedSize(panelSize);
  setAttribute(Qt::WA_NoMousePropagation);
  // A popover over the page: it never takes the keyboard from the document.
  setFocusPolicy(Qt::NoFocus);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(10);

  auto* titleRow = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  // One line that gives way to an ellipsis before the close button, however long the selection.
  title_ = new ElidedLabel(result_ ? result_->term : selectedTerm_, Qt::ElideRight, this);
  title_->setFont(FontToken::ui14Semibold());
  title_->setColor(termInk);
  title_->setToolTip(title_->text());
  source_ = new QLabel(result_ ? result_->source : QStringLiteral("No local definition"), this);
  source_->setFont(FontToken::ui10Medium());
  source_->setStyleSheet(QStringLiteral("color: %1;").arg(cssRgba(sourceInk.current())));
  titles->addWidget(title_);
  titles->addWidget(source_);
  titleRow->addLayout(titles, 1);
  close_ = new TarnwickPlainButton(QString(), this);
  close_->setSymbol(QStringLiteral("xmark"));
  close_->setFont(FontToken::ui10Semibold());
  close_->setForeground(sourceInk);
  close_->setFixedSize(22, 22);
  close_->setToolTip(QStringLiteral("Close"));
  titleRow->addWidget(close_, 0, Qt::AlignTop);
  stack->addLayout(titleRow);

  definition_ = new QTextBrowser(this);
  definition_->setFixedHeight(112);
  definition_->setFrameShape(QFrame::NoFrame);
  definition_->setFont(FontToken::ui12());
  definition_->setPlainText(result_ ? result_->definition
                                    : QStringLiteral("No Dictionary or document-local definition found."));
  definition_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A bar only when there is more to read: an empty bar beside one sentence looks broken.
  definition_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  definition_->setFocusPolicy(Qt::NoFocus);
  definition_->setStyleSheet(
      QStringLiteral("QTextBrowser { background: transparent; color: %1; }").arg(cssRgba(termInk.current())));
  definition_->viewport()->setAutoFillBackground(false);
  definition_->document()->setDocumentMargin(0);
  stack->addWidget(definition_);

  auto* actionRow = new QHBoxLayout();
  actionRow->addStretch(1);
  askAgent_ = new TarnwickPlainButton(QStringLiteral("Ask Agent"), this);
  askAgent_->setSymbol(QStringLiteral("text.bubble"));
  askAgent_->setFont(FontToken::ui11Semibold());
  askAgent_->setForeground(Palette::accent());
  askAgent_->setPadding(QMargins(10, 6, 10, 6));
  // The button draws only its label; its rounded fill is a frame behind it.
  auto* askAgentBackground = new QFrame(this);
  askAgentBackground->setObjectName(QStringLiteral("askAgentBackground"));
  askAgentBackground->setStyleSheet(QStringLiteral("QFrame#askAgentBackground { background: %1; border-radius: 7px; }")
                                        .arg(cssRgba(withOpacity(buttonFill.current(), 0.78))));
  auto* askAgentLayout = new QHBoxLayout(askAgentBackground);
  askAgentLayout->setContentsMargins(0, 0, 0, 0);
  askAgentLayout->addWidget(askAgent_);
  actionRow->addWidget(askAgentBackground);
  stack->addLayout(actionRow);

  connect(close_, &TarnwickPlainButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
  connect(askAgent_, &TarnwickPlainButton::clicked, this, [this] {
    if (onAskAgent_) onAskAgent_();
  });

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 89));
  shadow->setBlurRadius(28);
  shadow->setOffset(0, 6);
  setGraphicsEffect(shadow);
}

void LocalDefinitionPopoverView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Opaque: the page's text must not show through the definition.
  painter.setBrush(panelFill.current());
  painter.setPen(QPen(panelOutline.current(), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
