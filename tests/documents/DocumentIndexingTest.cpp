#include "documents/PlainTextDriver.h"
#include "documents/WebTextDriver.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "persistence/Database.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

DocumentDriverPtr textDriver(const QString& title, const QStringList& pages, const QList<Section>& sections = {},
                             std::optional<QUrl> file = std::nullopt) {
  return std::make_shared<WebTextDriver>(WebTextDriver::Contents{
      .title = title, .docType = "txt", .pages = pages, .sections = sections, .sourceFile = std::move(file)});
}

// A text document whose pages cannot be read until the test opens its gate.
class GatedDriver : public WebTextDriver {
 public:
  GatedDriver(const QStringList& pages, std::shared_ptr<QSemaphore> gate)
      : WebTextDriver(Contents{.title = "Gated", .docType = "txt", .pages = pages}), gate_(std::move(gate)) {}
  QString text(int fromPage, int toPage) const override {
    gate_->acquire();
    gate_->release();
    return WebTextDriver::text(fromPage, toPage);
  }

 private:
  std::shared_ptr<QSemaphore> gate_;
};

// A gated document whose outline is slow to read, as a long PDF's is: it notes whether the
// outline was ever asked for on the main thread.
class SlowOutlineDriver : public GatedDriver {
 public:
  SlowOutlineDriver(const QStringList& pages, std::shared_ptr<QSemaphore> gate, QList<Section> outline)
      : GatedDriver(pages, std::move(gate)), outline_(std::move(outline)) {}
  QList<Section> outlineSections() const override {
    if (QThread::currentThread() == qApp->thread()) askedOnMainThread = true;
    return outline_;
  }
  bool outlineIsSlow() const override { return true; }

  mutable std::atomic<bool> askedOnMainThread = false;

 private:
  QList<Section> outline_;
};

// Opens the gate at the latest when the test ends, so no worker stays blocked.
struct Gate {
  std::shared_ptr<QSemaphore> semaphore = std::make_shared<QSemaphore>(0);
  bool opened = false;
  void open() {
    if (!std::exchange(opened, true)) semaphore->release();
  }
  ~Gate() { open(); }
};

struct OpenEventRow {
  QString docId;
  QString sourceType;
  int pageCount = 0;
  QString strategy;
  int extractMs = 0;
  int indexMs = 0;
  int totalMs = 0;
};

QList<int> pagesOf(const QList<DocumentSearchResult>& results) {
  QList<int> pages;
  for (const DocumentSearchResult& result : results) pages.append(result.pageIndex);
  return pages;
}

QStringList titlesOf(const QList<Section>& sections) {
  QStringList titles;
  for (const Section& section : sections) titles.append(section.title);
  return titles;
}

class DocumentIndexingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.setPageTextExtractor(&extractor);
    store.setDatabase(&database);
  }

  // Shows the driver in a new tab, as the document controller does.
  QUuid show(const DocumentDriverPtr& driver, const QString& source) {
    DocumentTabState tab;
    tab.source = source;
    tab.driver = driver;
    QList<DocumentTabState> tabs = store.tabs();
    tabs.append(tab);
    store.setTabs(tabs);
    switchTo(tab.id);
    return tab.id;
  }
  void switchTo(const QUuid& id) {
    store.setActiveTabId(id);
    store.setCurrentDocumentSource(store.tab(id)->source);
    store.setDriver(store.tab(id)->driver);
  }

  // Waits for the next end of indexing, then lets the queued search run.
  void waitForIndexing() {
    ASSERT_TRUE(waitUntil([this] { return finished.count() > seen; })) << "indexing never ended";
    seen = finished.count();
    QCoreApplication::processEvents();
  }

  QList<OpenEventRow> openEvents() {
    QList<OpenEventRow> rows;
    Statement select = database.prepare(
        "SELECT doc_id, source_type, page_count, strategy, extract_ms, index_ms, total_ms FROM open_event "
        "ORDER BY id;");
    while (select.next()) {
      rows.append({select.textOrEmpty(0), select.textOrEmpty(1), select.integer(2), select.textOrEmpty(3),
                   select.integer(4), select.integer(5), select.integer(6)});
    }
    return rows;
  }

  PageTextExtractor extractor;
  Database database{QDir(TestEnvironment::dataHome()).filePath("indexing.sqlite")};
  DocumentStore store;
  QSignalSpy finished{&store, &DocumentStore::indexingFinished};
  qsizetype seen = 0;
};

