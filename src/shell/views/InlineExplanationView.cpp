/*
 * Builds the explanation card and manages the one instance of it that is open. The card listens to
 * its view model and, on each change, refresh() rewrites the status, turns the text runs into HTML
 * and shows the follow-up chips once the model is done. The manager owns the model, which outlives
 * the single cards, and hands each card a dismiss callback leading back to itself. Chips report
 * their prompt first and then ask for dismissal.
 */
#include "shell/views/InlineExplanationView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/CssColour.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "shell/InlineExplanationViewModel.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QColor white(double opacity) { return withAlpha(QColor(Qt::white), opacity); }

QWidget* explanationDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(cssRgba(white(0.08))));
  return line;
}

QString runsToHtml(const QList<ExplanationRun>& runs) {
  QString html;
  for (const ExplanationRun& run : runs) {
    // Escaping comes first; done after the replacement, it would turn the inserted <br> tags into
    // visible text.
    const QString text = run.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    if (!run.pair) {
      html += text;
      continue;
    }
    const auto colors = InlineExplanation::highlightColors(*run.pair);
    // The three arguments go in with one arg() call, so a "%1" inside the explanation is left as
    // it is and not taken for a placeholder.
    html += QStringLiteral("<span style=\"background-color: %1; color: %2;\">%3</span>")
                .arg(colors.background.name(QColor::HexArgb), colors.foreground.name(), text);
  }
  return html;
}
}  // namespace

const QColor& InlineExplanationView::doneColor() {
  static const QColor color(52, 211, 153);
  return color;
}

InlineExplanationView::InlineExplanationView(InlineExplanationViewModel& model, std::function<void()> onDismiss,
                                             std::function<void(const QString&)> onFollowUp, QWidget* parent)
    : QWidget(parent), model_(&model), onDismiss_(std::move(onDismiss)), onFollowUp_(std::move(onFollowUp)) {
  setObjectName(QStringLiteral("inlineExplanation"));
  setFixedWidth(cardWidth);
  // Clicks the card does not handle stop here and do not reach the widgets it lies over.
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::NoFocus);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // Ties the card's size to the layout's size hint, so it grows as the text gets longer.
  stack->setSizeConstraint(QLayout::SetFixedSize);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(14, 10, 14, 10);
  header->setSpacing(8);
  auto* sparkles = new TarnwickPlainButton(QString(), this);
  sparkles->setSymbol(QStringLiteral("sparkles"));
  sparkles->setFont(FontToken::ui11Semibold());
  sparkles->setForeground(Palette::accent());
  // A button used only to draw its symbol; disabled, it takes no clicks.
  sparkles->setEnabled(false);
  header->addWidget(sparkles);
  auto* title = new QLabel(QStringLiteral("Explanation"), this);
  title->setFont(FontToken::ui12Semibold());
  title->setStyleSheet(QStringLiteral("color: %1;").arg(cssRgba(white(0.9))));
  header->addWidget(title);
  auto* dot = new QLabel(QStringLiteral("·"), this);
  dot->setFont(FontToken::ui12());
  dot->setStyleSheet(QStringLiteral("color: %1;").arg(cssRgba(white(0.3))));
  header->addWidget(dot);
  status_ = new QLabel(this);
  status_->setFont(FontToken::ui12());
  header->addWidget(status_);
  header->addStretch(1);
  close_ = new TarnwickPlainButton(QString(), this);
  close_->setSymbol(QStringLiteral("xmark"));
  close_->setFont(FontToken::ui10Semibold());
  close_->setForeground(white(0.5));
  close_->setFixedSize(20, 20);
  close_->setToolTip(QStringLiteral("Close"));
  header->addWidget(close_);
  stack->addLayout(header);
  stack->addWidget(explanationDivider(this));

  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("explanationText"));
  text_->setTextFormat(Qt::RichText);
  text_->setWordWrap(true);
  text_->setFixedWidth(cardWidth);
  text_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  text_->setContentsMargins(14, 10, 14, 10);
  text_->setFont(FontToken::ui13());
  text_->setStyleSheet(QStringLiteral("color: %1;").arg(cssRgba(white(0.92))));
  stack->addWidget(text_);

  chipDivider_ = explanationDivider(this);
  stack->addWidget(chipDivider_);
  chips_ = new QWidget(this);
  auto* chipRow = new QHBoxLayout(chips_);
  chipRow->setContentsMargins(14, 8, 14, 8);
  chipRow->setSpacing(7);
  for (const InlineExplanation::FollowUp& followUp : InlineExplanation::followUps()) {
    auto* chip = new TarnwickPlainButton(followUp.label, chips_);
    chip->setObjectName(followUp.label);
    chip->setSymbol(followUp.symbol);
    chip->setFont(FontToken::ui11Medium());
    chip->setForeground(white(0.78));
    chip->setPadding(QMargins(10, 6, 10, 6));
    // Copied for the handler, which runs long after the loop's reference has ended.
    const QString prompt = followUp.prompt;
    connect(chip, &TarnwickPlainButton::clicked, this, [this, prompt] {
      // The dismissal may delete the card: keep what is needed on the stack.
      auto onFollowUp = onFollowUp_;
      auto onDismiss = onDismiss_;
      if (onFollowUp) onFollowUp(prompt);
      if (onDismiss) onDismiss();
    });
    chipRow->addWidget(chip);
  }
  chipRow->addStretch(1);
  stack->addWidget(chips_);

  connect(close_, &TarnwickPlainButton::clicked, this, [this] {
    // A local copy, as in the chips: the member could be destroyed while its own call is still
    // running.
    auto onDismiss = onDismiss_;
    if (onDismiss) onDismiss();
  });
  connect(&model, &InlineExplanationViewModel::changed, this, &InlineExplanationView::refresh);

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 102));
  shadow->setBlurRadius(40);
  shadow->setOffset(0, 8);
  setGraphicsEffect(shadow);
  refresh();
}

