#include "viewer/views/DocumentMapView.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "shell/views/PanelScrollerStyle.h"
#include "shell/views/ViewSlots.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

DocumentMapView::DocumentMapView(UIStore& ui, const ViewSlots& viewSlots, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("documentMap"));
  setFixedWidth(width);
  // Everything scrolls as one column: a map taller than the window keeps its title and switches
  // reachable instead of running off the top.
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("mapScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  applyMinimalPanelScrollerStyle(scroll_);
  frame->addWidget(scroll_);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("mapContent"));
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(10);
  // The heatmap's height follows its width, and its least height (at its least width) runs to
  // thousands of pixels: the column takes the height it needs at the map's width, not that.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  content_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  auto* title = new QLabel(QStringLiteral("Document Map"), content_);
  title->setObjectName(QStringLiteral("title"));
  title->setFont(FontToken::make(22, QFont::DemiBold, FontToken::Design::serif));
  layout->addWidget(title);
  // The heatmap brings its own data, shown in progress mode; the threads list likewise.
  heatmap_ = viewSlots.make(ViewSlot::heatmap, content_);
  threads_ = viewSlots.make(ViewSlot::threadsList, content_);
  if (threads_) {
    auto* switches = new QHBoxLayout;
    switches->setSpacing(4);
    const auto makeSwitch = [this, switches](const QString& title, const char* name, bool threads) {
      auto* button = new TarnwickPlainButton(title, content_);
      button->setObjectName(QLatin1String(name));
      button->setFont(FontToken::ui12Semibold());
      button->setPadding(QMargins(8, 4, 8, 4));
      connect(button, &QAbstractButton::clicked, this, [this, threads] { showThreads(threads); });
      switches->addWidget(button);
      return button;
    };
    progressSwitch_ = makeSwitch(QStringLiteral("Progress"), "progressSwitch", false);
    threadsSwitch_ = makeSwitch(QStringLiteral("Threads"), "threadsSwitch", true);
    switches->addStretch(1);
    layout->addLayout(switches);
  }
  if (heatmap_) layout->addWidget(heatmap_);
  if (threads_) {
    // A long list scrolls inside the map, which has no room to grow past the window.
    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("threadsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(threadsHeight);
    scroll->viewport()->setAutoFillBackground(false);
    threads_->setParent(nullptr);
    scroll->setWidget(threads_);
    threads_->setAutoFillBackground(false);
    threadsPage_ = scroll;
    layout->addWidget(threadsPage_);
    showThreads(false);
  }
  auto* close = new TarnwickPlainButton(QStringLiteral("Close"), content_);
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QAbstractButton::clicked, this, [&ui] { ui.setActiveModal(std::nullopt); });
  layout->addWidget(close, 0, Qt::AlignLeft);
  scroll_->setWidget(content_);
  content_->setAutoFillBackground(false);
  content_->installEventFilter(this);
}

QSize DocumentMapView::sizeHint() const {
  // As tall as the content, within the room its host gives it (the window's document area, less a
  // margin above and below).
  const int contentWidth = width - scroll_->verticalScrollBar()->sizeHint().width();
  int height = content_->hasHeightForWidth() ? content_->heightForWidth(contentWidth) : content_->sizeHint().height();
  if (const QWidget* host = parentWidget()) height = std::min(height, std::max(host->height() - 2 * hostMargin, 120));
  return {width, height};
}

QSize DocumentMapView::minimumSizeHint() const { return {width, 120}; }

bool DocumentMapView::eventFilter(QObject* watched, QEvent* event) {
  // A change of the content's height (a switch, a new document) reaches the host as this view's,
  // which places it again.
  if (watched == content_ && event->type() == QEvent::LayoutRequest) {
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  }
  return QWidget::eventFilter(watched, event);
}

bool DocumentMapView::showsThreads() const { return threadsPage_ && !threadsPage_->isHidden(); }

void DocumentMapView::showThreads(bool threads) {
  if (!threadsPage_) return;
  threadsPage_->setVisible(threads);
  if (heatmap_) heatmap_->setVisible(!threads);
  progressSwitch_->setForeground(threads ? Palette::mutedInk() : DynamicColor{Palette::accent(), Palette::accent()});
  threadsSwitch_->setForeground(threads ? DynamicColor{Palette::accent(), Palette::accent()} : Palette::mutedInk());
}

void DocumentMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(path, Palette::paper().current());
}
