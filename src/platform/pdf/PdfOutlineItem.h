#pragma once

#include <QString>

// One bookmark of a PDF, in depth-first document order.
struct PdfOutlineItem {
  QString title;       // as stored, untrimmed
  int pageIndex = -1;  // 0-based destination page; -1 for an external link or no destination
  int level = 1;       // 1 = top level

  bool operator==(const PdfOutlineItem&) const = default;
};