QString writeChapterPdf(const QString& name, int pageCount) {
  static const QStringList topics = {"Introduction", "Matrices",   "Eigenvalues", "Polynomials",
                                     "Integration",  "Statistics", "Signals",     "Images",
                                     "Sets",         "Strings",    "Containers",  "Errors"};
  PdfFixtureWriter writer;
  for (int i = 0; i < pageCount; ++i) {
    PdfFixtureWriter::Page page{300, 400};
    page.texts = {
        {40, 360, 16, QStringLiteral("%1 %2").arg(i + 1).arg(topics[i % topics.size()])},
        {40, 200, 10,
         QStringLiteral("Worked example number %1 about %2.").arg(i + 1).arg(topics[i % topics.size()].toLower())}};
    writer.pages.append(page);
  }
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  return path;
}

}  // namespace

TEST_F(DocumentIndexingTest, QueryGivenBeforeIndexingEndsGetsItsResults) {
  QList<bool> indexingStates;
  QList<int> progress;
  QObject::connect(&store, &Store::changed, [&] {
    if (indexingStates.isEmpty() || indexingStates.last() != store.searchIndexing()) {
      indexingStates.append(store.searchIndexing());
    }
    if (progress.isEmpty() || progress.last() != store.searchIndexedPageCount()) {
      progress.append(store.searchIndexedPageCount());
    }
  });
  const QList<Section> outline = {Section::make("Basics", 0, 1), Section::make("Spectra", 2, 1)};
  const auto driver = textDriver("Linear algebra",
                                 {"Vectors and scalars.", "Matrices multiply vectors.",
                                  "Every eigenvalue solves the characteristic polynomial.", "More eigenvalue bounds."},
                                 outline);
  show(driver, "/home/u/algebra.txt");
  EXPECT_EQ(titlesOf(store.documentSections()), (QStringList{"Basics", "Spectra"})) << "the outline comes first";
  EXPECT_TRUE(store.searchIndexing());

  store.search("  eigenvalue ");
  EXPECT_EQ(store.pendingQuery(), "eigenvalue");
  QCoreApplication::processEvents();
  EXPECT_TRUE(store.searchResults().isEmpty()) << "nothing is indexed yet";

  waitForIndexing();
  EXPECT_EQ(indexingStates, (QList<bool>{false, true, false}));
  EXPECT_EQ(progress.last(), 4);
  EXPECT_TRUE(std::ranges::is_sorted(progress)) << "indexed pages only grow";
  EXPECT_EQ(store.searchIndexedPageCount(), 4);
  EXPECT_EQ(store.searchIndex().pageCount(), 4);
  QList<int> hits = pagesOf(store.searchResults());
  std::ranges::sort(hits);
  EXPECT_EQ(hits, (QList<int>{2, 3}));
  EXPECT_EQ(store.searchResults().first().heading, "Spectra");
  EXPECT_EQ(titlesOf(store.documentSections()), (QStringList{"Basics", "Spectra"})) << "an own outline is kept";

  const QList<OpenEventRow> rows = openEvents();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].docId, store.currentDocumentId());
  EXPECT_EQ(rows[0].sourceType, "txt");
  EXPECT_EQ(rows[0].pageCount, 4);
  EXPECT_EQ(rows[0].strategy, "serial_extract");
  EXPECT_GE(rows[0].extractMs, 0);
  EXPECT_LE(rows[0].extractMs, rows[0].totalMs);
  EXPECT_LE(rows[0].indexMs, rows[0].totalMs);
}

