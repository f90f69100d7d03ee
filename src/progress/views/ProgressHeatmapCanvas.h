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
