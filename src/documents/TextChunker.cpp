#include "documents/TextChunker.h"

#include <algorithm>

namespace {
// Cuts an oversized block into pieces of at most `target` characters, preferring the last
// line break, then the last space, in the second half of each piece.
QStringList cutLongBlock(const QString& block, int target) {
  QStringList pieces;
  qsizetype start = 0;
  while (block.size() - start > target) {
    const qsizetype limit = start + target;
    qsizetype cut = block.lastIndexOf(QLatin1Char('\n'), limit);
    if (cut <= start + target / 2) cut = block.lastIndexOf(QLatin1Char(' '), limit);
    if (cut <= start + target / 2) cut = block.at(limit).isLowSurrogate() ? limit - 1 : limit;
    const QString piece = block.mid(start, cut - start).trimmed();
    if (!piece.isEmpty()) pieces << piece;
    start = cut;
  }
  const QString rest = block.mid(start).trimmed();
  if (!rest.isEmpty()) pieces << rest;
  return pieces;
}
}  // namespace

int TextChunks::pageOfBlock(qsizetype block) const {
  if (block >= 0 && block < blockPages.size()) return blockPages.at(block);
  return std::max<int>(0, static_cast<int>(pages.size()) - 1);
}

TextChunks chunkTextBlocks(const QStringList& blocks, int target, const QSet<qsizetype>& ownPages) {
  target = std::max(target, 100);
  TextChunks chunks;
  QStringList current;
  qsizetype currentSize = 0;
  auto closePage = [&] {
    if (current.isEmpty()) return;
    chunks.pages << current.join(QStringLiteral("\n\n"));
    current.clear();
    currentSize = 0;
  };

  for (qsizetype index = 0; index < blocks.size(); ++index) {
    // Leading white space is kept: it is the indentation of preformatted text.
    const QString& block = blocks[index];
    if (ownPages.contains(index)) {
      closePage();
      chunks.blockPages << static_cast<int>(chunks.pages.size());
      chunks.pages << block.trimmed();
      continue;
    }
    if (block.trimmed().isEmpty()) {
      chunks.blockPages << static_cast<int>(chunks.pages.size());
      continue;
    }
    const QStringList pieces = block.size() > target ? cutLongBlock(block, target) : QStringList{block};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (currentSize > 0 && currentSize + pieces[i].size() > target) closePage();
      if (i == 0) chunks.blockPages << static_cast<int>(chunks.pages.size());
      current << pieces[i];
      currentSize += pieces[i].size() + 2;
    }
  }
  closePage();
  if (chunks.pages.isEmpty()) chunks.pages << QString();
  // A blank block after the last text points one past the last page.
  for (int& page : chunks.blockPages) page = std::min(page, static_cast<int>(chunks.pages.size()) - 1);
  return chunks;
}