TEST_F(DocumentIndexingTest, ASlowOutlineIsReadOffTheMainThreadAndShownBeforeThePagesAreIndexed) {
  Gate gate;
  const QList<Section> outline = {Section::make("Basics", 0, 1), Section::make("Spectra", 1, 1)};
  const auto driver =
      std::make_shared<SlowOutlineDriver>(QStringList{"Vectors.", "Eigenvalues."}, gate.semaphore, outline);
  show(driver, "/home/u/slow.txt");
  ASSERT_TRUE(waitUntil([this] { return !store.documentSections().isEmpty(); }));
  EXPECT_EQ(titlesOf(store.documentSections()), (QStringList{"Basics", "Spectra"}));
  EXPECT_TRUE(store.searchIndexing()) << "the pages are still behind their gate";

  gate.open();
  waitForIndexing();
  EXPECT_EQ(titlesOf(store.documentSections()), (QStringList{"Basics", "Spectra"})) << "an own outline is kept";
  EXPECT_EQ(store.searchIndexedPageCount(), 2);
  EXPECT_FALSE(driver->askedOnMainThread);
}

TEST_F(DocumentIndexingTest, PdfFirstOpenExtractsAndTheSecondHitsTheCache) {
  const QString path = writeChapterPdf("chapters.pdf", 12);
  const auto open = [&] {
    auto driver = PDFDriver::open(path);
    EXPECT_TRUE(driver.has_value());
    return driver ? *driver : nullptr;
  };
  const std::shared_ptr<PDFDriver> first = open();
  ASSERT_TRUE(first);
  show(first, path);
  EXPECT_TRUE(store.documentSections().isEmpty()) << "no bookmarks";
  waitForIndexing();
  // Headings inferred from the pages are shown, handed to the driver and carried by the hits.
  ASSERT_EQ(store.documentSections().size(), 12);
  EXPECT_EQ(store.documentSections()[2].title, "3 Eigenvalues");
  EXPECT_EQ(titlesOf(first->outlineSections()), titlesOf(store.documentSections()));
  store.search("eigenvalues example");
  QCoreApplication::processEvents();
  ASSERT_FALSE(store.searchResults().isEmpty());
  EXPECT_EQ(store.searchResults().first().pageIndex, 2);
  EXPECT_EQ(store.searchResults().first().heading, "3 Eigenvalues");

  // Reopened as a new driver of the same file: a new tab, the cached page texts.
  store.clearAllDocuments();
  const std::shared_ptr<PDFDriver> second = open();
  ASSERT_TRUE(second);
  show(second, path);
  waitForIndexing();
  EXPECT_EQ(pagesOf(store.searchResults()).value(0), 2) << "the pending query runs on the new index";

  const QList<OpenEventRow> rows = openEvents();
  ASSERT_EQ(rows.size(), 2);
  const QString extracted = PageTextExtractor::parallelWorkerCount(12) > 1 ? QStringLiteral("parallel_extract")
                                                                           : QStringLiteral("serial_extract");
  EXPECT_EQ(rows[0].strategy, extracted);
  EXPECT_EQ(rows[1].strategy, "cache_hit");
  for (const OpenEventRow& row : rows) {
    EXPECT_EQ(row.sourceType, "pdf");
    EXPECT_EQ(row.pageCount, 12);
    EXPECT_EQ(row.docId, rows[0].docId);
  }
}

