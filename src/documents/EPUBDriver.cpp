#include "documents/EPUBDriver.h"

#include "documents/DocumentIdentity.h"
#include "documents/EPUBFixedLayout.h"
#include "documents/EPUBPackage.h"
#include "documents/EPUBRenderer.h"
#include "documents/ReaderPage.h"
#include "documents/TextChunker.h"
#include "documents/ZipArchive.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Where each spine item's text sits among the book's logical pages.
struct ItemPages {
  int first = 0;
  int count = 0;  // 0 for an item without text
};

// The size each fixed-layout item is laid out at: its own declaration, else what the package says
// for the item, else the package's default, else that of the nearest page before it that declared
// one (or after it, for the first pages), else the usual portrait page.
QList<QSizeF> fixedPageSizes(const EPUBPackage& package, const QList<EPUBSpineSection>& sections) {
  QList<std::optional<QSizeF>> declared;
  for (qsizetype i = 0; i < package.spine.size(); ++i) {
    const EPUBSpineItem& item = package.spine[i];
    std::optional<QSizeF> size = sections[i].viewport;
    if (!size) size = item.viewport;
    if (!size) size = package.viewport;
    declared << (item.fixedLayout ? size : std::nullopt);
  }
  std::optional<QSizeF> firstDeclared;
  for (const auto& size : declared) {
    if (size && !firstDeclared) firstDeclared = size;
  }
  QList<QSizeF> sizes;
  std::optional<QSizeF> last;
  for (const auto& size : declared) {
    if (size) last = size;
    sizes << (size   ? *size
              : last ? *last
                     : firstDeclared.value_or(QSizeF(EPUBFixedLayout::defaultWidth, EPUBFixedLayout::defaultHeight)));
  }
  return sizes;
}

// A reflowable item; in a book with fixed pages, one that asks for a side of the spread takes that
// half of the window wherever its spread setting shows spreads.
QString flowUnit(const QString& section, const ItemPages& pages, const EPUBSpineItem& item, bool spreadBook) {
  QString side;
  if (spreadBook && (item.pageSpread == QLatin1String("left") || item.pageSpread == QLatin1String("right"))) {
    side = QStringLiteral(" data-tw-landscape-side=\"%1\" data-tw-portrait-side=\"%2\"")
               .arg(EPUBFixedLayout::allowsSpread(item.spread, true) ? item.pageSpread : QString(),
                    EPUBFixedLayout::allowsSpread(item.spread, false) ? item.pageSpread : QString());
  }
  return QStringLiteral(
             "<div class=\"tw-unit tw-flow-unit\" data-tw-first-page=\"%1\" data-tw-page-count=\"%2\"%3>\n%4"
             "</div>\n")
      .arg(pages.first)
      .arg(pages.count)
      .arg(side, section);
}

// The reflowable items of a fixed-layout book that stand between its pages: after a page (or
// another such item) and before a page. Each takes a page's place in its run.
QList<bool> flowItemsInPagePlaces(const EPUBPackage& package) {
  QList<bool> pagePlaces(package.spine.size(), false);
  if (package.layout != QLatin1String("pre-paginated")) return pagePlaces;
  for (qsizetype k = 0; k < package.spine.size(); ++k) {
    if (package.spine[k].fixedLayout || k == 0 || !(package.spine[k - 1].fixedLayout || pagePlaces[k - 1])) continue;
    qsizetype next = k + 1;
    while (next < package.spine.size() && !package.spine[next].fixedLayout) ++next;
    pagePlaces[k] = next < package.spine.size();
  }
  return pagePlaces;
}

