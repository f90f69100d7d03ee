#include "viewer/WebBridgeMessages.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace WebBridgeMessages {
namespace {
std::optional<double> finiteNumber(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

std::optional<int> pageNumber(const QJsonObject& object) {
  const auto number = finiteNumber(object, QStringLiteral("page"));
  if (!number || *number < 1 || *number > maxPage || std::floor(*number) != *number) return std::nullopt;
  return int(*number);
}

std::optional<double> coordinate(const QJsonObject& object, const QString& key) {
  const auto number = finiteNumber(object, key);
  if (!number || std::abs(*number) > maxCoordinate) return std::nullopt;
  return number;
}
}  // namespace

std::optional<WebViewportReport> parseViewport(const QJsonValue& body) {
  if (!body.isObject()) return std::nullopt;
  const QJsonObject object = body.toObject();
  const auto center = finiteNumber(object, QStringLiteral("centerRatio"));
  const auto scroll = finiteNumber(object, QStringLiteral("scrollRatio"));
  if (!center || !scroll) return std::nullopt;
  return WebViewportReport{std::clamp(*center, 0.0, 1.0), std::clamp(*scroll, 0.0, 1.0), pageNumber(object)};
}

std::optional<WebLinkReport> parseLink(const QJsonValue& body) {
  if (!body.isObject()) return std::nullopt;
  const QJsonObject object = body.toObject();
  const QJsonValue href = object.value(QStringLiteral("href"));
  if (!href.isString() || href.toString().size() > maxLinkLength) return std::nullopt;
  return WebLinkReport{href.toString(), object.value(QStringLiteral("newTab")).toBool(false)};
}

std::optional<WebSelectionReport> parseSelection(const QJsonValue& body) {
  WebSelectionReport report;
  const QJsonObject object = body.toObject();
  if (body.isObject()) {
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (text.isString()) report.text = text.toString();
    const QJsonValue prefix = object.value(QStringLiteral("prefix"));
    if (prefix.isString()) report.prefix = prefix.toString();
  } else if (body.isString()) {
    report.text = body.toString();
  }
  // Far beyond what the page sends: refuse rather than copy megabytes around.
  if (report.text.size() > maxSelectionLength || report.prefix.size() > maxSelectionLength) return std::nullopt;
  if (report.prefix.size() > maxPrefixLength) report.prefix = report.prefix.right(maxPrefixLength);

  if (body.isObject()) {
    const auto x = coordinate(object, QStringLiteral("x"));
    const auto y = coordinate(object, QStringLiteral("y"));
    const auto width = coordinate(object, QStringLiteral("width"));
    const auto height = coordinate(object, QStringLiteral("height"));
    if (x && y && width && height && *width >= 0 && *height >= 0) report.anchor = QRectF(*x, *y, *width, *height);
    const auto top = coordinate(object, QStringLiteral("top"));
    const auto bottom = coordinate(object, QStringLiteral("bottom"));
    if (top && bottom && *bottom >= *top) report.lines = std::pair(*top, *bottom);
    report.page = pageNumber(object);
  }
  return report;
}

std::optional<QList<int>> parseBlocks(const QJsonValue& body, int blockCount) {
  const QJsonValue blocks = body.toObject().value(QStringLiteral("blocks"));
  if (!body.isObject() || !blocks.isArray()) return std::nullopt;
  QList<int> wanted;
  for (const QJsonValue& value : blocks.toArray()) {
    if (wanted.size() >= maxBlocksAsked) break;
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number >= blockCount || std::floor(number) != number) continue;
    if (!wanted.contains(int(number))) wanted << int(number);
  }
  return wanted;
}

int selectionPageIndex(std::optional<int> currentPageNumber, int webPageCount) {
  if (!currentPageNumber) return 0;
  return std::max(1, std::min(*currentPageNumber, std::max(webPageCount, 1))) - 1;
}
}  // namespace WebBridgeMessages
