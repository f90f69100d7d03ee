#pragma once

#include <QRectF>
#include <QString>

// One rectangle dragged out on a PDF page.
struct VisualRegionSelection {
  int pageIndex = 0;  // 0-based
  QRectF pageRect;    // in the page's own coordinates
  QRectF viewRect;    // in the document view's coordinates, where it was drawn

  // "Selected region p.3 · x 12, y 40, 300×80": the page number, then the page rectangle with
  // each coordinate truncated toward zero.
  QString statusText() const;

  bool operator==(const VisualRegionSelection&) const = default;
};
