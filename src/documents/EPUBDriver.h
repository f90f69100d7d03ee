#pragma once

#include "base/Error.h"
#include "documents/WebTextDriver.h"

// EPUB books (2 and 3) in one cleaned web page: every item of the spine, in spine order, as a
// section of its own (EPUBRenderer): XHTML chapters with their publisher's styles and fonts and
// their MathML typeset, SVG pages inline, pictures as pages scaled to fit, and a one-line
// placeholder for what cannot be shown. The resources the sections use are extracted from the
// archive into a cache folder of the book's own. The outline comes from the EPUB 3 navigation
// document, else from the EPUB 2 NCX.
class EPUBDriver : public WebTextDriver {
 public:
  // cacheRoot defaults to the application's cache folder ($XDG_CACHE_HOME/Tarnwick); the book's
  // resources go to <cacheRoot>/EPUB/<sha256 of the book's path>/.
  static Result<DocumentDriverPtr> openFile(const QString& path, const QString& cacheRoot = {});

  using WebTextDriver::WebTextDriver;
};
