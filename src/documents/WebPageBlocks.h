#pragma once

#include <QByteArray>
#include <QStringList>

// A page too long for the web view to hold whole: its logical pages stand in blocks (runs of
// whole pages), the page holds only the blocks near its window and the rest as space of a
// measured or guessed height, and the view hands it a block's markup when the window nears it.
// Immutable; any thread may read it.
class WebPageBlocks {
 public:
  virtual ~WebPageBlocks() = default;

  // At least one. Block b holds the logical pages [firstPage(b), firstPage(b + 1)), and
  // firstPage(blockCount()) is the page count.
  virtual int blockCount() const = 0;
  virtual int firstPage(int block) const = 0;
  // The block's pages as the page shows them: one element a page, its data-tw-page the page's
  // 0-based number and its data-tw-block the block's.
  virtual QByteArray blockHTML(int block) const = 0;
  // What the page's find matches in on one logical page, in order: the text of each element
  // within which a phrase is found (a paragraph, a table cell) and across which it is not.
  virtual QStringList findTexts(int page) const = 0;

  int pageCount() const { return firstPage(blockCount()); }
  // The block holding the page, the page kept within the document.
  int blockOfPage(int page) const;
};
