#pragma once

#include "base/Error.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class ZipArchive;

// What an EPUB's package document says, read once: the metadata the reader uses, the manifest,
// and the spine as items the reader knows how to show. Every path here is an archive member
// name already resolved against its referring file and checked not to climb out of the archive.
struct EPUBManifestItem {
  QString id;
  QString path;
  QString mediaType;  // lower case
  QStringList properties;
  QString fallback;  // id of the item to use when this one cannot be shown
};

// One entry of the spine, the unit the reader shows: each becomes one section of the reader
// page (and, for a fixed-layout book, one page of its own).
struct EPUBSpineItem {
  enum class Kind {
    xhtml,       // an XHTML (or HTML) content document
    svg,         // an SVG content document, shown inline
    image,       // an image standing as a page of its own, scaled to fit
    unsupported  // nothing in its fallback chain can be shown: a one-line placeholder
  };
  int index = 0;        // position in the spine, from 0
  QString idref;        // the manifest id the spine names
  QString path;         // the member shown: the item itself or the fallback that can be shown
  QString mediaType;    // of that member
  Kind kind = Kind::unsupported;
  bool linear = true;   // linear="no" items (notes, answers) are shown in order all the same
  // the itemref's own ("page-spread-left", "rendition:layout-pre-paginated"...), then those of the
  // metadata's refinements of the item, written the same way ("spread-none")
  QStringList properties;
  QString shownName;    // for a placeholder: the member's file name, or the idref when there is none

  // How the book lays the item out, the package's rendition properties with the itemref's
  // overrides applied. Where an itemref names two values of one property, the first holds.
  bool fixedLayout = false;  // pre-paginated: a page of its own at the size its viewport declares
  // When a fixed page may share the window with its neighbour: "none", "landscape", "both" or
  // "auto" (the deprecated "portrait" reads as "both").
  QString spread = QStringLiteral("auto");
  // The side of a spread the item asks for: "left", "right", "center", or empty to follow on
  // from the page before it.
  QString pageSpread;
  // rendition:align-x-center: the item's content is centred across its window.
  bool alignXCenter = false;
  // A viewport the package gives this item (the deprecated rendition:viewport refining it); the
  // item's own declaration comes first.
  std::optional<QSizeF> viewport;
};

struct EPUBNavEntry {
  QString title;
  QString path;
  QString fragment;
  int level = 1;
};

class EPUBPackage {
 public:
  // Reads META-INF/container.xml and the package document it names. Fails only when there is
  // no package to read, or its spine is empty; items that cannot be shown stay in the spine as
  // `unsupported`.
  static Result<EPUBPackage> read(const ZipArchive& archive);

  // The archive path a reference names from a file in `folder`, with its fragment; an empty
  // path for anything outside the archive (another scheme, or climbing above its root).
  static std::pair<QString, QString> resolve(const QString& folder, const QString& reference);
  static QString folderOf(const QString& archivePath);
  // What a content document of this media type is shown as; none for a type the reader cannot
  // show, whose fallback is tried next.
  static std::optional<EPUBSpineItem::Kind> kindOf(const QString& mediaType);
  // A viewport declaration ("width=1200, height=800", the content of an XHTML viewport meta or
  // of rendition:viewport): its width and height in CSS pixels, each a number from 1 to
  // 20000, or 0 for "device-width" and "device-height" (the reading area's, known only where the
  // page is shown). A dimension given twice keeps its first value. None when either is missing,
  // not a number or out of that range.
  static std::optional<QSizeF> parseViewport(const QString& content);
  // Whether a book shows its reflowable items one at a time (rendition:flow paginated or
  // scrolled-doc) rather than one under another.
  bool showsItemsOneAtATime() const {
    return flow == QLatin1String("paginated") || flow == QLatin1String("scrolled-doc");
  }

  QString title;       // dc:title, may be empty
  QString identifier;  // the unique identifier's text (the key of obfuscated fonts)
  QString packagePath;
  // "ltr", "rtl" or "default" (the spine's page-progression-direction).
  QString pageProgressionDirection = QStringLiteral("default");
  // "reflowable" or "pre-paginated" (the rendition:layout property of the metadata). Of a
  // rendition property the metadata gives twice, the first value holds.
  QString layout = QStringLiteral("reflowable");
  // The metadata's rendition:spread and rendition:flow ("auto" when missing or not known).
  QString spread = QStringLiteral("auto");
  QString flow = QStringLiteral("auto");
  // The deprecated rendition:viewport of the metadata: the size of a fixed page that declares
  // none of its own.
  std::optional<QSizeF> viewport;
  QHash<QString, EPUBManifestItem> manifest;  // by id
  QSet<QString> manifestPaths;
  QList<EPUBSpineItem> spine;
  // Members whose first bytes are obfuscated, by path, with the algorithm named in
  // META-INF/encryption.xml.
  QHash<QString, QString> obfuscated;

  // The EPUB 3 navigation document's table of contents, else the EPUB 2 NCX's.
  QList<EPUBNavEntry> navigation(const ZipArchive& archive) const;

 private:
  QString ncxId_;
};
