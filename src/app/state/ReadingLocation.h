#pragma once

#include <QString>
#include <QUuid>

// A place in a document: the document's id, the 1-based page and the vertical scroll position
// (0 at the top, 1 at the end). The assistant keeps one to return the reader to after it moved
// the view, and back navigation keeps a stack of them.
struct ReadingLocation {
  QString docId;
  int page = 1;
  double scrollRatio = 0;
  // Where the document was opened from and the tab it was shown in, so that Back and Forward can
  // show it again in that tab (empty: not known).
  QString source;
  QUuid tabId;
  // A place a jump left (a link, the outline, a search hit, a citation, a page asked for), where
  // Back stops; the other places are the pages the reader passed.
  bool jumpedFrom = false;

  bool operator==(const ReadingLocation&) const = default;
};
