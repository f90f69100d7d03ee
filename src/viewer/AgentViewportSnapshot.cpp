#include "viewer/AgentViewportSnapshot.h"

#include <QStringList>

#include <cmath>

const QString AgentViewportSnapshot::fixedCoordinateNotes = QStringLiteral(
    "Use stablePageRect with annotate_region for durable pointing; currentViewRect/currentWindowRect describe only "
    "the current on-screen position and may change after scroll or zoom.");

namespace {

OrderedJsonValue rectJson(const QRectF& rect) {
  return OrderedJsonValue::object(
      {{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}});
}

template <typename Anchor>
OrderedJsonValue placedJson(const Anchor& anchor, OrderedJsonValue json) {
  json.insert(QStringLiteral("stablePageRect"), rectJson(anchor.stablePageRect));
  json.insert(QStringLiteral("currentViewRect"), rectJson(anchor.currentViewRect));
  json.insert(QStringLiteral("currentWindowRect"), rectJson(anchor.currentWindowRect));
  return json;
}

// Halves away from zero, as a whole number.
QString whole(double value) { return QString::number(qint64(std::round(value))); }

QString coordinates(const QRectF& rect) {
  return QStringLiteral("x=%1 y=%2 w=%3 h=%4")
      .arg(whole(rect.x()), whole(rect.y()), whole(rect.width()), whole(rect.height()));
}

}  // namespace

OrderedJsonValue AgentViewportSnapshot::toJson() const {
  OrderedJsonValue pages = OrderedJsonValue::array();
  for (const VisiblePage& page : visiblePages)
    pages.append(placedJson(page, OrderedJsonValue::object({{"page", page.page}})));
  OrderedJsonValue texts = OrderedJsonValue::array();
  for (const TextAnchor& anchor : textAnchors) {
    texts.append(placedJson(
        anchor, OrderedJsonValue::object({{"id", anchor.id}, {"page", anchor.page}, {"text", anchor.text}})));
  }
  OrderedJsonValue regions = OrderedJsonValue::array();
  for (const RegionAnchor& anchor : regionAnchors) {
    regions.append(placedJson(
        anchor, OrderedJsonValue::object({{"id", anchor.id}, {"page", anchor.page}, {"label", anchor.label}})));
  }
  return OrderedJsonValue::object({{"coordinateNotes", coordinateNotes},
                                   {"currentPage", currentPage},
                                   {"zoomPercent", zoomPercent},
                                   {"viewportViewRect", rectJson(viewportViewRect)},
                                   {"visiblePages", pages},
                                   {"textAnchors", texts},
                                   {"regionAnchors", regions}});
}

QString AgentViewportSnapshot::layoutText() const {
  QStringList lines{QStringLiteral("## Viewport Layout (PDF page coordinates, bottom-left origin)"),
                    QStringLiteral("Current page: %1, zoom: %2%").arg(currentPage).arg(zoomPercent)};
  for (const VisiblePage& page : visiblePages) {
    lines.append(QStringLiteral("Page ") + QString::number(page.page) + QStringLiteral(" visible rect: ") +
                 coordinates(page.stablePageRect));
  }
  QStringList figures;
  for (const RegionAnchor& anchor : regionAnchors) {
    if (!anchor.label.contains(QLatin1String("figure")) && !anchor.label.contains(QLatin1String("image"))) continue;
    figures.append(QStringLiteral("  ") + anchor.id + QStringLiteral(" (") + anchor.label +
                   QStringLiteral(") \u2014 page ") + QString::number(anchor.page) + QStringLiteral(": ") +
                   coordinates(anchor.stablePageRect));
  }
  if (!figures.isEmpty()) {
    lines.append(QStringLiteral("Figure/image candidate regions (use these x/y/w/h in page_annotations):"));
    lines.append(figures);
  }
  lines.append(
      QStringLiteral("Note: page_annotations use these stable PDF coords. image_annotations use pixel coords within "
                     "figure images."));
  return lines.join(QLatin1Char('\n'));
}
