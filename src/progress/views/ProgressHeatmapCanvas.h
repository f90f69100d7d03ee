#pragma once

#include "progress/ProgressFigures.h"

#include <QWidget>

#include <functional>

// The page heatmap: one widget that paints every page's cell in one pass, so a long document
// costs one widget, not one per page. Pages without time take the palette's hairline colour of
// the appearance in effect when painted. A press on a cell calls onPageSelected with its page
// and goes no further.
class ProgressHeatmapCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressHeatmapCanvas(QWidget* parent = nullptr);

  // Takes the fields normalised (see HeatmapGrid::Fields) and repaints.
  void updateFields(const HeatmapGrid::Fields& fields, std::function<void(int page)> onPageSelected);
  const HeatmapGrid::Fields& fields() const { return fields_; }

  // The page under a point of the widget, none in a gap or past the last page.
  std::optional<int> pageAt(const QPointF& point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  HeatmapGrid::Fields fields_;
  std::function<void(int page)> onPageSelected_;
};

// The heatmap's legend: a swatch filled with each entry's colour, then its label, entries three
// spaces apart, in the monospaced 9-point face and the secondary text colour. Painted rather than
// written with coloured glyphs, which fonts without colour emoji draw as empty boxes.
class ProgressHeatmapLegend : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressHeatmapLegend(QWidget* parent = nullptr);

  // The labels as read: "fast   medium   slow   unread".
  QString text() const;
  // The entries with the colours of the appearance in effect now.
  QList<HeatmapGrid::LegendEntry> entries() const;
  // Where each entry's swatch is drawn, in the entries' order.
  QList<QRect> swatchRects() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