TEST_F(DocumentIndexingTest, SwitchingDocumentsMidIndexDropsTheOldResults) {
  Gate gate;
  const QStringList slowPages = {"old alpha", "old alpha", "old alpha", "old alpha", "old alpha"};
  const auto slow = std::make_shared<GatedDriver>(slowPages, gate.semaphore);
  show(slow, "/home/u/slow.txt");
  const QString slowId = store.currentDocumentId();
  store.search("alpha");

  const auto quick = textDriver("Quick", {"new alpha", "nothing here"}, {Section::make("Quick start", 0, 1)});
  show(quick, "/home/u/quick.txt");
  waitForIndexing();
  EXPECT_EQ(pagesOf(store.searchResults()), (QList<int>{0}));

  // The first document's extraction ends now; whatever it reports must not reach the store.
  gate.open();
  EXPECT_EQ(QCoro::waitFor(extractor.extractPageTexts(slowId, slow)).value_or(QStringList()), slowPages);
  // Any later step of the old run (an index build) has ended too, and its answer was delivered.
  for (int i = 0; i < 3; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  EXPECT_EQ(store.driver(), quick);
  EXPECT_EQ(store.searchIndexedPageCount(), 2);
  EXPECT_EQ(store.searchIndex().pageCount(), 2);
  EXPECT_FALSE(store.searchIndexing());
  EXPECT_EQ(titlesOf(store.documentSections()), (QStringList{"Quick start"}));
  EXPECT_EQ(pagesOf(store.searchResults()), (QList<int>{0}));
  EXPECT_EQ(store.searchResults().first().snippet, "new alpha");
  EXPECT_FALSE(store.tab(store.tabs().first().id)->cachedSearchIndex) << "the dropped run caches nothing";
  const QList<OpenEventRow> rows = openEvents();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].docId, store.currentDocumentId());
}

TEST_F(DocumentIndexingTest, SwitchingBackRepublishesTheTabsIndexWithoutRebuilding) {
  const QUuid first =
      show(textDriver("First", {"apple pie", "apple tart"}, {Section::make("Desserts", 0, 1)}), "/home/u/first.txt");
  waitForIndexing();
  const QUuid second = show(textDriver("Second", {"pear", "plum", "apple crumble"}), "/home/u/second.txt");
  waitForIndexing();
  store.search("apple");
  QCoreApplication::processEvents();
  EXPECT_EQ(pagesOf(store.searchResults()), (QList<int>{2}));
  const int extractions = extractor.extractionsStarted();

  QList<bool> indexingStates;
  QObject::connect(&store, &Store::changed, [&] { indexingStates.append(store.searchIndexing()); });
  switchTo(first);
  QCoreApplication::processEvents();
  EXPECT_FALSE(indexingStates.contains(true)) << "no background work for a built tab";
  EXPECT_EQ(extractor.extractionsStarted(), extractions);
  EXPECT_EQ(store.searchIndexedPageCount(), 2);
  EXPECT_EQ(titlesOf(store.documentSections()), (QStringList{"Desserts"}));
  EXPECT_EQ(pagesOf(store.searchResults()), (QList<int>{0, 1})) << "the pending query runs again";
  EXPECT_EQ(openEvents().size(), 2) << "one row per opened document";

  // A tab given a new driver (say, reloaded after an edit) builds afresh.
  store.updateTab(second, [](DocumentTabState& tab) { tab.driver = textDriver("Second", {"apple sauce"}); });
  switchTo(second);
  EXPECT_TRUE(store.searchIndexing());
  waitForIndexing();
  EXPECT_EQ(extractor.extractionsStarted(), extractions + 1);
  EXPECT_EQ(pagesOf(store.searchResults()), (QList<int>{0}));
}

TEST_F(DocumentIndexingTest, SearchIsLimitedSupersededAndCancelled) {
  QStringList pages;
  for (int i = 0; i < 100; ++i) pages.append(QStringLiteral("matrix page %1").arg(i));
  pages.append("vector");
  show(textDriver("Many", pages), "/home/u/many.txt");
  waitForIndexing();

  store.search("matrix");
  QCoreApplication::processEvents();
  EXPECT_EQ(store.searchResults().size(), DocumentStore::searchResultLimit);

  // A newer query replaces an older one before it ran: only the newer one publishes.
  QList<QList<int>> published;
  QObject::connect(&store, &Store::changed, [&] {
    if (published.isEmpty() || published.last() != pagesOf(store.searchResults())) {
      published.append(pagesOf(store.searchResults()));
    }
  });
  store.search("matrix");
  store.search("vector");
  QCoreApplication::processEvents();
  EXPECT_EQ(published, (QList<QList<int>>{{100}}));

  store.search("   ");
  EXPECT_TRUE(store.searchResults().isEmpty()) << "an empty query clears at once";

  // A new document cancels a search that had not run yet.
  store.search("matrix");
  show(textDriver("Other", {"matrix"}), "/home/u/other.txt");
  QCoreApplication::processEvents();
  EXPECT_TRUE(store.searchResults().isEmpty());
  waitForIndexing();
  EXPECT_EQ(pagesOf(store.searchResults()), (QList<int>{0})) << "and indexing runs it once there is an index";
}

