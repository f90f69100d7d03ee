#include "progress/views/ProgressHeatmapCanvas.h"

#include "app/style/Palette.h"

#include <QMouseEvent>
#include <QPainter>

ProgressHeatmapCanvas::ProgressHeatmapCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("heatmapCanvas"));
  // Transparent around the cells: the panel shows through.
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
}

void ProgressHeatmapCanvas::updateFields(const HeatmapGrid::Fields& fields, std::function<void(int)> onPageSelected) {
  fields_ = fields.normalized();
  onPageSelected_ = std::move(onPageSelected);
  update();
}

std::optional<int> ProgressHeatmapCanvas::pageAt(const QPointF& point) const {
  return HeatmapGrid::pageAt(point, fields_.columns, fields_.totalPages);
}

void ProgressHeatmapCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  HeatmapGrid::paint(painter, fields_, Palette::hairline().current());
}

void ProgressHeatmapCanvas::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const std::optional<int> page = pageAt(event->position());
  if (page && onPageSelected_) onPageSelected_(*page);
}
