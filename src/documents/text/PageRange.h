#pragma once

#include <QList>
#include <QString>

#include <optional>

// A 1-based inclusive page range.
struct PageRange {
  int first = 1;
  int last = 1;

  bool operator==(const PageRange&) const = default;
};

// Reads what a user types for "which pages" (case and surrounding space ignored):
// - "", "current", "currentpage", "p", "page": the current page;
// - "a", "all": every page;
// - "N-M" in either order (spaces allowed around the numbers): that range;
// - "N": that page.
// Numbers are clamped into 1…pageCount (a document of no pages counts as one page).
// Anything else gives nothing.
std::optional<PageRange> parsePageRange(const QString& text, int currentPage, int pageCount);

// Reads a selection of pages: "a"/"all", or a comma list of numbers and "N-M" ranges (either
// order), each number clamped into 1…pageCount. Gives the sorted distinct pages, or nothing
// when a part does not read, no part is left, or the text names the current page (the
// caller resolves that itself).
std::optional<QList<int>> parsePageSelection(const QString& text, int pageCount);
// The same; the current page plays no part.
std::optional<QList<int>> parsePageSelection(const QString& text, int currentPage, int pageCount);
