#include "platform/pdf/PdfDocument.h"

#include "base/FileWriting.h"
#include "platform/pdf/PdfDocumentCore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <unordered_set>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcPdfEngine)

namespace {
QString quoted(const QString& name) { return QStringLiteral("\"%1\"").arg(name); }

// The engine's output over a file of ours: every byte goes through FileWriting, so a full disk
// fails the save with the system's own reason. Called by the engine inside its own try, so a
// failure throws (nothing here needs destroying).
void writeToFile(fz_context* ctx, void* state, const void* data, size_t size) {
  if (const int error = FileWriting::writeAll(*static_cast<int*>(state), data, size); error != 0) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "%s", std::strerror(error));
  }
}
void seekInFile(fz_context* ctx, void* state, int64_t offset, int whence) {
  if (::lseek(*static_cast<int*>(state), off_t(offset), whence) < 0) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "%s", std::strerror(errno));
  }
}
int64_t positionInFile(fz_context* ctx, void* state) {
  const off_t position = ::lseek(*static_cast<int*>(state), 0, SEEK_CUR);
  if (position < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", std::strerror(errno));
  return int64_t(position);
}

// A complete rewrite, never an incremental one: the copy must stand on its own. Unused objects
// are collected, or the text of a removed note would still be in the file.
Result<void> writeWhole(fz_context* ctx, pdf_document* doc, int fd) {
  return pdfGuard(ctx, [&] {
    pdf_write_options options = pdf_default_write_options;
    options.do_incremental = 0;
    options.do_garbage = 1;
    fz_output* out = nullptr;
    fz_var(out);
    fz_try(ctx) {
      out = fz_new_output(ctx, 64 * 1024, &fd, writeToFile, nullptr, nullptr);
      out->seek = seekInFile;
      out->tell = positionInFile;
      pdf_write_document(ctx, doc, out, &options);
      fz_close_output(ctx, out);
    }
    fz_always(ctx) { fz_drop_output(ctx, out); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
}

// Puts a new file in place of `destination` (a link's target, not the link) in one rename,
// keeping the old file's permissions: `write` fills a hidden temporary file of the same folder.
// On failure the old file is untouched and no temporary file is left.
template <typename Write>
Result<void> replacePdfFile(const QString& destination, Write write) {
  const QFileInfo given(destination);
  const QFileInfo target(given.isSymLink() ? given.symLinkTarget() : given.absoluteFilePath());
  const QString name = target.fileName();
  const QDir folder = target.absoluteDir();
  if (!folder.exists()) {
    return fail(
        QStringLiteral("Could not save %1: the folder %2 does not exist.").arg(quoted(name), quoted(folder.path())));
  }
  if (target.isDir()) return fail(QStringLiteral("Could not save %1: it is a folder.").arg(quoted(name)));
  if (Result<void> written = FileWriting::replaceFile(target.absoluteFilePath(), write); !written) {
    return fail(QStringLiteral("Could not save %1: %2").arg(quoted(name), written.error().message));
  }
  return {};
}
}  // namespace

namespace {
bool treeHasPage(fz_context* ctx, pdf_document* doc, int index) {
  bool found = false;
  fz_var(found);
  fz_try(ctx) { found = pdf_lookup_page_obj(ctx, doc, index) != nullptr; }
  fz_catch(ctx) { found = false; }
  return found;
}

// The leaves of the page tree, at most `most`; a node met twice (a cycle) counts once.
int pagesInPageTree(fz_context* ctx, pdf_document* doc, int most) {
  std::vector<pdf_obj*> open{pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages")};
  std::unordered_set<int> seen;
  int count = 0;
  while (!open.empty() && count < most) {
    pdf_obj* node = open.back();
    open.pop_back();
    const int number = pdf_to_num(ctx, node);
    if (number > 0 && !seen.insert(number).second) continue;
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    if (pdf_is_array(ctx, kids)) {
      for (int i = pdf_array_len(ctx, kids) - 1; i >= 0; --i) open.push_back(pdf_array_get(ctx, kids, i));
    } else if (pdf_is_dict(ctx, node)) {
      ++count;
    }
  }
  return count;
}
}  // namespace

Result<PdfDocument> PdfDocument::open(const QString& path) {
  return open(path, PdfContext::viewingStoreBytes, PdfContext::Threads::shared);
}

Result<PdfDocument> PdfDocument::openForThisThread(const QString& path) {
  return open(path, PdfContext::extractionStoreBytes, PdfContext::Threads::oneOnly);
}

Result<PdfDocument> PdfDocument::open(const QString& path, size_t storeBytes, PdfContext::Threads threads) {
  const QFileInfo info(path);
  const QString name = info.fileName().isEmpty() ? path : info.fileName();
  if (path.isEmpty()) return fail(QStringLiteral("No PDF file was given."));
  if (!info.exists()) return fail(QStringLiteral("The file %1 does not exist.").arg(quoted(name)));
  if (info.isDir()) return fail(QStringLiteral("%1 is a folder, not a PDF file.").arg(quoted(name)));
  if (!info.isReadable()) return fail(QStringLiteral("The file %1 cannot be read.").arg(quoted(name)));

  auto root = PdfContext::create(storeBytes, threads);
  if (!root) return std::unexpected(root.error());
  auto core = std::make_shared<PdfDocumentCore>(std::move(*root));
  core->path = info.absoluteFilePath();
  core->fileKey =
      QStringLiteral("%1|%2|%3").arg(core->path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());

  fz_context* ctx = core->root.get();
  const QByteArray fileName = QFile::encodeName(core->path);
  pdf_document* doc = nullptr;
  bool locked = false;
  bool forged = false;
  int pages = 0;
  const auto opened = pdfGuard(ctx, [&] {
    doc = pdf_open_document(ctx, fileName.constData());
    // Many files are encrypted with an empty user password only to set permissions.
    locked = pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, "");
    // The page tree's /Count is the file's own claim; every page is an object of its own, so
    // no file holds more pages than objects. A forged count (2^31) would otherwise have every
    // walk over the pages run for ever.
    if (!locked) {
      const int claimed = pdf_count_pages(ctx, doc);
      pages = std::min(claimed, pdf_xref_len(ctx, doc));
      forged = claimed > pages;
      // A claim the tree does not back (its last page cannot be found) would have the reader
      // page through pages that do not exist: the pages the tree holds are counted instead.
      if (pages > 0 && !treeHasPage(ctx, doc, pages - 1)) pages = pagesInPageTree(ctx, doc, pages);
    }
  });
  core->doc = doc;  // dropped with the core, whatever happened
  if (!opened) {
    return fail(QString::fromLatin1(errorDomain), damagedFileCode,
                QStringLiteral("Could not open %1 as a PDF: %2").arg(quoted(name), opened.error().message));
  }
  if (locked) return fail(QStringLiteral("%1 is protected by a password.").arg(quoted(name)));
  core->pageCount = pages;
  core->forgedPageCount = forged;
  return PdfDocument(std::move(core));
}

const QString& PdfDocument::filePath() const { return core_->path; }

int PdfDocument::pageCount() const { return core_->pageCount; }

Result<PdfPage> PdfDocument::page(int index) const {
  if (index < 0 || index >= core_->pageCount) {
    return fail(
        QStringLiteral("Page %1 does not exist; the document has %2 pages.").arg(index + 1).arg(core_->pageCount));
  }
  fz_page* page = nullptr;
  fz_rect bounds{};
  {
    PdfSession session(*core_);
    if (!session.ok()) return std::unexpected(session.error());
    fz_context* ctx = session.ctx();
    const auto loaded = pdfGuard(ctx, [&] {
      page = fz_load_page(ctx, session.document(), index);
      bounds = fz_bound_page(ctx, page);
    });
    if (!loaded) {
      fz_drop_page(ctx, page);
      return fail(QStringLiteral("Could not read page %1 of %2: %3")
                      .arg(index + 1)
                      .arg(quoted(QFileInfo(core_->path).fileName()), loaded.error().message));
    }
  }
  // Made outside the lock: a handle takes it again when it goes.
  return PdfPage(std::make_shared<PdfPageHandle>(core_, page, index, bounds));
}

Result<QSizeF> PdfDocument::pageSize(int index) const {
  const auto found = page(index);
  if (!found) return std::unexpected(found.error());
  return found->size();
}

Result<QString> PdfDocument::pageText(int index) const {
  if (index < 0 || index >= core_->pageCount) {
    return fail(
        QStringLiteral("Page %1 does not exist; the document has %2 pages.").arg(index + 1).arg(core_->pageCount));
  }
  return readPageText(*core_, index);
}

QList<PdfOutlineItem> PdfDocument::outline() const {
  PdfSession session(*core_);
  if (!session.ok()) return {};
  fz_context* ctx = session.ctx();
  // The engine sizes its page map for the outline by the claimed count (gigabytes for a forged one).
  if (core_->forgedPageCount) return {};
  fz_outline* root = nullptr;
  const auto loaded = pdfGuard(ctx, [&] { root = fz_load_outline(ctx, session.document()); });
  if (!loaded) {
    qCDebug(lcPdfEngine) << "outline unreadable:" << loaded.error().message;
    return {};
  }

  // Depth-first with an explicit stack: a hostile file can nest bookmarks arbitrarily deep.
  QList<PdfOutlineItem> items;
  std::vector<std::pair<fz_outline*, int>> stack;
  if (root) stack.emplace_back(root, 1);
  while (!stack.empty()) {
    auto [node, level] = stack.back();
    stack.pop_back();
    PdfOutlineItem item;
    item.title = QString::fromUtf8(node->title ? node->title : "");
    // An entry without a link, or with a link out of the document, leads to no page.
    const bool internal = node->uri && !fz_is_external_link(ctx, node->uri);
    item.pageIndex = internal && node->page.chapter == 0 && node->page.page >= 0 && node->page.page < core_->pageCount
                         ? node->page.page
                         : -1;
    item.level = level;
    items.append(item);
    if (node->next) stack.emplace_back(node->next, level);
    if (node->down) stack.emplace_back(node->down, level + 1);
  }
  fz_drop_outline(ctx, root);
  return items;
}

int PdfDocument::formFieldCount() const {
  PdfSession session(*core_);
  if (!session.ok()) return 0;
  fz_context* ctx = session.ctx();
  pdf_document* doc = session.doc();
  int count = 0;
  for (int index = 0; index < core_->pageCount; ++index) {
    // Read from the page objects: loading and parsing every page would be far slower.
    // A damaged page counts what was read before the damage.
    (void)pdfGuard(ctx, [&] {
      pdf_obj* annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, index), PDF_NAME(Annots));
      const int n = pdf_array_len(ctx, annots);
      for (int i = 0; i < n; ++i) {
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(Subtype)), PDF_NAME(Widget))) {
          ++count;
        }
      }
    });
  }
  return count;
}

