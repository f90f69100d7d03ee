#pragma once

#include "documents/WebPageBlocks.h"
#include "documents/WebPageStream.h"

#include <vector>

// The page of a document shown a window at a time (plain text, CSV): it loads as the reader
// page's head, the document's first block and a spacer for every other block, and is then
// given blocks as its window nears them (reader.js keeps only those near the window). A
// subclass says what its pages look like, and cutBlocks() is called once they are known; it
// is immutable from then on and any thread may read it.
class WindowedWebPage : public WebPageStream, public WebPageBlocks {
 public:
  // A block holds whole pages, at least one, and at least this many bytes of their text: a
  // few screens, so that the window needs a block or two and a block comes in one message.
  static constexpr qsizetype blockTarget = 48 * 1024;

  // The head, then the body as loaded.
  int pieceCount() const override { return 2; }
  QByteArray piece(int index) const override;
  qint64 pieceSize(int index) const override;

  int blockCount() const override { return int(blockStarts_.size()) - 1; }
  int firstPage(int block) const override;
  QByteArray blockHTML(int block) const override;

  // The page as it would be with every block shown.
  QByteArray wholePage() const;

  // Cuts the pages into blocks and makes the page as loaded; once, when the pages are known.
  void cutBlocks();

 protected:
  // The pages' count, and each page's text size, by which blocks are cut.
  virtual int pages() const = 0;
  virtual qsizetype pageBytes(int page) const = 0;
  // How much of the page a spacer stands for until it is measured (data-tw-units): bytes of
  // text, or rows of a table; the page guesses a height of its own per unit.
  virtual qsizetype pageUnits(int page) const { return pageBytes(page); }
  // One page's element; `attributes` (" data-tw-page=… data-tw-block=… data-tw-units=…") go
  // into its start tag.
  virtual QByteArray pageMarkup(int page, const QByteArray& attributes) const = 0;
  // What stands between the head and the first page (the body's start, which carries
  // windowAttributes()), and after the last page.
  virtual QByteArray bodyStart() const = 0;
  virtual QByteArray bodyEnd() const = 0;
  // A hidden block's stand-in, whose start tag takes `attributes`.
  virtual QByteArray spacerMarkup(const QByteArray& attributes) const = 0;

  // The attributes that make the page one shown a window at a time: the page count and the
  // height in CSS pixels guessed for a unit.
  QByteArray windowAttributes(double unitHeight) const;

 private:
  QByteArray pageAttributes(int page, int block) const;

  std::vector<int> blockStarts_;  // the first page of each block, then the page count
  QByteArray body_;               // the page as loaded, from the body on
};
