#include "progress/views/ProgressHeatmapCanvas.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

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

namespace {
constexpr int legendSwatch = 9;
constexpr int legendSwatchGap = 4;
}  // namespace

ProgressHeatmapLegend::ProgressHeatmapLegend(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("legend"));
  setFont(FontToken::mono9());
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QList<HeatmapGrid::LegendEntry> ProgressHeatmapLegend::entries() const {
  return HeatmapGrid::legendEntries(Palette::hairline().current());
}

QString ProgressHeatmapLegend::text() const {
  QStringList labels;
  for (const HeatmapGrid::LegendEntry& entry : entries()) labels << entry.label;
  return labels.join(QStringLiteral("   "));
}

QList<QRect> ProgressHeatmapLegend::swatchRects() const {
  const QFontMetrics metrics(font());
  const int top = (height() - legendSwatch) / 2;
  const int spacing = metrics.horizontalAdvance(QStringLiteral("   "));
  QList<QRect> rects;
  int x = 0;
  for (const HeatmapGrid::LegendEntry& entry : entries()) {
    rects << QRect(x, top, legendSwatch, legendSwatch);
    x += legendSwatch + legendSwatchGap + metrics.horizontalAdvance(entry.label) + spacing;
  }
  return rects;
}

QSize ProgressHeatmapLegend::sizeHint() const {
  const QFontMetrics metrics(font());
  int width = 0;
  for (const HeatmapGrid::LegendEntry& entry : entries())
    width += legendSwatch + legendSwatchGap + metrics.horizontalAdvance(entry.label);
  width += 3 * metrics.horizontalAdvance(QStringLiteral("   "));
  return {width, std::max(metrics.height(), legendSwatch)};
}

QSize ProgressHeatmapLegend::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ProgressHeatmapLegend::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QList<HeatmapGrid::LegendEntry> legend = entries();
  const QList<QRect> swatches = swatchRects();
  const QFontMetrics metrics(font());
  painter.setFont(font());
  for (qsizetype i = 0; i < legend.size(); ++i) {
    const QRect swatch = swatches.at(i);
    painter.setPen(Qt::NoPen);
    painter.setBrush(legend.at(i).color);
    painter.drawRoundedRect(QRectF(swatch), HeatmapGrid::cornerRadius, HeatmapGrid::cornerRadius);
    painter.setPen(Palette::mutedInk().current());
    const QRect label(swatch.right() + 1 + legendSwatchGap, 0, metrics.horizontalAdvance(legend.at(i).label) + 1,
                      height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, legend.at(i).label);
  }
}
