/*
 * Checks that the texts of a document's pages are the same whether they are read one by one, by
 * parallel workers, out of the cache or by joining an extraction already running, and that the
 * reported source names the path taken. The helpers write a small PDF into the test home, open it
 * with PDFDriver and give the extractor a cache folder of the tests' own. Coroutines are run to
 * their end with QCoro::waitFor, so most tests read as plain sequences. Since the cache folder is
 * common, the tests keep to different document ids or subfolders. The last tests work on
 * PageTextCache directly, down to the JSON it accepts.
 */
#include "documents/WebTextDriver.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextCache.h"
#include "documents/text/PageTextExtractor.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

namespace {
// At four pages a worker, twelve pages leave room for three workers where there are enough cores.
// The damaged cache file further down spells out the same count, so both have to change together.
constexpr int fixturePages = 12;

// The index starts at 0 and the printed number at 1: index 0 gives "Heading 1", a blank line, then
// "Body of page 1".
QString expectedPage(int index) { return QStringLiteral("Heading %1\n\nBody of page %1").arg(index + 1); }

QStringList expectedPages() {
  QStringList pages;
  for (int i = 0; i < fixturePages; ++i) pages.append(expectedPage(i));
  return pages;
}

QString writePdf(const QString& name) {
  PdfFixtureWriter writer;
  for (int i = 0; i < fixturePages; ++i) {
    // The two texts stand far apart, at 360 and 120 on a page 400 high, and the extracted text has
    // a blank line between them, as expectedPage() spells out.
    PdfFixtureWriter::Page page{300, 400};
    page.texts = {{40, 360, 16, QStringLiteral("Heading %1").arg(i + 1)},
                  {40, 120, 12, QStringLiteral("Body of page %1").arg(i + 1)}};
    writer.pages.append(page);
  }
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  return path;
}

// The helper returns a value, so it cannot use ASSERT, which needs a void function. It records the
// failure with its message and then aborts, because no test can go on without a driver.
std::shared_ptr<PDFDriver> openPdf(const QString& path) {
  auto driver = PDFDriver::open(path);
  if (!driver) {
    ADD_FAILURE() << driver.error().message.toStdString();
    std::abort();
  }
  return *driver;
}

QString pageTextCacheFolder() { return QDir(TestEnvironment::cacheHome()).filePath("PageTextTest"); }

// Keeps the tests out of the default cache folder. Parallel reading is allowed unless a test turns
// it off.
PageTextExtractor::Options inCache(bool allowParallel = true) {
  PageTextExtractor::Options options;
  options.cacheFolder = pageTextCacheFolder();
  options.allowParallel = allowParallel;
  return options;
}

// Runs the event loop until the extraction is over. The result is empty when the request is
// refused, for example without an id or a driver.
std::optional<PageTextExtraction> extract(PageTextExtractor& extractor, const QString& id,
                                          const DocumentDriverPtr& driver,
                                          PageTextExtractor::Options options = inCache()) {
  return QCoro::waitFor(extractor.extractPageTextsWithSource(id, driver, std::move(options)));
}

// The expected source depends on the machine: with a single core even twelve pages get one worker,
// which counts as serial. Tests therefore ask here instead of naming the parallel source.
PageTextSource extractedSource(int pageCount) {
  return PageTextExtractor::parallelWorkerCount(pageCount) > 1 ? PageTextSource::parallelExtract
                                                               : PageTextSource::serialExtract;
}

// Changes chosen fields and leaves the others valid, so that a rejected cache can be put down to
// that one change. The file is closed before it is opened again, because the second opening
// truncates it.
void rewriteJson(const QString& path, const std::function<void(QJsonObject&)>& change) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
  file.close();
  change(json);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QJsonDocument(json).toJson());
}
}  // namespace

