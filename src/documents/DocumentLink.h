#pragma once

#include <QString>
#include <QUrl>

// Where a link in a document leads, worked out from the address as the document wrote it (not
// as the page it is shown in resolves it: a page is served from an address of its own, under
// which "../x.html" would lose its way). Nothing here touches the disk.
struct DocumentLink {
  enum class Kind {
    none,        // no address at all
    inDocument,  // a place in the document itself: `fragment`
    localFile,   // a file on this computer: `path`, maybe with a `fragment`
    external,    // an http, https or mailto address: `url`, for the desktop's own handler
    appURL,      // a "tarnwick:" address: `url`, opened as a typed target is
    unsupported, // any other scheme: `url`
  };

  Kind kind = Kind::none;
  QUrl url;          // the resolved address
  QString path;      // localFile: the cleaned absolute path
  QString fragment;  // the decoded fragment, empty without one
  QString written;   // the address as written, decoded, without its fragment

  // `href` as the link's attribute holds it, `base` the folder (or web address) the document's
  // own references are relative to, `documentSource` the shown document's file path or address:
  // a link to that same file is a link inside the document.
  static DocumentLink resolve(const QString& href, const QUrl& base, const QString& documentSource);

  // What hovering over the link says: the address, or the file's path with its fragment.
  QString target() const;
  // The sentence for a file that is not there: "beta.md was not found next to alpha.md".
  QString missingSentence(const QString& documentSource) const;
};
