// Page ranges and selections as a user types them. The first line gives the current page and
// the page count ("3 10"), the rest is the typed text; every page that comes back is a page of
// the document.
#include "FuzzInput.h"
#include "documents/text/PageRange.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInput::Split input = FuzzInput::splitAtNewline(FuzzInput::bytes(data, size));
  const QList<QByteArray> numbers = input.head.split(' ');
  const int current = numbers.value(0).toInt();
  const int count = numbers.value(1).toInt() % 100000;
  const QString typed = QString::fromUtf8(input.rest);
  const int last = std::max(count, 1);

  if (const std::optional<PageRange> range = parsePageRange(typed, current, count)) {
    if (range->first < 1 || range->last > last || range->first > range->last) {
      std::abort();
    }
  }
  if (const std::optional<QList<int>> pages = parsePageSelection(typed, count)) {
    for (qsizetype i = 0; i < pages->size(); ++i) {
      if (pages->at(i) < 1 || pages->at(i) > last || (i > 0 && pages->at(i - 1) >= pages->at(i))) {
        std::abort();
      }
    }
  }
  return 0;
}
