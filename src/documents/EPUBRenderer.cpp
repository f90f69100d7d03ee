#include "documents/EPUBRenderer.h"

#include "documents/EPUBFixedLayout.h"
#include "documents/HtmlTextBlocks.h"
#include "documents/MathMLToTeX.h"
#include "documents/ZipArchive.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlSanitizer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace {

const QString kStyleSheetPath = QStringLiteral(".tarnwick/book-styles.css");

QString encodePath(const QString& archivePath) {
  QStringList parts;
  for (const QString& part : archivePath.split(QLatin1Char('/')))
    parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
  return parts.join(QLatin1Char('/'));
}

// The text as the body of a double-quoted CSS string: a decoded fragment may hold a quote or a
// backslash, which would otherwise end the string early.
QString cssStringBody(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
      out += QLatin1Char('\\');
      out += c;
    } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f')) {
      // A line break cannot stand in a CSS string; its escape ends with a space.
      out += QStringLiteral("\\%1 ").arg(c.unicode(), 0, 16);
    } else {
      out += c;
    }
  }
  return out;
}

QString attributeText(const QString& value) { return value.toHtmlEscaped(); }

// The document's math, outermost elements only.
QList<HtmlElement> mathElements(const HtmlElement& root) {
  QList<HtmlElement> found;
  for (const HtmlElement& element : root.select(QStringLiteral("*"))) {
    if (MathMLToTeX::localName(element) != QLatin1String("math")) continue;
    bool nested = false;
    for (HtmlElement up = element.parent(); !up.isNull() && !nested; up = up.parent()) {
      nested = MathMLToTeX::localName(up) == QLatin1String("math");
    }
    if (!nested) found << element;
  }
  return found;
}

// Each formula becomes an element the page's typesetter draws from its TeX; until then, and if
// it cannot, it shows the formula's text.
void convertMath(const HtmlElement& root) {
  for (HtmlElement math : mathElements(root)) {
    const QString tex = MathMLToTeX::convert(math);
    const QString fallback = math.text();
    const bool display = MathMLToTeX::isDisplay(math);
    if (tex.isEmpty()) continue;
    const QString classes =
        display ? QStringLiteral("tw-math tw-math-display") : QStringLiteral("tw-math tw-math-inline");
    math.replaceWith(display ? QStringLiteral("div") : QStringLiteral("span"),
                     {{QStringLiteral("class"), classes},
                      {QStringLiteral("data-tex"), QString::fromLatin1(tex.toUtf8().toBase64())}},
                     fallback);
  }
}

// "url(#x)" inside the item names its own element, whose id now carries the item's prefix.
QString renamedFragmentURLs(const QString& value, int spineIndex) {
  static const QRegularExpression local(QStringLiteral("url\\(\\s*(['\"]?)#([^'\")]+)\\1\\s*\\)"),
                                        QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype last = 0;
  auto it = local.globalMatch(value);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += value.mid(last, match.capturedStart() - last);
    out += QStringLiteral("url(\"#") + cssStringBody(EPUBRenderer::anchorName(spineIndex, match.captured(2))) +
           QStringLiteral("\")");
    last = match.capturedEnd();
  }
  return out + value.mid(last);
}

bool isPaintAttribute(const QString& name) {
  static const QSet<QString> names{
      QStringLiteral("fill"),         QStringLiteral("stroke"),     QStringLiteral("clip-path"),
      QStringLiteral("mask"),         QStringLiteral("filter"),     QStringLiteral("marker"),
      QStringLiteral("marker-start"), QStringLiteral("marker-mid"), QStringLiteral("marker-end")};
  return names.contains(name);
}

