#include "shell/views/SelectionActionPopoverView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "shell/views/PopoverLayer.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace {
const DynamicColor popoverFill{colorFromHex(QStringLiteral("#f7f5ef")), colorFromHex(QStringLiteral("#0f0e0a"))};
const DynamicColor popoverBorder{colorFromHex(QStringLiteral("#d7cfbf")), colorFromHex(QStringLiteral("#2a2620"))};
const DynamicColor labelInk{colorFromHex(QStringLiteral("#2f2a21")), colorFromHex(QStringLiteral("#c8b89a"))};
}  // namespace

SelectionActionPopoverView::SelectionActionPopoverView(SelectionActionPopoverManager::Buttons buttons, QWidget* parent)
    : QWidget(parent), buttons_(std::move(buttons)) {
  setObjectName(QStringLiteral("selectionActionPopover"));
  setFixedSize(SelectionActionPopoverManager::panelSize);
  setAttribute(Qt::WA_NoMousePropagation);
  // Over the page: the keyboard and the selection stay with the document.
  setFocusPolicy(Qt::NoFocus);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(6);
  row->addStretch(1);
  using Button = std::function<void()> SelectionActionPopoverManager::Buttons::*;
  const struct {
    const char* symbol;
    const char* title;
    Button action;
  } entries[] = {
      {"play.fill", "Narrate", &SelectionActionPopoverManager::Buttons::onNarrateFromHere},
      {"speedometer", "Speed read", &SelectionActionPopoverManager::Buttons::onSpeedRead},
      {"book.closed", "Define", &SelectionActionPopoverManager::Buttons::onDefine},
      {"text.bubble", "Create thread", &SelectionActionPopoverManager::Buttons::onAddThread},
      {"sparkles", "Ask", &SelectionActionPopoverManager::Buttons::onAskAgent},
  };
  for (const auto& entry : entries) {
    auto* button = new TarnwickPlainButton(QString::fromUtf8(entry.title), this);
    button->setSymbol(QString::fromLatin1(entry.symbol));
    button->setFont(FontToken::ui11Medium());
    button->setForeground(labelInk);
    button->setPadding(QMargins(8, 6, 8, 6));
    button->setFocusPolicy(Qt::NoFocus);
    // Read at the click, so a strip given new buttons acts on its latest selection.
    connect(button, &TarnwickPlainButton::clicked, this, [this, action = entry.action] {
      // Copied first: the action may hand the strip new buttons.
      const std::function<void()> run = buttons_.*action;
      if (run) run();
    });
    row->addWidget(button, 0, Qt::AlignVCenter);
    actionButtons_ << button;
  }
  row->addStretch(1);

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 89));
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 4);
  setGraphicsEffect(shadow);
}

void SelectionActionPopoverView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Opaque: the page's text must not show through the buttons.
  painter.setBrush(popoverFill.current());
  painter.setPen(QPen(popoverBorder.current(), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
}

void installSelectionActionPanel(SelectionActionPopoverManager& manager, QWidget* window) {
  QPointer<QWidget> host(window);
  auto panel = std::make_shared<QPointer<SelectionActionPopoverView>>();
  SelectionActionPopoverManager::Panel hooks;
  hooks.present = [host, panel](SelectionActionPopoverManager::Buttons buttons, const QRectF& screenRect) {
    if (!host) return;
    QWidget* window = host->window();
    if (!*panel) *panel = new SelectionActionPopoverView({}, window);
    SelectionActionPopoverView* view = *panel;
    view->setButtons(std::move(buttons));
    const QRect selection = screenRect.toAlignedRect();
    const QRect inWindow(window->mapFromGlobal(selection.topLeft()), selection.size());
    view->move(SelectionActionPopoverManager::panelOrigin(inWindow, PopoverLayer::documentArea(window), view->size()));
    view->show();
    PopoverLayer::shared().add(view, [] { SelectionActionPopoverManager::shared().hide(); });
  };
  hooks.orderOut = [panel] {
    if (*panel) (*panel)->hide();
  };
  hooks.follow = [host, panel](const QRectF& screenRect) {
    if (!host || !*panel) return false;
    SelectionActionPopoverView* view = *panel;
    if (!view->isVisible()) return false;
    QWidget* window = host->window();
    const QRect selection = screenRect.toAlignedRect();
    const QRect inWindow(window->mapFromGlobal(selection.topLeft()), selection.size());
    // The part of the window the document shows through; the whole window without one.
    const QRect visible = PopoverLayer::documentArea(window);
    if (!visible.intersects(inWindow)) return false;
    view->move(SelectionActionPopoverManager::panelOrigin(inWindow, visible, view->size()));
    return true;
  };
  manager.setPanel(std::move(hooks));
}
