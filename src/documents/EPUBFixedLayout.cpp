#include "documents/EPUBFixedLayout.h"

#include "documents/EPUBPackage.h"
#include "platform/html/HtmlDocument.h"

#include <QRegularExpression>

namespace EPUBFixedLayout {
namespace {

bool joinsSpreads(const EPUBFixedPage& page, bool landscape) {
  return !fillsReadingArea(page.size) && allowsSpread(page.spread, landscape);
}

// A length of an SVG attribute in CSS pixels: a number, perhaps with "px"; none for other units
// and percentages, which name no size of their own.
std::optional<double> pixelLength(const QString& text) {
  static const QRegularExpression length(QStringLiteral("^\\s*(\\d+(?:\\.\\d*)?|\\.\\d+)\\s*(px)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = length.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const double value = match.captured(1).toDouble();
  if (!(value >= 1 && value <= 20000)) return std::nullopt;
  return value;
}

QString number(double value) { return QString::number(value, 'g', 10); }

}  // namespace

QString roleName(Role role) {
  switch (role) {
    case Role::single: return QStringLiteral("single");
    case Role::alone: return QStringLiteral("alone");
    case Role::first: return QStringLiteral("first");
    case Role::second: return QStringLiteral("second");
  }
  return QStringLiteral("single");
}

bool allowsSpread(const QString& spread, bool landscape) {
  if (spread == QLatin1String("both")) return true;
  if (spread == QLatin1String("none")) return false;
  return landscape;  // "landscape" and "auto"
}

QStringList sides(const QList<EPUBFixedPage>& run, bool rightToLeft) {
  const QString start = rightToLeft ? QStringLiteral("right") : QStringLiteral("left");
  QStringList out;
  for (qsizetype i = 0; i < run.size(); ++i) {
    const QString& asked = run[i].pageSpread;
    if (!asked.isEmpty()) {
      out << asked;
    } else if (i == 0 || out.last() == QLatin1String("center") || fillsReadingArea(run[i - 1].size)) {
      // A centred page, or one as large as the reading area, fills a spread; the next one opens a
      // new spread, as the first page does.
      out << start;
    } else {
      out << (out.last() == QLatin1String("left") ? QStringLiteral("right") : QStringLiteral("left"));
    }
  }
  return out;
}

QList<Role> roles(const QList<EPUBFixedPage>& run, bool landscape, bool rightToLeft) {
  const QStringList side = sides(run, rightToLeft);
  const QString start = rightToLeft ? QStringLiteral("right") : QStringLiteral("left");
  const QString end = rightToLeft ? QStringLiteral("left") : QStringLiteral("right");
  QList<Role> out;
  for (qsizetype i = 0; i < run.size();) {
    if (side[i] == QLatin1String("center") || !joinsSpreads(run[i], landscape)) {
      out << Role::single;
      ++i;
      continue;
    }
    if (side[i] == start && i + 1 < run.size() && side[i + 1] == end && joinsSpreads(run[i + 1], landscape)) {
      out << Role::first << Role::second;
      i += 2;
      continue;
    }
    out << Role::alone;
    ++i;
  }
  return out;
}

std::optional<QSizeF> declaredViewport(const HtmlElement& root) {
  for (const HtmlElement& meta : root.select(QStringLiteral("meta"))) {
    if (meta.attribute(QStringLiteral("name")).trimmed().compare(QLatin1String("viewport"), Qt::CaseInsensitive) != 0)
      continue;
    // The first viewport meta is the one that counts, usable or not.
    return EPUBPackage::parseViewport(meta.attribute(QStringLiteral("content")));
  }
  return std::nullopt;
}

std::optional<QSizeF> svgViewport(const HtmlElement& svg) {
  const QStringList box = svg.attribute(QStringLiteral("viewBox"))
                              .simplified()
                              .replace(QLatin1Char(','), QLatin1Char(' '))
                              .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (box.size() == 4) {
    bool wide = false;
    bool high = false;
    const double width = box[2].toDouble(&wide);
    const double height = box[3].toDouble(&high);
    if (wide && high && width >= 1 && height >= 1 && width <= 20000 && height <= 20000) return QSizeF(width, height);
  }
  const auto width = pixelLength(svg.attribute(QStringLiteral("width")));
  const auto height = pixelLength(svg.attribute(QStringLiteral("height")));
  if (width && height) return QSizeF(*width, *height);
  return std::nullopt;
}

QString frameMarkup(const QString& section, int logicalPage, QSizeF size, const QString& side, Role landscape,
                    Role portrait, bool flowSlot) {
  const double width = size.width();
  const double height = size.height();
  // The book's viewport units are read against the page, not the reader's window.
  const QString variables =
      QStringLiteral(
          "--tw-page-width: %1px; --tw-page-height: %2px; --tw-vw: %3px; --tw-vh: %4px; --tw-vmin: %5px; "
          "--tw-vmax: %6px")
          .arg(number(width), number(height), number(width / 100), number(height / 100),
               number(std::min(width, height) / 100), number(std::max(width, height) / 100));
  return QStringLiteral(
             "<div class=\"tw-fixed-frame%9\" data-tw-first-page=\"%1\" data-tw-page-count=\"1\" "
             "data-tw-width=\"%2\" data-tw-height=\"%3\" data-tw-side=\"%4\" data-tw-landscape=\"%5\" "
             "data-tw-portrait=\"%6\" style=\"%7\">\n<div class=\"tw-fixed-viewport\">\n%8</div>\n</div>\n")
      .arg(QString::number(logicalPage), number(width), number(height), side, roleName(landscape), roleName(portrait),
           variables, section, flowSlot ? QStringLiteral(" tw-flow-slot") : QString());
}

}  // namespace EPUBFixedLayout