// Restores a font obfuscated by the book's packager (the IDPF and the older Adobe scheme): the
// first bytes are XORed with a key made from the book's identifier.
std::optional<QByteArray> deobfuscated(QByteArray bytes, const QString& algorithm, const QString& identifier) {
  QByteArray key;
  qsizetype length = 0;
  if (algorithm == QLatin1String("http://www.idpf.org/2008/embedding")) {
    QString compact = identifier;
    compact.remove(QRegularExpression(QStringLiteral("[\\x{20}\\x{09}\\x{0D}\\x{0A}]")));
    key = QCryptographicHash::hash(compact.toUtf8(), QCryptographicHash::Sha1);
    length = 1040;
  } else if (algorithm == QLatin1String("http://ns.adobe.com/pdf/enc#RC")) {
    QString uuid = identifier.trimmed();
    uuid.remove(QRegularExpression(QStringLiteral("^urn:uuid:"), QRegularExpression::CaseInsensitiveOption));
    uuid.remove(QLatin1Char('-'));
    key = QByteArray::fromHex(uuid.toLatin1());
    if (key.size() != 16) return std::nullopt;
    length = 1024;
  } else {
    return std::nullopt;  // real encryption: nothing this reader can open
  }
  for (qsizetype i = 0; i < std::min(length, bytes.size()); ++i) bytes[i] = char(bytes[i] ^ key[i % key.size()]);
  return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) return false;
  return file.commit();
}

// The section's classes: the kind of page it is, and for a fixed-layout item that it is a page
// of its own size.
QStringList pageClasses(const EPUBSpineItem& item, const QString& kind = {}) {
  QStringList classes{QStringLiteral("tw-chapter")};
  if (!kind.isEmpty()) classes << kind;
  if (item.fixedLayout) classes << QStringLiteral("tw-fixed-page");
  if (item.alignXCenter) classes << QStringLiteral("tw-align-x-center");
  return classes;
}

QString sectionMarkup(const QStringList& classes, int spineIndex, const QString& rootAttributes,
                      const QString& bodyAttributes, const QString& content) {
  return QStringLiteral("<section class=\"%1\" id=\"ch-%2\"%3>\n<div class=\"%4\n%5</div>\n</section>\n")
      .arg(attributeText(classes.join(QLatin1Char(' '))))
      .arg(spineIndex + 1)
      .arg(rootAttributes, bodyAttributes, content);
}

}  // namespace

EPUBRenderer::EPUBRenderer(const ZipArchive& archive, const EPUBPackage& package, QString extractFolder)
    : archive_(archive),
      package_(package),
      extractFolder_(std::move(extractFolder)),
      styles_(
          [this](const QString& path) -> std::optional<QString> {
            const auto bytes = archive_.read(path);
            if (!bytes) return std::nullopt;
            return QString::fromUtf8(*bytes);
          },
          [this](const QString& path) -> std::optional<QString> {
            // A style may name pictures and fonts, never a chapter.
            if (EPUBPackage::kindOf(mediaTypes_.value(path)) == EPUBSpineItem::Kind::xhtml) return std::nullopt;
            const auto address = extract(path);
            if (!address) return std::nullopt;
            return QLatin1Char('/') + *address;
          }) {
  for (const EPUBManifestItem& item : package_.manifest) mediaTypes_.insert(item.path, item.mediaType);
  for (const EPUBSpineItem& item : package_.spine) {
    if (item.kind != EPUBSpineItem::Kind::unsupported && !sectionOfPath_.contains(item.path)) {
      sectionOfPath_.insert(item.path, item.index);
    }
  }
}

QString EPUBRenderer::anchorName(int spineIndex, const QString& id) {
  return QStringLiteral("ch-%1-").arg(spineIndex + 1) + id;
}

QString EPUBRenderer::placeholderText(const EPUBSpineItem& item) {
  if (item.mediaType.isEmpty()) return QStringLiteral("A part of this book is missing: %1.").arg(item.shownName);
  return QStringLiteral("A part of this book cannot be shown here: %1 (%2).").arg(item.shownName, item.mediaType);
}