TarnwickPlainButton* InlineExplanationView::chip(const QString& label) const {
  // Works because each chip got its label as its object name.
  return chips_->findChild<TarnwickPlainButton*>(label);
}

void InlineExplanationView::refresh() {
  // The guarded pointer turns null when the model is deleted, and the card then keeps its last
  // content.
  if (!model_) return;
  const bool streaming = model_->isStreaming();
  status_->setText(streaming ? QStringLiteral("Thinking…") : QStringLiteral("Done"));
  status_->setStyleSheet(QStringLiteral("color: %1;").arg(cssRgba(streaming ? Palette::accent() : doneColor())));
  text_->setText(runsToHtml(InlineExplanation::displayText(*model_)));
  chipDivider_->setVisible(model_->isDone());
  chips_->setVisible(model_->isDone());
  adjustSize();
}

void InlineExplanationView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(withAlpha(QColor(Qt::black), 0.9));
  painter.setPen(QPen(white(0.09), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

InlineExplanationPanelManager& InlineExplanationPanelManager::shared() {
  // Allocated once and never deleted, so no destructor runs at exit, when the application object
  // may already be gone.
  static InlineExplanationPanelManager* manager = new InlineExplanationPanelManager();
  return *manager;
}

InlineExplanationPanelManager::InlineExplanationPanelManager() : viewModel_(new InlineExplanationViewModel(this)) {
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      // A card that is still open hides while the application is inactive and comes back with it.
      // A dismissed one does not, since dismiss() clears panel_.
      if (panel_) panel_->setVisible(state == Qt::ApplicationActive);
    });
  }
}

void InlineExplanationPanelManager::show(QWidget* within, QPoint windowPoint,
                                         std::function<void(const QString&)> onFollowUp) {
  // Returns before the dismissal, so a call without a widget leaves an open card in place.
  if (!within) return;
  dismiss();
  QWidget* window = within->window();
  // The card's callback checks this guarded pointer, so it does nothing if the manager is gone.
  QPointer<InlineExplanationPanelManager> self(this);
  panel_ = new InlineExplanationView(
      *viewModel_,
      [self] {
        if (self) self->dismiss();
      },
      std::move(onFollowUp), window);
  const QSize size = panel_->sizeHint();
  // In a window 1000 wide, x = 700 becomes 1000 - 420 = 580. If the card is wider than the window
  // the inner result is negative and the outer bound puts it at 0, keeping the leading edge in
  // view.
  windowPoint.setX(std::max(0, std::min(windowPoint.x(), window->width() - size.width())));
  windowPoint.setY(std::max(0, std::min(windowPoint.y(), window->height() - size.height())));
  panel_->move(windowPoint);
  panel_->show();
  panel_->raise();
}

void InlineExplanationPanelManager::dismiss() {
  if (panel_) {
    panel_->hide();
    // Deletion waits for the event loop because the call may come from a click on the card's own
    // button, whose handler is still running. panel_ is cleared at once, so panel() no longer
    // returns the closing card.
    panel_->deleteLater();
  }
  panel_ = nullptr;
}
