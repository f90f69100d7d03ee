#pragma once

#include <QString>

// A place in a document: the document's id, the 1-based page and the vertical scroll position
// (0 at the top, 1 at the end). The assistant keeps one to return the reader to after it moved
// the view, and back navigation keeps a stack of them.
struct ReadingLocation {
  QString docId;
  int page = 1;
  double scrollRatio = 0;

  bool operator==(const ReadingLocation&) const = default;
};