EPUBSpineSection EPUBRenderer::render(const EPUBSpineItem& item) {
  switch (item.kind) {
    case EPUBSpineItem::Kind::xhtml: return renderDocument(item);
    case EPUBSpineItem::Kind::svg: return renderSvg(item);
    case EPUBSpineItem::Kind::image: return renderImage(item);
    case EPUBSpineItem::Kind::unsupported: break;
  }
  return renderPlaceholder(item);
}

EPUBSpineSection EPUBRenderer::renderDocument(const EPUBSpineItem& item) {
  const auto bytes = archive_.read(item.path);
  if (!bytes) return renderPlaceholder(item);
  HtmlDocument document = HtmlDocument::parseBytes(*bytes);
  const std::optional<QSizeF> viewport =
      item.fixedLayout ? EPUBFixedLayout::declaredViewport(document.root()) : std::nullopt;
  HtmlSanitizer::sanitize(document);
  const QString folder = EPUBPackage::folderOf(item.path);
  const HtmlElement root = document.root();
  const HtmlElement body = document.body();

  // The document's stylesheets, in the order it names them; the elements themselves go.
  const QStringList scopes = styles_.takeDocumentSheets(
      root, folder, [&item](const QString& css) { return renamedFragmentURLs(css, item.index); });

  for (const QString& scope : scopes) styles_.noteUse(scope, item.index);
  convertMath(body);
  rewriteReferences(body, folder, item.index);

  EPUBSpineSection section;
  section.viewport = viewport;
  const HtmlTextBlocks text = HtmlTextBlocks::of(body);
  section.blocks = text.blocks;
  section.anchors = text.anchors;

  // The root's and the body's own attributes carry over to the elements that stand for them.
  QString writingMode;
  for (const QString& scope : scopes) {
    if (const QString mode = styles_.writingModeOf(scope); !mode.isEmpty()) writingMode = mode;
  }
  auto carried = [&](const HtmlElement& element, QString& attributes, QStringList& classes) {
    QString lang = element.attribute(QStringLiteral("lang"));
    if (lang.isEmpty()) lang = element.attribute(QStringLiteral("xml:lang"));
    if (!lang.isEmpty()) attributes += QStringLiteral(" lang=\"%1\"").arg(attributeText(lang));
    const QString dir = element.attribute(QStringLiteral("dir")).trimmed().toLower();
    if (dir == QLatin1String("rtl") || dir == QLatin1String("ltr") || dir == QLatin1String("auto")) {
      attributes += QStringLiteral(" dir=\"%1\"").arg(dir);
    }
    if (const QString id = element.id(); !id.isEmpty()) {
      attributes += QStringLiteral(" id=\"%1\"").arg(attributeText(anchorName(item.index, id)));
    }
    if (const QString style = element.attribute(QStringLiteral("style")); !style.isEmpty()) {
      if (const QString mode = EPUBStyles::writingModeIn(style); !mode.isEmpty()) writingMode = mode;
      const QString rewritten = styles_.styleAttribute(renamedFragmentURLs(style, item.index), folder);
      if (!rewritten.isEmpty()) attributes += QStringLiteral(" style=\"%1\"").arg(attributeText(rewritten));
    }
    classes << element.classNames();
  };
  QString rootAttributes;
  QStringList rootClasses = pageClasses(item);
  carried(root, rootAttributes, rootClasses);
  rootAttributes.remove(QRegularExpression(QStringLiteral(" id=\"[^\"]*\"")));  // the section's id is its own
  QString bodyAttributes;
  QStringList bodyClasses{QStringLiteral("tw-chapter-body")};
  carried(body, bodyAttributes, bodyClasses);
  rootClasses << scopes;
  // A fixed page keeps its own box; only a reflowed chapter becomes a sideways-scrolled strip.
  if (writingMode.startsWith(QLatin1String("vertical")) && !item.fixedLayout) {
    rootClasses << QStringLiteral("tw-") + writingMode;
  }

  section.html = sectionMarkup(
      rootClasses, item.index, rootAttributes,
      attributeText(bodyClasses.join(QLatin1Char(' '))) + QLatin1Char('"') + bodyAttributes + QLatin1Char('>'),
      body.innerHtml());
  return section;
}

