#include "documents/text/PageRange.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {
bool namesCurrentPage(const QString& text) {
  return text.isEmpty() || text == QLatin1String("current") || text == QLatin1String("currentpage") ||
         text == QLatin1String("p") || text == QLatin1String("page");
}

bool namesAll(const QString& text) { return text == QLatin1String("a") || text == QLatin1String("all"); }

// A run of digits; a number too large for an int reads as the largest int (it is clamped
// to the page count anyway).
std::optional<int> readNumber(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  const QString trimmed = text.trimmed();
  if (!digits.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong value = trimmed.toLongLong(&ok);
  if (!ok || value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

int clampPage(int page, int pageCount) { return std::clamp(page, 1, std::max(pageCount, 1)); }

// "N-M" as two numbers, or nothing; empty pieces around the dash are dropped first, so
// "-5" and "5-" do not read.
std::optional<std::pair<int, int>> readDashRange(const QString& text) {
  const QStringList pieces = text.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  if (pieces.size() != 2) return std::nullopt;
  const auto a = readNumber(pieces[0]);
  const auto b = readNumber(pieces[1]);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}
}  // namespace

std::optional<PageRange> parsePageRange(const QString& text, int currentPage, int pageCount) {
  const QString input = text.trimmed().toLower();
  if (namesCurrentPage(input)) {
    const int page = clampPage(currentPage, pageCount);
    return PageRange{page, page};
  }
  if (namesAll(input)) return PageRange{1, std::max(pageCount, 1)};
  if (input.contains(QLatin1Char('-'))) {
    const auto range = readDashRange(input);
    if (!range) return std::nullopt;
    const int low = std::min(range->first, range->second);
    const int high = std::max(range->first, range->second);
    return PageRange{clampPage(low, pageCount), clampPage(high, pageCount)};
  }
  const auto number = readNumber(input);
  if (!number) return std::nullopt;
  const int page = clampPage(*number, pageCount);
  return PageRange{page, page};
}

std::optional<QList<int>> parsePageSelection(const QString& text, int pageCount) {
  const QString input = text.trimmed().toLower();
  const int count = std::max(pageCount, 1);
  QList<int> pages;
  if (namesAll(input)) {
    for (int page = 1; page <= count; ++page) pages << page;
    return pages;
  }
  if (namesCurrentPage(input)) return std::nullopt;

  QList<bool> chosen(count + 1, false);
  bool anyPart = false;
  for (const QString& rawPart : input.split(QLatin1Char(','))) {
    const QString part = rawPart.trimmed();
    if (part.isEmpty()) continue;
    anyPart = true;
    int low = 0;
    int high = 0;
    if (part.contains(QLatin1Char('-'))) {
      const auto range = readDashRange(part);
      if (!range) return std::nullopt;
      low = clampPage(std::min(range->first, range->second), count);
      high = clampPage(std::max(range->first, range->second), count);
    } else {
      const auto number = readNumber(part);
      if (!number) return std::nullopt;
      low = high = clampPage(*number, count);
    }
    for (int page = low; page <= high; ++page) chosen[page] = true;
  }
  if (!anyPart) return std::nullopt;
  for (int page = 1; page <= count; ++page) {
    if (chosen[page]) pages << page;
  }
  return pages;
}

std::optional<QList<int>> parsePageSelection(const QString& text, int /*currentPage*/, int pageCount) {
  return parsePageSelection(text, pageCount);
}
