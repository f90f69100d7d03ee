#include "documents/ReaderPage.h"

namespace {
const char* const kReaderStyle = R"CSS(
:root { color-scheme: light; background: #e7e7e7; color: #1d1d1d; }
:root.tarnwick-dark { color-scheme: dark; background: #171717; color: #e4e4e4; }
body { margin: 0 auto; max-width: 46em; padding: 2.5em 2em 4em; font: 17px/1.6 serif; }
h1, h2, h3, h4, h5, h6 { line-height: 1.25; margin: 1.4em 0 0.5em; }
pre, code { font-family: monospace; font-size: 0.9em; }
pre { overflow-x: auto; padding: 0.8em 1em; background: rgba(127, 127, 127, 0.12); border-radius: 6px; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid rgba(127, 127, 127, 0.45); padding: 0.3em 0.6em; vertical-align: top; }
hr { border: 0; border-top: 1px solid rgba(127, 127, 127, 0.45); margin: 2em 0; }
figure { margin: 1.5em 0; text-align: center; }
figcaption { font-size: 0.9em; opacity: 0.75; }
details { margin: 1em 0; }
aside, blockquote { margin: 1em 0; padding: 0.6em 1em; border-left: 4px solid rgba(127, 127, 127, 0.5); }
aside { background: rgba(245, 166, 35, 0.12); border-left-color: #f5a623; }
img { max-width: 100%; height: auto; }
li.task-list-item { list-style: none; }
.tarnwick-find-match { background: rgba(245, 166, 35, 0.45); color: inherit; }
.tarnwick-find-current { background: #f5a623; }
)CSS";
}  // namespace

QString readerHTMLPage(const QString& body) {
  return QStringLiteral(
             "<!DOCTYPE html>\n<html>\n  <head>\n    <meta charset=\"utf-8\">\n"
             "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "    <style>") +
         QString::fromUtf8(kReaderStyle) + QStringLiteral("</style>\n  </head>\n") + body +
         QStringLiteral("\n  </body>\n</html>");
}