TEST(PageTextExtractor, SecondRequestDuringAnExtractionSharesIt) {
  const auto driver = openPdf(writePdf("shared.pdf"));
  PageTextExtractor extractor;
  QList<std::pair<int, int>> firstReports;
  QList<std::pair<int, int>> secondReports;
  auto firstOptions = inCache();
  // Both callbacks capture local lists by reference, so the lists have to live until both tasks
  // have been waited for below.
  firstOptions.progress = [&](int done, int total) { firstReports.append({done, total}); };
  auto secondOptions = inCache();
  secondOptions.progress = [&](int done, int total) { secondReports.append({done, total}); };

  // Both requests are made before the event loop runs, so the first is still running.
  auto first = extractor.extractPageTextsWithSource("doc", driver, firstOptions);
  // The same id is what makes this request join the first one, and its own progress callback must
  // be served all the same.
  auto second = extractor.extractPageTextsWithSource("doc", driver, secondOptions);
  const auto firstResult = QCoro::waitFor(first);
  const auto secondResult = QCoro::waitFor(second);

  EXPECT_EQ(extractor.extractionsStarted(), 1);
  ASSERT_TRUE(firstResult && secondResult);
  EXPECT_EQ(firstResult->texts, expectedPages());
  EXPECT_EQ(secondResult->texts, expectedPages());
  EXPECT_EQ(firstResult->source, extractedSource(fixturePages));
  // The joining request read nothing itself, so it has no source, and openEventStrategy() turns
  // that into "shared".
  EXPECT_EQ(secondResult->source, std::nullopt);
  EXPECT_EQ(openEventStrategy(secondResult->source), OpenEventStrategy::shared);

  for (const auto* reports : {&firstReports, &secondReports}) {
    ASSERT_FALSE(reports->isEmpty());
    // Each list must end at 12 of 12, also the one that joined.
    EXPECT_EQ(reports->last(), std::make_pair(fixturePages, fixturePages));
    // The number done may repeat from one report to the next but must not go back, so that a
    // progress bar never jumps backwards.
    for (qsizetype i = 1; i < reports->size(); ++i) EXPECT_LE((*reports)[i - 1].first, (*reports)[i].first);
  }

  // Once it is over, a new request starts a new one, which the cache answers.
  const auto third = extract(extractor, "doc", driver);
  EXPECT_EQ(extractor.extractionsStarted(), 2);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->source, PageTextSource::cacheHit);
  EXPECT_EQ(third->texts, expectedPages());
}

TEST(PageTextExtractor, SerialAndParallelReadTheSameTextsAsTheViewer) {
  const QString path = writePdf("modes.pdf");
  const auto driver = openPdf(path);
  QStringList viewer;
  // The driver's own page texts are the reference, and the extractor has to match them in both
  // modes.
  for (int i = 0; i < driver->pageCount(); ++i) viewer.append(driver->pageText(i));
  ASSERT_EQ(viewer, expectedPages());

  PageTextExtractor extractor;
  for (const bool parallel : {false, true}) {
    auto options = inCache(parallel);
    // Each mode gets a folder of its own, or the second round would be answered by the cache the
    // first one wrote and nothing would be extracted.
    options.cacheFolder = QDir(pageTextCacheFolder()).filePath(parallel ? "parallel" : "serial");
    const auto result = extract(extractor, "modes", driver, options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->texts, viewer) << "parallel " << parallel;
    EXPECT_EQ(result->source, parallel ? extractedSource(fixturePages) : PageTextSource::serialExtract);
  }
}

TEST(PageTextExtractor, WorkersTakeEveryCoreWhenThePagesAllow) {
  const int cores = std::max(1, QThread::idealThreadCount());
  // 2415 / 4 is 603, so a machine with fewer cores than that uses all of them.
  EXPECT_EQ(PageTextExtractor::parallelWorkerCount(2415), std::min(cores, 2415 / 4));
  // A hundred pages per core is far more than the four a worker needs, so the cores are the limit.
  EXPECT_EQ(PageTextExtractor::parallelWorkerCount(100 * cores), cores);
  // A few pages each at least, or the handles cost more than they save.
  EXPECT_EQ(PageTextExtractor::parallelWorkerCount(8), std::min(cores, 2));
  // 3 / 4 rounds down to 0, but there is one worker at least, also for a document without pages.
  EXPECT_EQ(PageTextExtractor::parallelWorkerCount(3), 1);
  EXPECT_EQ(PageTextExtractor::parallelWorkerCount(0), 1);
}