TEST_F(DocumentIndexingTest, DocumentWithoutPagesStopsWithAnEmptyIndexAndNoRow) {
  store.search("anything");
  show(textDriver("Empty", {}), "/home/u/empty.txt");
  waitForIndexing();
  EXPECT_FALSE(store.searchIndexing());
  EXPECT_TRUE(store.searchIndex().isEmpty());
  EXPECT_TRUE(store.searchResults().isEmpty());
  EXPECT_TRUE(openEvents().isEmpty());
}

// A plain text keeps its file's bytes: the index and the headings read its pages from them, a page
// at a time, with no extraction and no copy in the page-text cache.
TEST_F(DocumentIndexingTest, APlainTextIsIndexedFromItsOwnBytes) {
  QByteArray text = "GETTING STARTED\n\n";
  for (int i = 0; i < 300; ++i) text += "Paragraph " + QByteArray::number(i) + " of the river and the stone.\n\n";
  text += "COPPER LANTERNS\n\nThe last page names the copper lantern.\n";
  const QString path = QDir(TestEnvironment::home()).filePath("notes.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
  file.close();
  const Result<DocumentDriverPtr> driver = PlainTextDriver::openFile(path);
  ASSERT_TRUE(driver);
  ASSERT_GT((*driver)->pageCount(), 3);
  show(*driver, path);
  store.search("copper lantern");
  waitForIndexing();

  EXPECT_EQ(extractor.extractionsStarted(), 0);
  EXPECT_EQ(titlesOf(store.documentSections()), (QStringList{"GETTING STARTED", "COPPER LANTERNS"}));
  ASSERT_EQ(pagesOf(store.searchResults()), QList<int>{(*driver)->pageCount() - 1});
  const DocumentSearchResult& hit = store.searchResults().first();
  EXPECT_EQ(hit.heading, "COPPER LANTERNS");
  EXPECT_EQ(hit.highlightTerm, "copper lantern");
  EXPECT_TRUE(hit.snippet.contains("names the copper lantern.")) << hit.snippet.toStdString();
  EXPECT_EQ(store.searchIndexedPageCount(), (*driver)->pageCount());
  const QList<OpenEventRow> rows = openEvents();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].strategy, "serial_extract");
  EXPECT_FALSE(QDir(TestEnvironment::cacheHome() + "/Tarnwick/PageText").exists()) << "nothing written to the cache";
}

TEST_F(DocumentIndexingTest, LongManualIsSearchableWithRankedSnippets) {
  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
  auto driver = PDFDriver::open(path);
  ASSERT_TRUE(driver.has_value()) << driver.error().message.toStdString();
  show(*driver, path);
  store.search("eigenvalue");
  waitForIndexing();

  const QList<DocumentSearchResult>& results = store.searchResults();
  ASSERT_GE(results.size(), 5);
  EXPECT_LE(results.size(), DocumentStore::searchResultLimit);
  EXPECT_TRUE(std::ranges::is_sorted(results, std::ranges::greater{}, &DocumentSearchResult::score));
  for (const DocumentSearchResult& result : results.first(5)) {
    EXPECT_TRUE(result.snippet.contains("eigenvalue", Qt::CaseInsensitive)) << result.snippet.toStdString();
    EXPECT_FALSE(result.highlightTerm.isEmpty());
    EXPECT_TRUE((*driver)->pageText(result.pageIndex).contains(result.highlightTerm));
  }
  EXPECT_EQ(store.searchIndexedPageCount(), (*driver)->pageCount());
  EXPECT_EQ(openEvents().size(), 1);
}
