#include "documents/EPUBDriver.h"

#include "documents/DocumentIdentity.h"
#include "documents/EPUBPackage.h"
#include "documents/EPUBRenderer.h"
#include "documents/ReaderPage.h"
#include "documents/TextChunker.h"
#include "documents/ZipArchive.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

WebTextDriver::Contents build(const ZipArchive& archive, const EPUBPackage& package, const QString& extractFolder,
                              const QString& fallbackTitle, const QString& sourcePath) {
  EPUBRenderer renderer(archive, package, extractFolder);
  QString sections;
  QStringList blocks;
  QSet<qsizetype> ownPages;
  QList<int> starts;
  QList<QHash<QString, int>> anchors;
  for (const EPUBSpineItem& item : package.spine) {
    const EPUBSpineSection section = renderer.render(item);
    starts << static_cast<int>(blocks.size());
    if (section.ownPage) ownPages.insert(blocks.size());
    blocks << section.blocks;
    anchors << section.anchors;
    sections += section.html;
  }

  WebTextDriver::Contents contents;
  contents.title = package.title.isEmpty() ? fallbackTitle : package.title;
  contents.docType = QStringLiteral("epub");
  contents.baseURL = QUrl::fromLocalFile(extractFolder + QLatin1Char('/'));
  contents.sourceFile = QUrl::fromLocalFile(sourcePath);
  const TextChunks chunks = chunkTextBlocks(blocks, kChunkTargetCharacters, ownPages);
  contents.pages = chunks.pages;
  for (const EPUBNavEntry& entry : package.navigation(archive)) {
    const int index = renderer.spineIndexOf(entry.path);
    if (index < 0 || entry.title.isEmpty()) continue;
    int block = starts.at(index);
    if (!entry.fragment.isEmpty()) block += anchors.at(index).value(EPUBRenderer::anchorName(index, entry.fragment), 0);
    contents.sections << Section::make(entry.title, chunks.pageOfBlock(block), entry.level);
  }
  // The spine's progression and the book's layout reach the page, for its styles and scripts.
  QString bodyClasses = QStringLiteral("tw-epub-page");
  if (package.pageProgressionDirection == QLatin1String("rtl")) bodyClasses += QStringLiteral(" tw-progression-rtl");
  contents.html =
      readerHTMLPage(QStringLiteral("<body class=\"%1\">\n").arg(bodyClasses) + renderer.writeStyleSheet() + sections);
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