Result<void> PdfDocument::saveInPlace() const { return writeReplacing(core_->path); }

Result<void> PdfDocument::saveTo(const QString& path) const {
  if (path.isEmpty()) return fail(QStringLiteral("No file was given to save the PDF to."));
  return writeReplacing(path);
}

Result<void> PdfDocument::writeReplacing(const QString& destination) const {
  return replacePdfFile(destination, [this](int fd) -> Result<void> {
    PdfSession session(*core_);
    if (!session.ok()) return std::unexpected(session.error());
    return writeWhole(session.ctx(), session.doc(), fd);
  });
}

Result<int> PdfDocument::writePageCopies(const QList<int>& indexes, const QString& path) const {
  if (path.isEmpty()) return fail(QStringLiteral("No file was given to save the PDF to."));
  std::vector<int> pages;
  for (int index : indexes) {
    if (index >= 0 && index < core_->pageCount) pages.push_back(index);
  }
  if (pages.empty()) return 0;

  PdfSession session(*core_);
  if (!session.ok()) return std::unexpected(session.error());
  fz_context* ctx = session.ctx();
  pdf_document* source = session.doc();
  pdf_document* copy = nullptr;
  int copied = 0;
  // One graft map for all pages, so fonts and images that pages share are copied once.
  const auto built = pdfGuard(ctx, [&] {
    copy = pdf_create_document(ctx);
    pdf_graft_map* map = pdf_new_graft_map(ctx, copy);
    fz_try(ctx) {
      for (int index : pages) {
        pdf_graft_mapped_page(ctx, map, -1, source, index);
        ++copied;
      }
    }
    fz_always(ctx) { pdf_drop_graft_map(ctx, map); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (!built) {
    pdf_drop_document(ctx, copy);
    return fail(QStringLiteral("Could not copy pages of %1: %2")
                    .arg(quoted(QFileInfo(core_->path).fileName()), built.error().message));
  }
  const Result<void> written = replacePdfFile(path, [&](int fd) { return writeWhole(ctx, copy, fd); });
  pdf_drop_document(ctx, copy);
  if (!written) return std::unexpected(written.error());
  return copied;
}
