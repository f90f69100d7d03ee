#include "documents/EPUBDriver.h"

#include "documents/DocumentIdentity.h"
#include "documents/HtmlTextBlocks.h"
#include "documents/ReaderPage.h"
#include "documents/TextChunker.h"
#include "documents/ZipArchive.h"
#include "platform/StandardFolders.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlSanitizer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

struct ManifestItem {
  QString path;  // inside the archive
  QString mediaType;
  QString properties;
};

struct NavEntry {
  QString title;
  QString path;
  QString fragment;
  int level = 1;
};

QString folderOf(const QString& archivePath) {
  const qsizetype slash = archivePath.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : archivePath.left(slash);
}

// The archive path a reference names from a file in `folder`, with its fragment; an empty
// path for anything outside the archive (another scheme, or climbing above its root).
std::pair<QString, QString> resolve(const QString& folder, const QString& reference) {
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

bool isChapterType(const QString& mediaType) {
  return mediaType == QLatin1String("application/xhtml+xml") || mediaType == QLatin1String("text/html");
}

class Book {
 public:
  Book(const ZipArchive& archive, QString extractFolder)
      : archive_(archive), extractFolder_(std::move(extractFolder)) {}

  Result<void> readPackage() {
    const auto container = archive_.read(QStringLiteral("META-INF/container.xml"));
    if (!container) return fail(QStringLiteral("This is not an EPUB book (it has no META-INF/container.xml)"));
    const HtmlDocument containerXml = HtmlDocument::parseXhtml(*container);
    QString opfPath;
    for (const HtmlElement& rootfile : containerXml.select(QStringLiteral("rootfile"))) {
      const QString mediaType = rootfile.attribute(QStringLiteral("media-type"));
      if (mediaType.isEmpty() || mediaType == QLatin1String("application/oebps-package+xml")) {
        opfPath = resolve(QString(), rootfile.attribute(QStringLiteral("full-path"))).first;
        if (!opfPath.isEmpty()) break;
      }
    }
    if (opfPath.isEmpty()) return fail(QStringLiteral("The book names no package file"));
    const auto opfBytes = archive_.read(opfPath);
    if (!opfBytes) return std::unexpected(opfBytes.error());
    const HtmlDocument opf = HtmlDocument::parseXhtml(*opfBytes);
    const QString opfFolder = folderOf(opfPath);

    title_ = opf.selectFirst(QStringLiteral("metadata title")).text();
    for (const HtmlElement& item : opf.select(QStringLiteral("manifest item"))) {
      const QString path = resolve(opfFolder, item.attribute(QStringLiteral("href"))).first;
      if (path.isEmpty()) continue;
      manifest_.insert(item.id(), {path, item.attribute(QStringLiteral("media-type")).toLower(),
                                   item.attribute(QStringLiteral("properties"))});
      manifestPaths_.insert(path);
    }
    const HtmlElement spine = opf.selectFirst(QStringLiteral("spine"));
    for (const HtmlElement& itemref : opf.select(QStringLiteral("spine itemref"))) {
      const auto item = manifest_.constFind(itemref.attribute(QStringLiteral("idref")));
      if (item == manifest_.constEnd() || !isChapterType(item->mediaType)) continue;
      if (!chapterIndex_.contains(item->path)) {
        chapterIndex_.insert(item->path, static_cast<int>(chapters_.size()));
        chapters_ << item->path;
      }
    }
    if (chapters_.isEmpty()) return fail(QStringLiteral("The book has no chapters"));
    ncxId_ = spine.attribute(QStringLiteral("toc"));
    return {};
  }

  Result<WebTextDriver::Contents> build(const QString& fallbackTitle, const QString& sourcePath) {
    QString body;
    HtmlTextBlocks text;
    QList<int> chapterStarts;
    QList<QHash<QString, int>> chapterAnchors;
    for (qsizetype i = 0; i < chapters_.size(); ++i) {
      const auto bytes = archive_.read(chapters_[i]);
      if (!bytes) return std::unexpected(bytes.error());
      HtmlDocument chapter = HtmlDocument::parseBytes(*bytes);
      HtmlSanitizer::sanitize(chapter);
      rewriteReferences(chapter.body(), folderOf(chapters_[i]), static_cast<int>(i));

      const int start = static_cast<int>(text.blocks.size());
      const HtmlTextBlocks own = HtmlTextBlocks::of(chapter.body());
      text.blocks << own.blocks;
      chapterStarts << start;
      chapterAnchors << own.anchors;
      body += QStringLiteral("<section class=\"tw-chapter\" id=\"ch-%1\">\n").arg(i + 1) + chapter.body().innerHtml() +
              QStringLiteral("\n</section>\n");
    }

    WebTextDriver::Contents contents;
    contents.title = title_.isEmpty() ? fallbackTitle : title_;
    contents.docType = QStringLiteral("epub");
    contents.baseURL = QUrl::fromLocalFile(extractFolder_ + QLatin1Char('/'));
    contents.sourceFile = QUrl::fromLocalFile(sourcePath);
    const TextChunks chunks = chunkTextBlocks(text.blocks);
    contents.pages = chunks.pages;
    for (const NavEntry& entry : navigation()) {
      const auto chapter = chapterIndex_.constFind(entry.path);
      if (chapter == chapterIndex_.constEnd() || entry.title.isEmpty()) continue;
      int block = chapterStarts.at(*chapter);
      if (!entry.fragment.isEmpty())
        block += chapterAnchors.at(*chapter).value(anchorName(*chapter, entry.fragment), 0);
      contents.sections << Section::make(entry.title, chunks.pageOfBlock(block), entry.level);
    }
    contents.html = readerHTMLPage(body);
    return contents;
  }

 private:
  // EPUB 3 navigation document, else the EPUB 2 NCX.
  QList<NavEntry> navigation() {
    for (const ManifestItem& item : manifest_) {
      if (!item.properties.split(QLatin1Char(' ')).contains(QStringLiteral("nav"))) continue;
      const auto bytes = archive_.read(item.path);
      if (!bytes) break;
      const HtmlDocument nav = HtmlDocument::parseBytes(*bytes);
      HtmlElement toc = nav.selectFirst(QStringLiteral("nav[epub:type~=toc]"));
      if (toc.isNull()) toc = nav.selectFirst(QStringLiteral("nav"));
      QList<NavEntry> entries;
      if (!toc.isNull()) navList(toc.selectFirst(QStringLiteral("ol")), folderOf(item.path), 1, entries);
      if (!entries.isEmpty()) return entries;
    }
    ManifestItem ncx = manifest_.value(ncxId_);
    if (ncx.path.isEmpty()) {
      for (const ManifestItem& item : manifest_) {
        if (item.mediaType == QLatin1String("application/x-dtbncx+xml")) ncx = item;
      }
    }
    QList<NavEntry> entries;
    if (ncx.path.isEmpty()) return entries;
    if (const auto bytes = archive_.read(ncx.path)) {
      const HtmlDocument document = HtmlDocument::parseXhtml(*bytes);
      ncxPoints(document.selectFirst(QStringLiteral("navMap")), folderOf(ncx.path), 1, entries);
    }
    return entries;
  }

  static void navList(const HtmlElement& list, const QString& folder, int level, QList<NavEntry>& out) {
    if (list.isNull()) return;
    for (const HtmlElement& item : list.childElements()) {
      if (item.tagName() != QLatin1String("li")) continue;
      for (const HtmlElement& part : item.childElements()) {
        if (part.tagName() == QLatin1String("a")) {
          const auto [path, fragment] = resolve(folder, part.attribute(QStringLiteral("href")));
          out << NavEntry{part.text(), path, fragment, level};
        } else if (part.tagName() == QLatin1String("ol")) {
          navList(part, folder, level + 1, out);
        }
      }
    }
  }

  static void ncxPoints(const HtmlElement& parent, const QString& folder, int level, QList<NavEntry>& out) {
    if (parent.isNull()) return;
    for (const HtmlElement& point : parent.childElements()) {
      if (point.tagName() != QLatin1String("navpoint")) continue;
      QString label;
      QString source;
      for (const HtmlElement& part : point.childElements()) {
        if (part.tagName() == QLatin1String("navlabel")) label = part.text();
        if (part.tagName() == QLatin1String("content")) source = part.attribute(QStringLiteral("src"));
      }
      const auto [path, fragment] = resolve(folder, source);
      out << NavEntry{label, path, fragment, level};
      ncxPoints(point, folder, level + 1, out);
    }
  }

  // Chapters often reuse the same ids ("top", "p3"), so in the one page every id is named
  // after its chapter: "ch-2-top".
  static QString anchorName(int chapter, const QString& id) { return QStringLiteral("ch-%1-").arg(chapter + 1) + id; }

  // Links between chapters become links inside the one page; resources the book holds are
  // extracted and named relative to the extraction folder (the page's base address).
  void rewriteReferences(const HtmlElement& root, const QString& folder, int chapter) {
    static const QRegularExpression cssURL(QStringLiteral("url\\(\\s*(['\"]?)([^'\")]+)\\1\\s*\\)"));
    QList<HtmlElement> elements = root.select(QStringLiteral("*"));
    for (HtmlElement& element : elements) {
      for (const QString& name : element.attributeNames()) {
        const QString lower = name.toLower();
        if (lower == QLatin1String("href") || lower == QLatin1String("src") || lower == QLatin1String("poster") ||
            lower == QLatin1String("xlink:href")) {
          const QString value = element.attribute(name);
          if (value.startsWith(QLatin1Char('#'))) {
            if (value.size() > 1) element.setAttribute(name, QLatin1Char('#') + anchorName(chapter, value.mid(1)));
            continue;
          }
          if (const auto rewritten = rewrite(folder, value)) element.setAttribute(name, *rewritten);
        } else if (lower == QLatin1String("id") ||
                   (lower == QLatin1String("name") && element.tagName() == QLatin1String("a"))) {
          element.setAttribute(name, anchorName(chapter, element.attribute(name)));
        } else if (lower == QLatin1String("style")) {
          QString style = element.attribute(name);
          QString out;
          qsizetype last = 0;
          auto it = cssURL.globalMatch(style);
          while (it.hasNext()) {
            const auto match = it.next();
            out += style.mid(last, match.capturedStart() - last);
            const auto rewritten = rewrite(folder, match.captured(2));
            out += rewritten ? QStringLiteral("url(\"%1\")").arg(cssStringBody(*rewritten)) : match.captured(0);
            last = match.capturedEnd();
          }
          out += style.mid(last);
          if (out != style) element.setAttribute(name, out);
        }
      }
    }
  }

  std::optional<QString> rewrite(const QString& folder, const QString& reference) {
    const auto [path, fragment] = resolve(folder, reference);
    if (path.isEmpty()) return std::nullopt;
    if (const auto chapter = chapterIndex_.constFind(path); chapter != chapterIndex_.constEnd()) {
      return fragment.isEmpty() ? QStringLiteral("#ch-%1").arg(*chapter + 1)
                                : QLatin1Char('#') + anchorName(*chapter, fragment);
    }
    if (!manifestPaths_.contains(path)) return std::nullopt;
    if (!extracted_.contains(path)) {
      if (!archive_.extract(path, extractFolder_)) return std::nullopt;
      extracted_.insert(path);
    }
    return encodePath(path) + (fragment.isEmpty() ? QString() : QLatin1Char('#') + fragment);
  }

  const ZipArchive& archive_;
  QString extractFolder_;
  QString title_;
  QString ncxId_;
  QHash<QString, ManifestItem> manifest_;
  QSet<QString> manifestPaths_;
  QStringList chapters_;
  QHash<QString, int> chapterIndex_;
  QSet<QString> extracted_;
};

}  // namespace

Result<DocumentDriverPtr> EPUBDriver::openFile(const QString& path, const QString& cacheRoot) {
  const QFileInfo info(path);
  const auto archive = ZipArchive::open(path);
  if (!archive) return std::unexpected(archive.error());
  const QString source = DocumentIdentity::standardizedPath(info.absoluteFilePath());
  const QString root = cacheRoot.isEmpty() ? StandardFolders::applicationCache() : cacheRoot;
  const QString folder = root + QStringLiteral("/EPUB/") + DocumentIdentity::sha256Hex(source);
  Book book(*archive, QDir::cleanPath(folder));
  if (const auto read = book.readPackage(); !read) {
    return fail(QStringLiteral("Could not open %1: %2").arg(info.fileName(), read.error().message));
  }
  const auto contents = book.build(info.completeBaseName(), source);
  if (!contents) return fail(QStringLiteral("Could not open %1: %2").arg(info.fileName(), contents.error().message));
  return std::make_shared<EPUBDriver>(*contents);
}