WebTextDriver::Contents build(const ZipArchive& archive, const EPUBPackage& package, const QString& extractFolder,
                              const QString& fallbackTitle, const QString& sourcePath) {
  EPUBRenderer renderer(archive, package, extractFolder);
  QList<EPUBSpineSection> rendered;
  bool anyFixed = false;
  for (const EPUBSpineItem& item : package.spine) {
    rendered << renderer.render(item);
    anyFixed = anyFixed || item.fixedLayout;
  }
  // A reflowable item inside a run of a fixed-layout book's pages takes a page's place in it: the
  // pages around it keep pairing into spreads, with no blank half beside it.
  const QList<bool> pagePlaces = flowItemsInPagePlaces(package);
  bool allFixed = true;
  for (qsizetype i = 0; i < package.spine.size(); ++i)
    allFixed = allFixed && (package.spine[i].fixedLayout || pagePlaces[i]);
  // A book in pages marks where each item's pages are, for the page's script to find them.
  const bool oneAtATime = package.showsItemsOneAtATime();
  const bool marked = anyFixed || oneAtATime;

  QStringList blocks;
  QSet<qsizetype> ownPages;
  QSet<qsizetype> startsPage;
  QList<int> starts;
  QList<QHash<QString, int>> anchors;
  for (qsizetype i = 0; i < rendered.size(); ++i) {
    const EPUBSpineSection& section = rendered[i];
    starts << static_cast<int>(blocks.size());
    if (package.spine[i].fixedLayout || pagePlaces[i]) {
      // A fixed page is one page, whatever its text; so is an item in a page's place.
      ownPages.insert(blocks.size());
      blocks << section.blocks.join(QStringLiteral("\n\n"));
      anchors << QHash<QString, int>();
      continue;
    }
    if (section.ownPage) ownPages.insert(blocks.size());
    if (marked) startsPage.insert(blocks.size());
    blocks << section.blocks;
    anchors << section.anchors;
  }
  starts << static_cast<int>(blocks.size());
  const TextChunks chunks = chunkTextBlocks(blocks, kChunkTargetCharacters, ownPages, startsPage);

  QList<ItemPages> itemPages;
  for (qsizetype i = 0; i < rendered.size(); ++i) {
    ItemPages pages{chunks.pageOfBlock(starts[i]), 0};
    int last = -1;
    for (int block = starts[i]; block < starts[i + 1]; ++block) {
      if (!ownPages.contains(block) && blocks[block].trimmed().isEmpty()) continue;
      if (last < 0) pages.first = chunks.pageOfBlock(block);
      last = chunks.pageOfBlock(block);
    }
    if (last >= 0) pages.count = last - pages.first + 1;
    itemPages << pages;
  }

  const bool rightToLeft = package.pageProgressionDirection == QLatin1String("rtl");
  const QList<QSizeF> sizes = anyFixed ? fixedPageSizes(package, rendered) : QList<QSizeF>();
  QString sections;
  const auto inRun = [&](qsizetype k) { return package.spine[k].fixedLayout || pagePlaces[k]; };
  for (qsizetype i = 0; i < rendered.size();) {
    if (!inRun(i)) {
      sections += marked ? flowUnit(rendered[i].html, itemPages[i], package.spine[i], anyFixed) : rendered[i].html;
      ++i;
      continue;
    }
    // A run of fixed pages, paired into spreads as the window's shape allows.
    qsizetype end = i;
    QList<EPUBFixedPage> run;
    for (; end < rendered.size() && inRun(end); ++end) {
      const EPUBSpineItem& item = package.spine[end];
      // rendition:align-x-center: a page centred across the window, as one that asks for the centre.
      const QString side = item.pageSpread.isEmpty() && item.alignXCenter ? QStringLiteral("center") : item.pageSpread;
      run << EPUBFixedPage{sizes[end], side, item.spread};
    }
    const QList<EPUBFixedLayout::Role> landscape = EPUBFixedLayout::roles(run, true, rightToLeft);
    const QList<EPUBFixedLayout::Role> portrait = EPUBFixedLayout::roles(run, false, rightToLeft);
    const QStringList sides = EPUBFixedLayout::sides(run, rightToLeft);
    sections += QStringLiteral("<div class=\"tw-unit tw-fixed-run\">\n");
    for (qsizetype k = i; k < end; ++k) {
      sections += EPUBFixedLayout::frameMarkup(rendered[k].html, itemPages[k].first, sizes[k], sides[k - i],
                                               landscape[k - i], portrait[k - i], pagePlaces[k]);
    }
    sections += QStringLiteral("</div>\n");
    i = end;
  }

  WebTextDriver::Contents contents;
  contents.title = package.title.isEmpty() ? fallbackTitle : package.title;
  contents.docType = QStringLiteral("epub");
  contents.baseURL = QUrl::fromLocalFile(extractFolder + QLatin1Char('/'));
  contents.sourceFile = QUrl::fromLocalFile(sourcePath);
  contents.pages = chunks.pages;
  contents.paging = marked ? WebDocumentContent::Paging::marked : WebDocumentContent::Paging::sliced;
  contents.fixedPages = allFixed;
  for (const EPUBNavEntry& entry : package.navigation(archive)) {
    const int index = renderer.spineIndexOf(entry.path);
    if (index < 0 || entry.title.isEmpty()) continue;
    int block = starts.at(index);
    const QString anchor = entry.fragment.isEmpty() ? QStringLiteral("ch-%1").arg(index + 1)
                                                    : EPUBRenderer::anchorName(index, entry.fragment);
    if (!entry.fragment.isEmpty()) block += anchors.at(index).value(anchor, 0);
    contents.sections << Section::make(entry.title, chunks.pageOfBlock(block), entry.level, anchor);
  }
  // The spine's progression, the book's layout and its flow reach the page, for its styles and
  // scripts.
  QStringList bodyClasses{QStringLiteral("tw-epub-page")};
  if (rightToLeft) bodyClasses << QStringLiteral("tw-progression-rtl");
  if (anyFixed) bodyClasses << QStringLiteral("tw-has-fixed");
  if (allFixed) bodyClasses << QStringLiteral("tw-fixed-book");
  if (oneAtATime) bodyClasses << QStringLiteral("tw-one-at-a-time");
  // A paginated book turns screens of its reflowable items rather than scrolling through them.
  if (package.flow == QLatin1String("paginated")) bodyClasses << QStringLiteral("tw-paginated");
  // A scrolled-continuous book is one roll: every item at the column's width, edge to edge.
  if (package.flow == QLatin1String("scrolled-continuous")) bodyClasses << QStringLiteral("tw-continuous");
  const QString pageCount = marked ? QStringLiteral(" data-tw-pages=\"%1\"").arg(chunks.pages.size()) : QString();
  contents.html =
      readerHTMLPage(QStringLiteral("<body class=\"%1\"%2>\n").arg(bodyClasses.join(QLatin1Char(' ')), pageCount) +
                     renderer.writeStyleSheet() + sections);
  return contents;
}

}  // namespace

Result<DocumentDriverPtr> EPUBDriver::openFile(const QString& path, const QString& cacheRoot) {
  const QFileInfo info(path);
  const auto archive = ZipArchive::open(path);
  if (!archive) return std::unexpected(archive.error());
  const QString source = DocumentIdentity::standardizedPath(info.absoluteFilePath());
  const QString root = cacheRoot.isEmpty() ? StandardFolders::applicationCache() : cacheRoot;
  const QString folder = QDir::cleanPath(root + QStringLiteral("/EPUB/") + DocumentIdentity::sha256Hex(source));
  const auto package = EPUBPackage::read(*archive);
  if (!package) return fail(QStringLiteral("Could not open %1: %2").arg(info.fileName(), package.error().message));
  return std::make_shared<EPUBDriver>(build(*archive, *package, folder, info.completeBaseName(), source));
}
