#include "documents/EPUBPackage.h"

#include "documents/ZipArchive.h"
#include "platform/html/HtmlDocument.h"

#include <QRegularExpression>
#include <QUrl>

#include <utility>

namespace {

void navList(const HtmlElement& list, const QString& folder, int level, QList<EPUBNavEntry>& out) {
  if (list.isNull()) return;
  for (const HtmlElement& item : list.childElements()) {
    if (item.tagName() != QLatin1String("li")) continue;
    for (const HtmlElement& part : item.childElements()) {
      if (part.tagName() == QLatin1String("a")) {
        const auto [path, fragment] = EPUBPackage::resolve(folder, part.attribute(QStringLiteral("href")));
        out << EPUBNavEntry{part.text(), path, fragment, level};
      } else if (part.tagName() == QLatin1String("ol")) {
        navList(part, folder, level + 1, out);
      }
    }
  }
}

void ncxPoints(const HtmlElement& parent, const QString& folder, int level, QList<EPUBNavEntry>& out) {
  if (parent.isNull()) return;
  for (const HtmlElement& point : parent.childElements()) {
    if (point.tagName() != QLatin1String("navpoint")) continue;
    QString label;
    QString source;
    for (const HtmlElement& part : point.childElements()) {
      if (part.tagName() == QLatin1String("navlabel")) label = part.text();
      if (part.tagName() == QLatin1String("content")) source = part.attribute(QStringLiteral("src"));
    }
    const auto [path, fragment] = EPUBPackage::resolve(folder, source);
    out << EPUBNavEntry{label, path, fragment, level};
    ncxPoints(point, folder, level + 1, out);
  }
}

QStringList words(const QString& text) { return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts); }

QString memberFileName(const QString& path) { return path.section(QLatin1Char('/'), -1); }

// A rendition:spread value as the reader uses it; empty for one it does not know.
QString spreadValue(const QString& value) {
  if (value == QLatin1String("portrait")) return QStringLiteral("both");  // deprecated: spreads in every orientation
  if (value == QLatin1String("none") || value == QLatin1String("landscape") || value == QLatin1String("both") ||
      value == QLatin1String("auto")) {
    return value;
  }
  return {};
}

// The prefixes the package gives the rendition vocabulary: its reserved "rendition", and any the
// package's prefix attribute maps to the same address ("rend: http://www.idpf.org/vocab/rendition/#").
QSet<QString> renditionPrefixes(const QString& declared) {
  QSet<QString> prefixes{QStringLiteral("rendition")};
  const QStringList parts = words(declared);
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].endsWith(QLatin1Char(':')) &&
        parts[i + 1].compare(QLatin1String("http://www.idpf.org/vocab/rendition/#"), Qt::CaseInsensitive) == 0) {
      prefixes.insert(parts[i].chopped(1).toLower());
    }
  }
  return prefixes;
}

// A property's name in the rendition vocabulary ("layout", "spread-none"), lower case; an
// unprefixed name as it stands (EPUB's own page-spread-left and -right come so); empty for a name
// of another vocabulary.
QString renditionName(const QString& property, const QSet<QString>& prefixes) {
  const QString lower = property.trimmed().toLower();
  const qsizetype colon = lower.indexOf(QLatin1Char(':'));
  if (colon < 0) return lower;
  return prefixes.contains(lower.left(colon)) ? lower.mid(colon + 1) : QString();
}

// The package's layout and spread, overridden by the itemref's own properties; its side of a
// spread. Of two values of one property the first holds: the rest are ignored.
void applyRendition(EPUBSpineItem& entry, const EPUBPackage& package, const QSet<QString>& prefixes) {
  entry.fixedLayout = package.layout == QLatin1String("pre-paginated");
  entry.spread = package.spread;
  bool layoutSet = false;
  bool spreadSet = false;
  bool sideSet = false;
  for (const QString& property : entry.properties) {
    const QString name = renditionName(property, prefixes);
    if (name == QLatin1String("layout-pre-paginated") || name == QLatin1String("layout-reflowable")) {
      if (!std::exchange(layoutSet, true)) entry.fixedLayout = name == QLatin1String("layout-pre-paginated");
    } else if (name.startsWith(QLatin1String("spread-"))) {
      const QString spread = spreadValue(name.mid(7));
      if (!spread.isEmpty() && !std::exchange(spreadSet, true)) entry.spread = spread;
    } else if (name == QLatin1String("page-spread-left") || name == QLatin1String("page-spread-right") ||
               name == QLatin1String("page-spread-center")) {
      // page-spread-left and -right are EPUB's own; -center only ever came with the prefix, but
      // books write all three either way.
      if (!std::exchange(sideSet, true)) entry.pageSpread = name.mid(12);
    } else if (name == QLatin1String("align-x-center")) {
      entry.alignXCenter = true;
    }
  }
}

}  // namespace

