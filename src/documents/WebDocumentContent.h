#pragma once

#include "documents/WebPageBlocks.h"
#include "documents/WebPageStream.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>

// What a web-shown document gives the web view: the whole page, the base address for its
// relative links and resources, and how many logical pages the viewer slices it into.
// The web view reloads only when the id changes, so a driver makes this once.
struct WebDocumentContent {
  QUuid id = QUuid::createUuid();
  QString html;
  // When set, the page is made from this as it loads, and html is empty.
  std::shared_ptr<const WebPageStream> stream;
  // When set, the page holds only the blocks near its window, and the view hands it the others
  // as it asks for them.
  std::shared_ptr<const WebPageBlocks> blocks;
  QUrl baseURL;
  int logicalPageCount = 0;
  // How the viewer finds a logical page in the page. Most documents are sliced: page i is the
  // i-th equal slice of the scroll height. A book laid out in pages (fixed-layout pages, or
  // items shown one at a time) is marked: its page marks its page ranges, and its script reports
  // the page on screen, goes to a page and turns pages itself.
  enum class Paging { sliced, marked };
  Paging paging = Paging::sliced;
  // Every logical page is a page of a fixed-layout book: counted and labelled as pages, not chunks.
  bool fixedPages = false;
  // A local page of a site: it sits at its folder's place on the disk and shows the pictures,
  // stylesheets and fonts it names wherever they lie there, as a browser shows a file page.
  bool sitePage = false;

  bool operator==(const WebDocumentContent&) const = default;
};
