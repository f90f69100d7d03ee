#pragma once

#include <QString>

// Where a thread's margin mark sits, in the coordinates of the document area that the marks and
// the card rail share: `y` counted down from its top edge, `pageRightX` the right edge of the
// mark's page. `isFallback` marks a position guessed because the quote was not found on screen.
struct PassageThreadAnchorPosition {
  QString threadId;
  double y = 0;
  double pageRightX = 0;
  bool isFallback = false;

  bool operator==(const PassageThreadAnchorPosition&) const = default;
};
