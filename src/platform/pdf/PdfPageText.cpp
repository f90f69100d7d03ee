/*
 * Finds characters by text offset through binary search, which relies on chars being sorted by
 * ascending offset.
 */
#include "platform/pdf/PdfPageText.h"

#include <algorithm>

int PdfPageText::charAt(int offset) const {
  const auto found = std::lower_bound(chars.begin(), chars.end(), offset,
                                      [](const PdfTextChar& c, int value) { return c.offset < value; });
  // For a separator the search lands on the next character, so only an exact match counts.
  if (found == chars.end() || found->offset != offset) return -1;
  return int(found - chars.begin());
}

std::pair<int, int> PdfPageText::charRange(int start, int end) const {
  auto firstFrom = [this](int offset) {
    return int(std::lower_bound(chars.begin(), chars.end(), offset,
                                [](const PdfTextChar& c, int value) { return c.offset < value; }) -
               chars.begin());
  };
  const int first = firstFrom(start);
  // An end before start gives an empty range, not a reversed one.
  return {first, std::max(first, firstFrom(end))};
}