TEST(PageTextExtractor, StaleOrDamagedCacheIsIgnoredAndRewritten) {
  const QString path = writePdf("cached.pdf");
  const auto driver = openPdf(path);
  PageTextExtractor extractor;
  // The path is asked of the cache for the same folder and id, so the cases below spoil the very
  // file the extractor reads.
  const QString cacheFile = PageTextCache(pageTextCacheFolder()).filePath("cached");
  // The marker text differs from every fixture page, so a spoiled cache that was believed would
  // show in the texts.
  const auto bogusPages = [](int count) {
    QJsonArray pages;
    for (int i = 0; i < count; ++i) pages.append("stale");
    return pages;
  };

  // Each case starts from the good cache that the round before it left behind, and each breaks one
  // condition for trusting it.
  const struct {
    const char* name;
    std::function<void()> spoil;
  } cases[] = {
      {"another page count",
       [&] {
         rewriteJson(cacheFile, [&](QJsonObject& json) {
           // The number of pages changes along with the count, so the file agrees with itself and
           // only disagrees with the document.
           json["pageCount"] = fixturePages + 1;
           json["pages"] = bogusPages(fixturePages + 1);
         });
       }},
      {"another modification time",
       [&] {
         rewriteJson(cacheFile, [&](QJsonObject& json) { json["fileMTime"] = json["fileMTime"].toDouble() - 60; });
       }},
      {"another file size",
       [&] { rewriteJson(cacheFile, [&](QJsonObject& json) { json["fileSize"] = json["fileSize"].toDouble() + 1; }); }},
      {"another version", [&] { rewriteJson(cacheFile, [&](QJsonObject& json) { json["version"] = 2; }); }},
      {"pages that are not text",
       [&] {
         rewriteJson(cacheFile, [&](QJsonObject& json) {
           QJsonArray pages = bogusPages(fixturePages);
           // One number among twelve entries is enough to reject the whole file, although the
           // count is right.
           pages[3] = 42;
           json["pages"] = pages;
         });
       }},
      {"damaged bytes",
       [&] {
         QFile file(cacheFile);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         // Version and page count are right here, but the text breaks off inside the page list, so
         // the file must be read to its end before it is believed.
         file.write("{\"version\":1,\"pageCount\":12,\"pages\":[\"trunc");
       }},
      {"the document touched since",
       [&] {
         QFile document(path);
         ASSERT_TRUE(document.open(QIODevice::ReadWrite));
         // The time moves back an hour, not forward, so a check for a newer document would miss
         // it: the times must be equal, not merely in order.
         const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
         ASSERT_TRUE(document.setFileTime(earlier, QFileDevice::FileModificationTime));
       }},
  };

  // The first extraction fills the cache, which gives the first case something to spoil.
  ASSERT_TRUE(extract(extractor, "cached", driver));
  ASSERT_TRUE(QFile::exists(cacheFile));
  for (const auto& c : cases) {
    c.spoil();
    const auto spoiled = extract(extractor, "cached", driver);
    ASSERT_TRUE(spoiled) << c.name;
    EXPECT_EQ(spoiled->source, extractedSource(fixturePages)) << c.name;
    EXPECT_EQ(spoiled->texts, expectedPages()) << c.name;
    // The fresh texts replaced the spoiled file.
    const auto again = extract(extractor, "cached", driver);
    ASSERT_TRUE(again) << c.name;
    // The fresh extraction must have written a new file with the current stamp, or this request
    // would extract again.
    EXPECT_EQ(again->source, PageTextSource::cacheHit) << c.name;
    EXPECT_EQ(again->texts, expectedPages()) << c.name;
  }
}

TEST(PageTextExtractor, RemovedFileIsReadThroughTheOpenDocument) {
  const QString path = writePdf("removed.pdf");
  const auto driver = openPdf(path);
  ASSERT_TRUE(QFile::remove(path));
  PageTextExtractor extractor;
  const auto result = extract(extractor, "removed", driver);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->texts, expectedPages());
  // With the path gone only the driver that is already open can give the text, so the reading is
  // serial even where twelve pages would get several workers.
  EXPECT_EQ(result->source, PageTextSource::serialExtract);
  // Nothing vouches for a copy of a file that is gone.
  EXPECT_FALSE(QFile::exists(PageTextCache(pageTextCacheFolder()).filePath("removed")));
}

