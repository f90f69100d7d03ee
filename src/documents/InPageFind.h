#pragma once

#include "documents/WebPageBlocks.h"

#include <QString>

#include <atomic>
#include <utility>
#include <vector>

// The reader page's find (reader.js) over a page's text that the page does not hold whole:
// the same folding (lower case, no accents, white space as a space) and the same matches (the
// phrase where the whole query occurs anywhere, any run of white space matching a space of the
// query; otherwise every term of two characters or more, longer terms first), each within one
// of the page's elements (a paragraph, a table cell), counted page by page. The page marks a
// block's matches itself once it holds the block, told which of the two ways to match.
namespace InPageFind {
struct Result {
  bool phrase = true;
  // The pages with matches, in order, and how many each has.
  std::vector<std::pair<int, int>> pages;
  int total = 0;
  // With a context: the number (0-based) of the first match in the element that shares the
  // most words with it; -1 without matches or context.
  int contextMatch = -1;

  // The number of the first match on the page nearest `page` that has any (the earlier of two
  // as near); -1 without matches.
  int firstMatchNear(int page) const;
};

// Text folded as the page folds it.
QString fold(QStringView text);

// Stops early, with what was found so far, once `cancelled` is set.
Result find(const WebPageBlocks& page, const QString& query, const QString& context = {},
            const std::atomic<bool>* cancelled = nullptr);
}  // namespace InPageFind