EPUBSpineSection EPUBRenderer::renderSvg(const EPUBSpineItem& item) {
  const auto bytes = archive_.read(item.path);
  if (!bytes) return renderPlaceholder(item);
  HtmlDocument document = HtmlDocument::parseXhtml(*bytes);
  HtmlSanitizer::sanitize(document);
  const HtmlElement root = document.root();
  if (MathMLToTeX::localName(root) != QLatin1String("svg")) return renderPlaceholder(item);
  const QString folder = EPUBPackage::folderOf(item.path);
  QStringList classes = pageClasses(item, QStringLiteral("tw-svg-page"));
  for (HtmlElement style : root.select(QStringLiteral("style"))) {
    classes << styles_.inlineSheet(renamedFragmentURLs(style.rawText(), item.index), folder, true);
    styles_.noteUse(classes.last(), item.index);
    style.remove();
  }
  rewriteReferences(root, folder, item.index, true);
  HtmlElement picture = root;
  EPUBSpineSection section;
  if (item.fixedLayout) section.viewport = EPUBFixedLayout::svgViewport(root);
  if (!picture.hasAttribute(QStringLiteral("width")) && !picture.hasAttribute(QStringLiteral("height"))) {
    // As the document element of its own window, the drawing fills it.
    picture.setAttribute(QStringLiteral("width"), QStringLiteral("100%"));
    if (item.fixedLayout) picture.setAttribute(QStringLiteral("height"), QStringLiteral("100%"));
  }
  const HtmlTextBlocks text = HtmlTextBlocks::of(root);
  section.blocks = text.blocks;
  section.anchors = text.anchors;
  section.html = sectionMarkup(classes, item.index, {}, QStringLiteral("tw-chapter-body\">"), root.outerHtml());
  return section;
}

EPUBSpineSection EPUBRenderer::renderImage(const EPUBSpineItem& item) {
  const std::optional<QString> address = extract(item.path);
  if (!address) return renderPlaceholder(item);
  EPUBSpineSection section;
  section.ownPage = true;
  section.blocks << QString();
  if (item.fixedLayout) {
    // A picture standing as a fixed page is laid out at its own size.
    if (const auto bytes = archive_.read(item.path)) {
      QByteArray data = *bytes;
      QBuffer buffer(&data);
      QImageReader reader(&buffer);
      const QSize size = reader.size();
      if (size.width() >= 1 && size.height() >= 1 && size.width() <= 20000 && size.height() <= 20000) {
        section.viewport = QSizeF(size);
      }
    }
  }
  section.html = sectionMarkup(
      pageClasses(item, QStringLiteral("tw-image-page")), item.index, {}, QStringLiteral("tw-chapter-body\">"),
      QStringLiteral("<img class=\"tw-spine-image\" src=\"%1\" alt=\"\">").arg(attributeText(*address)));
  return section;
}

EPUBSpineSection EPUBRenderer::renderPlaceholder(const EPUBSpineItem& item) {
  EPUBSpineSection section;
  const QString text = placeholderText(item);
  section.blocks << text;
  section.html = sectionMarkup(pageClasses(item, QStringLiteral("tw-placeholder")), item.index, {},
                               QStringLiteral("tw-chapter-body\">"),
                               QStringLiteral("<p class=\"tw-spine-placeholder\">%1</p>").arg(text.toHtmlEscaped()));
  return section;
}

QString EPUBRenderer::writeStyleSheet() {
  if (styles_.isEmpty()) return {};
  if (!writeFile(extractFolder_ + QLatin1Char('/') + kStyleSheetPath, styles_.styleSheet().toUtf8())) return {};
  return QStringLiteral("<link rel=\"stylesheet\" href=\"/%1\">\n").arg(kStyleSheetPath);
}

