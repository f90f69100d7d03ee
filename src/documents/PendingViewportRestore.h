#pragma once

#include <QString>

// A saved position waiting for the viewer to show its document.
struct PendingViewportRestore {
  QString source;
  int page = 1;  // 1-based
  double zoom = 0;
  double scrollRatio = 0;
  int attempts = 0;  // web restores tried while the page was not ready
  QString anchor;    // a web document's element put at the top instead of the ratio

  bool operator==(const PendingViewportRestore&) const = default;
};
