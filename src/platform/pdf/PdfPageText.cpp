#include "platform/pdf/PdfPageText.h"

#include <algorithm>

int PdfPageText::charAt(int offset) const {
  const auto found = std::lower_bound(chars.begin(), chars.end(), offset,
                                      [](const PdfTextChar& c, int value) { return c.offset < value; });
  if (found == chars.end() || found->offset != offset) return -1;
  return int(found - chars.begin());
}