std::optional<QString> EPUBRenderer::extract(const QString& path) {
  if (!package_.manifestPaths.contains(path)) return std::nullopt;
  if (!extracted_.contains(path)) {
    if (const auto algorithm = package_.obfuscated.constFind(path); algorithm != package_.obfuscated.constEnd()) {
      const auto bytes = archive_.read(path);
      if (!bytes) return std::nullopt;
      const auto restored = deobfuscated(*bytes, *algorithm, package_.identifier);
      if (!restored || !writeFile(extractFolder_ + QLatin1Char('/') + path, *restored)) return std::nullopt;
    } else if (!archive_.extract(path, extractFolder_)) {
      return std::nullopt;
    }
    extracted_.insert(path);
  }
  return encodePath(path);
}

std::optional<QString> EPUBRenderer::rewrite(const QString& folder, const QString& reference) {
  const auto [path, fragment] = EPUBPackage::resolve(folder, reference);
  if (path.isEmpty()) return std::nullopt;
  if (const int target = spineIndexOf(path); target >= 0) {
    return fragment.isEmpty() ? QStringLiteral("#ch-%1").arg(target + 1)
                              : QLatin1Char('#') + anchorName(target, fragment);
  }
  const std::optional<QString> address = extract(path);
  if (!address) return std::nullopt;
  return *address + (fragment.isEmpty() ? QString() : QLatin1Char('#') + fragment);
}

// Links between items become links inside the one page; resources the book holds are
// extracted and named relative to the extraction folder (the page's base address); styles
// are read the way the book's stylesheets are.
void EPUBRenderer::rewriteReferences(const HtmlElement& root, const QString& folder, int spineIndex, bool includeRoot) {
  QList<HtmlElement> elements = root.select(QStringLiteral("*"));
  if (includeRoot) elements.prepend(root);
  for (HtmlElement& element : elements) {
    for (const QString& name : element.attributeNames()) {
      const QString lower = name.toLower();
      const QString local = lower.section(QLatin1Char(':'), -1);
      if (local == QLatin1String("href") || lower == QLatin1String("src") || lower == QLatin1String("poster")) {
        const QString value = element.attribute(name);
        if (value.startsWith(QLatin1Char('#'))) {
          if (value.size() > 1) element.setAttribute(name, QLatin1Char('#') + anchorName(spineIndex, value.mid(1)));
          continue;
        }
        if (const auto rewritten = rewrite(folder, value)) element.setAttribute(name, *rewritten);
      } else if (lower == QLatin1String("srcset")) {
        QStringList candidates;
        for (const QString& candidate : element.attribute(name).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
          const QStringList parts = candidate.simplified().split(QLatin1Char(' '));
          const auto rewritten = rewrite(folder, parts.value(0));
          if (rewritten) candidates << (QStringList{*rewritten} + parts.mid(1)).join(QLatin1Char(' '));
        }
        if (candidates.isEmpty()) {
          element.removeAttribute(name);
        } else {
          element.setAttribute(name, candidates.join(QStringLiteral(", ")));
        }
      } else if (lower == QLatin1String("id") ||
                 (lower == QLatin1String("name") && element.tagName() == QLatin1String("a"))) {
        element.setAttribute(name, anchorName(spineIndex, element.attribute(name)));
      } else if (lower == QLatin1String("style")) {
        const QString value = element.attribute(name);
        const QString rewritten = styles_.styleAttribute(renamedFragmentURLs(value, spineIndex), folder);
        if (rewritten.isEmpty()) {
          element.removeAttribute(name);
        } else if (rewritten != value) {
          element.setAttribute(name, rewritten);
        }
      } else if (isPaintAttribute(lower)) {
        const QString value = element.attribute(name);
        if (value.contains(QLatin1String("url("), Qt::CaseInsensitive)) {
          element.setAttribute(name, renamedFragmentURLs(value, spineIndex));
        }
      }
    }
  }
}
