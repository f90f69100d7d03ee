#pragma once

#include "documents/EPUBPackage.h"
#include "documents/EPUBStyles.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class ZipArchive;

// What one spine item became: one <section class="tw-chapter" id="ch-N"> of the reader page
// (N = the item's spine index + 1) and the plain text it shows. The section holds a
// "tw-chapter-body" element with the document's body content; the section stands for the
// document's root element (its lang, dir and classes), the inner element for its body.
struct EPUBSpineSection {
  QString html;
  QStringList blocks;           // plain text, in order, one entry per block element
  QHash<QString, int> anchors;  // element ids as named in the page ("ch-2-top") → index of their first block
  bool ownPage = false;         // a picture page: one logical page of its own
};

// Turns spine items into sections of a reader page. Chapter resources (images, fonts, media)
// are extracted from the archive into the book's extraction folder as they are referred to
// (only members the manifest lists; obfuscated fonts are restored on the way); content is
// cleaned of scripts and handlers; ids are named after their item ("ch-2-top") so that items
// sharing ids stay apart, and links between items become links inside the one page. The
// publisher's stylesheets gather in `styles()`, scoped per section.
//
// Sections are independent of one another, so a fixed-layout book can show each as a page of
// its own; what they share is the extraction folder and the style sheet written by
// `writeStyleSheet`.
class EPUBRenderer {
 public:
  EPUBRenderer(const ZipArchive& archive, const EPUBPackage& package, QString extractFolder);

  EPUBSpineSection render(const EPUBSpineItem& item);

  // Writes the book's style sheet into the extraction folder; returns the markup that links
  // it, or empty when the book brings no styles (or the sheet could not be written).
  QString writeStyleSheet();

  // Where a link to an item's element lands in the page.
  static QString anchorName(int spineIndex, const QString& id);
  // The spine index of the first item showing this member, or -1.
  int spineIndexOf(const QString& path) const { return sectionOfPath_.value(path, -1); }

  // The placeholder line for an item nothing can show.
  static QString placeholderText(const EPUBSpineItem& item);

  const EPUBStyles& styles() const { return styles_; }

 private:
  EPUBSpineSection renderDocument(const EPUBSpineItem& item);
  EPUBSpineSection renderSvg(const EPUBSpineItem& item);
  EPUBSpineSection renderImage(const EPUBSpineItem& item);
  EPUBSpineSection renderPlaceholder(const EPUBSpineItem& item);

  // A member made loadable from the page: its address relative to the extraction folder.
  std::optional<QString> extract(const QString& path);
  std::optional<QString> rewrite(const QString& folder, const QString& reference);
  void rewriteReferences(const class HtmlElement& root, const QString& folder, int spineIndex,
                         bool includeRoot = false);

  const ZipArchive& archive_;
  const EPUBPackage& package_;
  QString extractFolder_;
  EPUBStyles styles_;
  QHash<QString, int> sectionOfPath_;
  QHash<QString, QString> mediaTypes_;  // of every manifest member, by path
  QSet<QString> extracted_;
};
