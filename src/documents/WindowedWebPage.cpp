#include "documents/WindowedWebPage.h"

#include "documents/ReaderPage.h"

#include <algorithm>

int WebPageBlocks::blockOfPage(int page) const {
  int low = 0;
  int high = blockCount() - 1;
  while (low < high) {
    const int middle = (low + high + 1) / 2;
    if (firstPage(middle) <= page) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return std::max(low, 0);
}

QByteArray WindowedWebPage::piece(int index) const { return index <= 0 ? ReaderPage::pageStart().toUtf8() : body_; }

qint64 WindowedWebPage::pieceSize(int index) const {
  return index <= 0 ? ReaderPage::pageStart().toUtf8().size() : body_.size();
}

int WindowedWebPage::firstPage(int block) const { return blockStarts_.at(size_t(std::clamp(block, 0, blockCount()))); }

QByteArray WindowedWebPage::pageAttributes(int page, int block) const {
  return " data-tw-page=\"" + QByteArray::number(page) + "\" data-tw-block=\"" + QByteArray::number(block) +
         "\" data-tw-units=\"" + QByteArray::number(pageUnits(page)) + '"';
}

QByteArray WindowedWebPage::blockHTML(int block) const {
  QByteArray html;
  if (block < 0 || block >= blockCount()) return html;
  for (int page = firstPage(block); page < firstPage(block + 1); ++page) {
    html += pageMarkup(page, pageAttributes(page, block));
  }
  return html;
}

QByteArray WindowedWebPage::windowAttributes(double unitHeight) const {
  return " data-tw-window data-tw-pages=\"" + QByteArray::number(pages()) + "\" data-tw-unit-height=\"" +
         QByteArray::number(unitHeight, 'g', 6) + '"';
}

void WindowedWebPage::cutBlocks() {
  blockStarts_ = {0};
  qsizetype held = 0;
  const int count = pages();
  for (int page = 0; page < count; ++page) {
    held += pageBytes(page);
    if (held >= blockTarget && page + 1 < count) {
      blockStarts_.push_back(page + 1);
      held = 0;
    }
  }
  blockStarts_.push_back(std::max(count, 1));
  // The first block is shown at once, so the first screen needs nothing more; every other
  // block starts as a spacer.
  body_ = bodyStart() + blockHTML(0);
  for (int block = 1; block < blockCount(); ++block) {
    qsizetype units = 0;
    for (int page = firstPage(block); page < firstPage(block + 1); ++page) units += pageUnits(page);
    body_ += spacerMarkup(" class=\"tw-spacer\" data-tw-block=\"" + QByteArray::number(block) + "\" data-tw-first=\"" +
                          QByteArray::number(firstPage(block)) + "\" data-tw-count=\"" +
                          QByteArray::number(firstPage(block + 1) - firstPage(block)) + "\" data-tw-units=\"" +
                          QByteArray::number(units) + '"');
  }
  body_ += bodyEnd();
}

QByteArray WindowedWebPage::wholePage() const {
  QByteArray html = ReaderPage::pageStart().toUtf8() + bodyStart();
  for (int block = 0; block < blockCount(); ++block) html += blockHTML(block);
  return html + bodyEnd();
}
