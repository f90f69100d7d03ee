#pragma once

#include <QString>

// Where a view that moves the reader away (a citation, a suggestion chip) found them, so that
// they can be brought back: the document's id, the 1-based page and the vertical scroll position.
struct NavigationReturnPoint {
  QString docId;
  int page = 1;
  double scrollRatio = 0;

  bool operator==(const NavigationReturnPoint&) const = default;
};
