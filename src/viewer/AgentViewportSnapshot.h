#pragma once

#include "base/OrderedJsonWriter.h"

#include <QList>
#include <QRectF>
#include <QString>

// What the reader sees of a PDF, told to the assistant so that it can point at places: the
// visible pages, passages of visible text and named regions of each visible page (among them
// empty stretches between text blocks large enough to hold a figure).
//
// Page rectangles are PDF points from the page's bottom-left corner, so they hold after scrolling
// and zooming; view and window rectangles say where the same part is on screen now (origin top
// left). Every rectangle is normalised (no negative width or height).
struct AgentViewportSnapshot {
  static const QString fixedCoordinateNotes;

  struct VisiblePage {
    int page = 0;  // 1-based
    QRectF stablePageRect;
    QRectF currentViewRect;
    QRectF currentWindowRect;

    bool operator==(const VisiblePage&) const = default;
  };

  struct TextAnchor {
    QString id;  // "p3-text-2"
    int page = 0;
    QString text;  // runs of white space as one space, trimmed
    QRectF stablePageRect;
    QRectF currentViewRect;
    QRectF currentWindowRect;

    bool operator==(const TextAnchor&) const = default;
  };

  struct RegionAnchor {
    QString id;  // "p3-region-7"
    int page = 0;
    QString label;
    QRectF stablePageRect;
    QRectF currentViewRect;
    QRectF currentWindowRect;

    bool operator==(const RegionAnchor&) const = default;
  };

  QString coordinateNotes = fixedCoordinateNotes;
  int currentPage = 0;  // 1-based
  int zoomPercent = 0;
  QRectF viewportViewRect;
  QList<VisiblePage> visiblePages;
  QList<TextAnchor> textAnchors;
  QList<RegionAnchor> regionAnchors;

  // Every field, always, with keys in the order declared here; a rectangle is
  // {"x", "y", "width", "height"}.
  OrderedJsonValue toJson() const;
  // The "## Viewport Layout" section of the assistant's document context: the current page and
  // zoom, each visible page's visible part and the figure candidates, in page coordinates
  // rounded to whole points (halves away from zero).
  QString layoutText() const;

  bool operator==(const AgentViewportSnapshot&) const = default;
};
