#include "viewer/views/DocumentMapView.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "shell/views/ViewSlots.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

DocumentMapView::DocumentMapView(UIStore& ui, const ViewSlots& viewSlots, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("documentMap"));
  setFixedWidth(width);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("Document Map"), this);
  title->setObjectName(QStringLiteral("title"));
  title->setFont(FontToken::make(22, QFont::DemiBold, FontToken::Design::serif));
  layout->addWidget(title);
  // The heatmap brings its own data, shown in progress mode; the threads list likewise.
  heatmap_ = viewSlots.make(ViewSlot::heatmap, this);
  threads_ = viewSlots.make(ViewSlot::threadsList, this);
  if (threads_) {
    auto* switches = new QHBoxLayout;
    switches->setSpacing(4);
    const auto makeSwitch = [this, switches](const QString& title, const char* name, bool threads) {
      auto* button = new TarnwickPlainButton(title, this);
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
    auto* scroll = new QScrollArea(this);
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
  auto* close = new TarnwickPlainButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QAbstractButton::clicked, this, [&ui] { ui.setActiveModal(std::nullopt); });
  layout->addWidget(close, 0, Qt::AlignLeft);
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