TEST(PageTextExtractor, OtherDriversAreReadPageByPage) {
  const QString markdownFile = QDir(TestEnvironment::home()).filePath("notes.md");
  {
    // The block closes the file before a driver or a stamp looks at it, so its size and time are
    // final.
    QFile file(markdownFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Notes\n");
  }
  const QStringList pages = {"first", "", "third"};
  // The page texts come from the given list and not from the file, whose size and modification
  // time are all the cache needs.
  const auto local = std::make_shared<WebTextDriver>(WebTextDriver::Contents{
      .title = "notes", .docType = "markdown", .pages = pages, .sourceFile = QUrl::fromLocalFile(markdownFile)});
  const auto web = std::make_shared<WebTextDriver>(
      WebTextDriver::Contents{.title = "article", .docType = "url_html", .pages = pages});
  const auto empty = std::make_shared<WebTextDriver>(WebTextDriver::Contents{.title = "empty", .docType = "txt"});

  PageTextExtractor extractor;
  const struct {
    const char* name;
    QString id;
    DocumentDriverPtr driver;
    // An empty list and no value mean different things: a document without pages succeeds with no
    // texts, while a missing id or driver is refused.
    std::optional<QStringList> texts;
    std::optional<PageTextSource> secondSource;
  } cases[] = {
      {"local file", "local", local, pages, PageTextSource::cacheHit},
      // A web page may change under the same id, so its texts are never taken from the cache.
      {"web page", "web", web, pages, PageTextSource::serialExtract},
      {"no pages", "empty", empty, QStringList{}, PageTextSource::serialExtract},
      {"no id", "", local, std::nullopt, std::nullopt},
      {"no driver", "nothing", nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The first request is waited for, so the second cannot join it and shows whether the cache
    // was filled.
    const auto first = QCoro::waitFor(extractor.extractPageTexts(c.id, c.driver, inCache()));
    EXPECT_EQ(first, c.texts) << c.name;
    const auto second = extract(extractor, c.id, c.driver);
    EXPECT_EQ(second.has_value(), c.texts.has_value()) << c.name;
    if (second) {
      EXPECT_EQ(second->source, c.secondSource) << c.name;
      EXPECT_EQ(second->texts, *c.texts) << c.name;
    }
  }
  EXPECT_FALSE(QFile::exists(PageTextCache(pageTextCacheFolder()).filePath("web")));
}

TEST(PageTextExtractor, CacheLivesUnderTheUsersCacheFolder) {
  const QString expected = QDir(TestEnvironment::cacheHome()).filePath("Tarnwick/PageText");
  EXPECT_EQ(PageTextCache().folder(), expected);
  // The id is hashed, so slashes and dots in it cannot lead out of the folder: "a/../b" becomes
  // one plain file name.
  const QString hashed = QCryptographicHash::hash("a/../b", QCryptographicHash::Sha256).toHex();
  EXPECT_EQ(PageTextCache().filePath("a/../b"), expected + "/" + hashed + ".json");
}

TEST(PageTextCache, KeepsAnyTextWhateverTheFileLayout) {
  const QString file = QDir(TestEnvironment::home()).filePath("book.pdf");
  {
    // The stamp needs a real file with a size and a time. The contents do not matter, since only
    // the stamp is compared.
    QFile book(file);
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write("%PDF-1.4");
  }
  // The entries cover what a JSON reader can stumble over: an empty page, its own syntax inside a
  // string, control characters including a null, and characters beyond 16 bits.
  const QStringList pages = {"plain", "", "quote \" backslash \\ slash / braces {[,]}",
                             "tab\tline\nreturn\r feed\f bell\x07 nul" + QString(QChar(0)), "é ß 漢字 😀 \u2028"};
  const auto stamp = PageTextStamp::ofFile(file, int(pages.size()));
  ASSERT_TRUE(stamp);
  const PageTextCache cache(pageTextCacheFolder());
  ASSERT_TRUE(cache.write("book", *stamp, pages));
  EXPECT_EQ(cache.read("book", *stamp), pages);
  // Halves of surrogate pairs, which no UTF-8 can hold, come back as they went in.
  const QStringList halves = {QString(QChar(0xD83D)) + "a", "b" + QString(QChar(0xDE00)), "", "",
                              "c" + QString(QChar(0xD800))};
  // The stamp carries the page count 5, so this list also has five entries, two of them empty.
  ASSERT_TRUE(cache.write("halves", *stamp, halves));
  EXPECT_EQ(cache.read("halves", *stamp), halves);

  // The same contents as another program might write them: spaced out, every non-ASCII
  // character escaped, an unknown field of any kind.
  const QByteArray handWritten =
      QStringLiteral(
          " {\n \"note\" : {\"by\": [\"hand\", true, null]},\n \"version\" : 1, \"pageCount\" : 5,\n"
          " \"fileSize\" : %1, \"fileMTime\" : %2,\n \"pages\" : [ \"plain\", \"\",\n"
          " \"quote \\\" backslash \\\\ slash \\/ braces {[,]}\",\n"
          " \"tab\\tline\\nreturn\\r feed\\f bell\\u0007 nul\\u0000\",\n"
          " \"\\u00e9 \\u00DF \\u6f22\\u5b57 \\ud83d\\ude00 \\u2028\" ] }\n")
          .arg(stamp->fileSize)
          .arg(stamp->fileMTime, 0, 'g', 17)
          .toUtf8();
  // The modification time is written with 17 significant digits, enough to carry a double through
  // text unchanged, so the stamp still matches. The first round has an unknown field with nested
  // brackets to skip, the second tests the layout alone.
  for (const bool withUnknownField : {true, false}) {
    QFile cached(cache.filePath("book"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray contents = handWritten;
    if (!withUnknownField) contents.replace("\"note\" : {\"by\": [\"hand\", true, null]},", "");
    cached.write(contents);
    // Closing flushes the bytes, so that the cache reads the complete file.
    cached.close();
    EXPECT_EQ(cache.read("book", *stamp), pages) << "unknown field " << withUnknownField;
  }
}
