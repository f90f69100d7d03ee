#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// A link on a page, as the engine reads it: where it can be clicked and where it leads.
struct PdfLink {
  QRectF bounds;  // page space of the engine (top-left origin)
  QString uri;    // as written in the file; internal links get the engine's "#page=..." form
  // For a link into this document: the 0-based page, and the point to show at the top-left
  // of the view (engine page space of that page) when the link names one.
  std::optional<int> destinationPage;
  std::optional<QPointF> destinationPoint;

  bool operator==(const PdfLink&) const = default;
};
