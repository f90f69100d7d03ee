#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Splits a web document's plain text into logical pages. The viewer maps page i to the i-th
// equal slice of the scroll height, so pages hold roughly equal amounts of text, cut at
// block boundaries (a block longer than a page is cut at a line break or space).
struct TextChunks {
  QStringList pages;      // at least one page, possibly empty
  QList<int> blockPages;  // for each input block, the page where it starts

  // The page holding the given block, or the last page when the index is past the end.
  int pageOfBlock(qsizetype block) const;
};

inline constexpr int kChunkTargetCharacters = 3000;

// Blocks are the plain texts of block elements in document order; blank ones add nothing
// but still get a page (the one being filled when they come). A block listed in `ownPages`
// (a book's picture page) is a page of its own, blank or not.
TextChunks chunkTextBlocks(const QStringList& blocks, int target = kChunkTargetCharacters,
                           const QSet<qsizetype>& ownPages = {});