QString EPUBPackage::folderOf(const QString& archivePath) {
  const qsizetype slash = archivePath.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : archivePath.left(slash);
}

std::pair<QString, QString> EPUBPackage::resolve(const QString& folder, const QString& reference) {
  const QString trimmed = reference.trimmed();
  if (trimmed.isEmpty()) return {};
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  if (scheme.match(trimmed).hasMatch() || trimmed.startsWith(QLatin1String("//"))) return {};
  QString path = trimmed;
  QString fragment;
  if (const qsizetype hash = path.indexOf(QLatin1Char('#')); hash >= 0) {
    fragment = QUrl::fromPercentEncoding(path.mid(hash + 1).toUtf8());
    path.truncate(hash);
  }
  if (const qsizetype query = path.indexOf(QLatin1Char('?')); query >= 0) path.truncate(query);
  path = QUrl::fromPercentEncoding(path.toUtf8());
  if (path.isEmpty()) return {QString(), fragment};
  QStringList parts;
  const QString joined = path.startsWith(QLatin1Char('/')) ? path : folder + QLatin1Char('/') + path;
  for (const QString& part : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (parts.isEmpty()) return {};
      parts.removeLast();
      continue;
    }
    parts << part;
  }
  return {parts.join(QLatin1Char('/')), fragment};
}

