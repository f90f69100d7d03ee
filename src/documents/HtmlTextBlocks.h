#pragma once

#include "platform/html/HtmlDocument.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The text a web page shows, as blocks in document order, with what the outline needs:
// where each heading and each element id falls among the blocks.
struct HtmlTextBlocks {
  struct Heading {
    QString title;
    int level = 1;
    int block = 0;
    // The heading's element id, else the id of an element that starts right where it does (the
    // section it opens, an anchor just before it); empty when there is neither.
    QString anchor;
  };
  // Whether a heading without an anchor is given an id of its own ("tw-heading-N"), so that an
  // outline entry can name it in the page made from the same tree.
  enum class HeadingIds { kept, given };

  QStringList blocks;
  QList<Heading> headings;
  QHash<QString, int> anchors;  // element id → index of the first block at or after it

  // Adds the text of the element's content (scripts, styles and the like are skipped).
  void append(const HtmlElement& element, HeadingIds ids = HeadingIds::kept);
  static HtmlTextBlocks of(const HtmlElement& element, HeadingIds ids = HeadingIds::kept);
};
