#include "viewer/views/DocumentMapView.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "shell/views/ViewSlots.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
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
  // The heatmap brings its own data, shown in progress mode.
  heatmap_ = viewSlots.make(ViewSlot::heatmap, this);
  if (heatmap_) layout->addWidget(heatmap_);
  auto* close = new TarnwickPlainButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QAbstractButton::clicked, this, [&ui] { ui.setActiveModal(std::nullopt); });
  layout->addWidget(close, 0, Qt::AlignLeft);
}

void DocumentMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(path, Palette::paper().current());
}