std::optional<QSizeF> EPUBPackage::parseViewport(const QString& content) {
  // Properties "name=value", separated by white space, commas or semicolons.
  static const QRegularExpression property(QStringLiteral("([A-Za-z-]+)\\s*=\\s*([^\\s,;]*)"));
  static const QRegularExpression number(QStringLiteral("^(\\d+(?:\\.\\d*)?|\\.\\d+)(?:px)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
  std::optional<double> width;
  std::optional<double> height;
  auto it = property.globalMatch(content);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const QString name = match.captured(1).toLower();
    if (name != QLatin1String("width") && name != QLatin1String("height")) continue;
    std::optional<double>& dimension = name == QLatin1String("width") ? width : height;
    if (dimension) continue;  // given again: the first value holds
    const QString text = match.captured(2).toLower();
    if (text == QLatin1String("device-") + name) {
      dimension = 0;
      continue;
    }
    const QRegularExpressionMatch value = number.match(text);
    if (!value.hasMatch()) return std::nullopt;
    const double size = value.captured(1).toDouble();
    if (!(size >= 1 && size <= 20000)) return std::nullopt;
    dimension = size;
  }
  if (!width || !height) return std::nullopt;
  return QSizeF(*width, *height);
}

std::optional<EPUBSpineItem::Kind> EPUBPackage::kindOf(const QString& mediaType) {
  using Kind = EPUBSpineItem::Kind;
  if (mediaType == QLatin1String("application/xhtml+xml") || mediaType == QLatin1String("text/html")) {
    return Kind::xhtml;
  }
  if (mediaType == QLatin1String("image/svg+xml")) return Kind::svg;
  static const QSet<QString> images{QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                    QStringLiteral("image/gif"),  QStringLiteral("image/webp"),
                                    QStringLiteral("image/bmp"),  QStringLiteral("image/avif")};
  if (images.contains(mediaType)) return Kind::image;
  return std::nullopt;
}

Result<EPUBPackage> EPUBPackage::read(const ZipArchive& archive) {
  const auto container = archive.read(QStringLiteral("META-INF/container.xml"));
  if (!container) return fail(QStringLiteral("This is not an EPUB book (it has no META-INF/container.xml)"));
  const HtmlDocument containerXml = HtmlDocument::parseXhtml(*container);
  EPUBPackage package;
  for (const HtmlElement& rootfile : containerXml.select(QStringLiteral("rootfile"))) {
    const QString mediaType = rootfile.attribute(QStringLiteral("media-type"));
    if (mediaType.isEmpty() || mediaType == QLatin1String("application/oebps-package+xml")) {
      package.packagePath = resolve(QString(), rootfile.attribute(QStringLiteral("full-path"))).first;
      if (!package.packagePath.isEmpty()) break;
    }
  }
  if (package.packagePath.isEmpty()) return fail(QStringLiteral("The book names no package file"));
  const auto opfBytes = archive.read(package.packagePath);
  if (!opfBytes) return std::unexpected(opfBytes.error());
  const HtmlDocument opf = HtmlDocument::parseXhtml(*opfBytes);
  const QString opfFolder = folderOf(package.packagePath);

  package.title = opf.selectFirst(QStringLiteral("metadata title")).text();
  const QString uniqueId = opf.selectFirst(QStringLiteral("package")).attribute(QStringLiteral("unique-identifier"));
  for (const HtmlElement& identifier : opf.select(QStringLiteral("metadata identifier"))) {
    if (package.identifier.isEmpty() || (!uniqueId.isEmpty() && identifier.id() == uniqueId)) {
      package.identifier = identifier.rawText();
    }
  }
  // The rendition properties: the metadata's hold for the whole book; a meta refining an item
  // (its itemref or its manifest item) holds for that item, after the itemref's own properties.
  const QSet<QString> prefixes =
      renditionPrefixes(opf.selectFirst(QStringLiteral("package")).attribute(QStringLiteral("prefix")));
  QHash<QString, QSizeF> itemViewports;        // by itemref or item id
  QHash<QString, QStringList> itemProperties;  // the same, as itemref properties
  QSet<QString> given;                         // properties of the whole book already read
  for (const HtmlElement& meta : opf.select(QStringLiteral("metadata meta"))) {
    const QString name = renditionName(meta.attribute(QStringLiteral("property")), prefixes);
    const QString property = name.isEmpty() ? QString() : QStringLiteral("rendition:") + name;
    const QString value = meta.text().trimmed().toLower();
    const QString refines = meta.attribute(QStringLiteral("refines")).trimmed();
    if (!refines.isEmpty()) {
      if (!refines.startsWith(QLatin1Char('#'))) continue;
      const QString target = refines.mid(1);
      if (property == QLatin1String("rendition:viewport") && !itemViewports.contains(target)) {
        if (const auto size = parseViewport(value)) itemViewports.insert(target, *size);
      } else if (property == QLatin1String("rendition:layout") || property == QLatin1String("rendition:spread") ||
                 property == QLatin1String("rendition:page-spread")) {
        itemProperties[target] << name + QLatin1Char('-') + value;
      }
      continue;
    }
    // A value the reader does not know is passed over; of two it knows, the first holds.
    if (given.contains(property)) continue;
    if (property == QLatin1String("rendition:layout")) {
      if (value != QLatin1String("pre-paginated") && value != QLatin1String("reflowable")) continue;
      package.layout = value;
    } else if (property == QLatin1String("rendition:spread")) {
      const QString spread = spreadValue(value);
      if (spread.isEmpty()) continue;
      package.spread = spread;
    } else if (property == QLatin1String("rendition:flow")) {
      static const QSet<QString> flows{QStringLiteral("paginated"), QStringLiteral("scrolled-continuous"),
                                       QStringLiteral("scrolled-doc"), QStringLiteral("auto")};
      if (!flows.contains(value)) continue;
      package.flow = value;
    } else if (property == QLatin1String("rendition:viewport")) {
      package.viewport = parseViewport(value);
      if (!package.viewport) continue;
    } else {
      continue;
    }
    given.insert(property);
  }

  for (const HtmlElement& item : opf.select(QStringLiteral("manifest item"))) {
    const QString path = resolve(opfFolder, item.attribute(QStringLiteral("href"))).first;
    if (path.isEmpty()) continue;
    package.manifest.insert(
        item.id(), {item.id(), path, item.attribute(QStringLiteral("media-type")).toLower(),
                    words(item.attribute(QStringLiteral("properties"))), item.attribute(QStringLiteral("fallback"))});
    package.manifestPaths.insert(path);
  }

  const HtmlElement spine = opf.selectFirst(QStringLiteral("spine"));
  const QString direction = spine.attribute(QStringLiteral("page-progression-direction")).trimmed().toLower();
  if (direction == QLatin1String("ltr") || direction == QLatin1String("rtl"))
    package.pageProgressionDirection = direction;
  package.ncxId_ = spine.attribute(QStringLiteral("toc"));
  for (const HtmlElement& itemref : opf.select(QStringLiteral("spine itemref"))) {
    EPUBSpineItem entry;
    entry.index = static_cast<int>(package.spine.size());
    entry.idref = itemref.attribute(QStringLiteral("idref"));
    entry.linear = itemref.attribute(QStringLiteral("linear")).trimmed() != QLatin1String("no");
    // A meta refining the item comes after the itemref's own properties, which hold over it.
    entry.properties = words(itemref.attribute(QStringLiteral("properties"))) + itemProperties.value(itemref.id()) +
                       itemProperties.value(entry.idref);
    applyRendition(entry, package, prefixes);
    for (const QString& id : {itemref.id(), entry.idref}) {
      if (const auto viewport = itemViewports.constFind(id); viewport != itemViewports.constEnd() && !entry.viewport) {
        entry.viewport = *viewport;
      }
    }
    // The manifest's fallback chain, to the first member the reader can show; a chain that
    // loops or runs out leaves a placeholder.
    QSet<QString> seen;
    QString id = entry.idref;
    while (!id.isEmpty() && !seen.contains(id)) {
      seen.insert(id);
      const auto item = package.manifest.constFind(id);
      if (item == package.manifest.constEnd()) break;
      if (entry.shownName.isEmpty()) entry.shownName = memberFileName(item->path);
      if (const auto kind = kindOf(item->mediaType); kind && archive.contains(item->path)) {
        entry.kind = *kind;
        entry.path = item->path;
        entry.mediaType = item->mediaType;
        break;
      }
      if (entry.mediaType.isEmpty()) entry.mediaType = item->mediaType;
      id = item->fallback;
    }
    if (entry.shownName.isEmpty()) entry.shownName = entry.idref;
    package.spine << entry;
  }
  if (package.spine.isEmpty()) return fail(QStringLiteral("The book has no chapters"));

  if (const auto encryption = archive.read(QStringLiteral("META-INF/encryption.xml"))) {
    const HtmlDocument document = HtmlDocument::parseXhtml(*encryption);
    for (const HtmlElement& data : document.select(QStringLiteral("encrypteddata"))) {
      const QString algorithm =
          data.selectFirst(QStringLiteral("encryptionmethod")).attribute(QStringLiteral("Algorithm"));
      const QString path =
          resolve(QString(), data.selectFirst(QStringLiteral("cipherreference")).attribute(QStringLiteral("URI")))
              .first;
      if (!path.isEmpty() && !algorithm.isEmpty()) package.obfuscated.insert(path, algorithm);
    }
  }
  return package;
}

QList<EPUBNavEntry> EPUBPackage::navigation(const ZipArchive& archive) const {
  for (const EPUBManifestItem& item : manifest) {
    if (!item.properties.contains(QStringLiteral("nav"))) continue;
    const auto bytes = archive.read(item.path);
    if (!bytes) break;
    const HtmlDocument nav = HtmlDocument::parseBytes(*bytes);
    HtmlElement toc = nav.selectFirst(QStringLiteral("nav[epub:type~=toc]"));
    if (toc.isNull()) toc = nav.selectFirst(QStringLiteral("nav"));
    QList<EPUBNavEntry> entries;
    if (!toc.isNull()) navList(toc.selectFirst(QStringLiteral("ol")), folderOf(item.path), 1, entries);
    if (!entries.isEmpty()) return entries;
  }
  EPUBManifestItem ncx = manifest.value(ncxId_);
  if (ncx.path.isEmpty()) {
    for (const EPUBManifestItem& item : manifest) {
      if (item.mediaType == QLatin1String("application/x-dtbncx+xml")) ncx = item;
    }
  }
  QList<EPUBNavEntry> entries;
  if (ncx.path.isEmpty()) return entries;
  if (const auto bytes = archive.read(ncx.path)) {
    const HtmlDocument document = HtmlDocument::parseXhtml(*bytes);
    ncxPoints(document.selectFirst(QStringLiteral("navMap")), folderOf(ncx.path), 1, entries);
  }
  return entries;
}
