#include "documents/text/PDFDriver.h"
#include "platform/pdf/PdfOpenAhead.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedPdfBudget.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace {
const QString firstPage = QStringLiteral("Chapter One\n\nFirst line of text\nsecond line here\n\nFar away block");

QString writeDocument(const QString& name, bool withBookmarks) {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page first{300, 400};
  first.texts = {{40, 360, 18, "Chapter One"},
                 {40, 320, 12, "First line of text"},
                 {40, 306, 12, "second line here"},
                 {40, 100, 12, "Far away block"}};
  PdfFixtureWriter::Page second{300, 400};
  second.texts = {{40, 360, 12, "Methods"}};
  writer.pages = {first, second, PdfFixtureWriter::Page{300, 400}};
  if (withBookmarks) {
    writer.outline = {{"  Chapter One ", 0, 1}, {"Details", 0, 2}, {"Nowhere", -1, 1}, {"Methods", 1, 1}};
  }
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  return path;
}

std::shared_ptr<PDFDriver> openOrFail(const QString& path) {
  auto driver = PDFDriver::open(path);
  if (!driver) {
    ADD_FAILURE() << driver.error().message.toStdString();
    std::abort();
  }
  return *driver;
}

QList<std::tuple<QString, int, int>> bookmarkEntries(const QList<Section>& sections) {
  QList<std::tuple<QString, int, int>> result;
  for (const Section& s : sections) result.append({s.title, s.pageIndex, s.level});
  return result;
}
}  // namespace

TEST(PDFDriver, DescribesTheFile) {
  const auto driver = openOrFail(writeDocument("Annual Report.v2.pdf", true));
  EXPECT_EQ(driver->title(), "Annual Report.v2");
  EXPECT_EQ(driver->pageCount(), 3);
  EXPECT_EQ(driver->docType(), "pdf");
  const QString path = QDir(TestEnvironment::home()).filePath("Annual Report.v2.pdf");
  EXPECT_EQ(driver->sourceFileURL(), QUrl::fromLocalFile(path));
  ASSERT_NE(driver->pdfDocument(), nullptr);
  EXPECT_EQ(driver->pdfDocument()->pageCount(), 3);
  EXPECT_FALSE(driver->webDocument());

  auto missing = PDFDriver::open(QDir(TestEnvironment::home()).filePath("gone.pdf"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.contains("does not exist"));
}

TEST(PDFDriver, TakesTheDocumentALaunchOpenedAhead) {
  const QString path = writeDocument("ahead.pdf", false);
  PdfOpenAhead ahead(path);
  ahead.waitForOpening();
  const auto driver = openOrFail(path);
  EXPECT_EQ(driver->pageCount(), 3);
  EXPECT_EQ(driver->pageText(0), firstPage);
  // Taken: a second driver of the file opens it for itself.
  EXPECT_FALSE(PdfOpenAhead::take(path));
  EXPECT_FALSE(*openOrFail(path)->pdfDocument() == *driver->pdfDocument());
}

TEST(PDFDriver, OutlineComesFromBookmarksElseFromInferredSections) {
  using Entries = QList<std::tuple<QString, int, int>>;
  const auto marked = openOrFail(writeDocument("marked.pdf", true));
  const Entries bookmarks = {{"Chapter One", 0, 1}, {"Details", 0, 2}, {"Methods", 1, 1}};
  EXPECT_EQ(bookmarkEntries(marked->outlineSections()), bookmarks);
  marked->setInferredSections({Section::make("Guess", 2, 1)});
  EXPECT_EQ(bookmarkEntries(marked->outlineSections()), bookmarks);

  const auto plain = openOrFail(writeDocument("plain.pdf", false));
  EXPECT_TRUE(plain->outlineSections().isEmpty());
  plain->setInferredSections({Section::make("1 Intro", 0, 1), Section::make("2.1 Methods", 1, 2)});
  EXPECT_EQ(bookmarkEntries(plain->outlineSections()), (Entries{{"1 Intro", 0, 1}, {"2.1 Methods", 1, 2}}));
}

TEST(PDFDriver, BookmarksAreReadOnceFromAnyThreadEvenWhenTheFileIsGone) {
  using Entries = QList<std::tuple<QString, int, int>>;
  const Entries bookmarks = {{"Chapter One", 0, 1}, {"Details", 0, 2}, {"Methods", 1, 1}};

  // First asked from several threads at once: each gets the whole outline.
  const auto shared = openOrFail(writeDocument("asked-together.pdf", true));
  std::vector<Entries> seen(4);
  {
    std::vector<std::jthread> threads;
    for (Entries& entriesSeen : seen) {
      threads.emplace_back([&entriesSeen, &shared] { entriesSeen = bookmarkEntries(shared->outlineSections()); });
    }
  }
  for (const Entries& entriesSeen : seen) EXPECT_EQ(entriesSeen, bookmarks);

  // The file removed before the first request: the open document still has them.
  const QString path = writeDocument("removed.pdf", true);
  const auto removed = openOrFail(path);
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(bookmarkEntries(removed->outlineSections()), bookmarks);
}

TEST(PDFDriver, TextJoinsClampedPagesAndSkipsEmptyOnes) {
  const auto driver = openOrFail(writeDocument("text.pdf", false));
  const struct {
    int from;
    int to;
    QString expected;
  } cases[] = {
      {0, 0, firstPage}, {1, 1, "Methods"}, {0, 2, firstPage + "\n\nMethods"}, {-5, 99, firstPage + "\n\nMethods"},
      {2, 2, ""},        {2, 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(driver->text(c.from, c.to), c.expected) << c.from << "-" << c.to;

  // Text handed over by the background extraction wins; a list of the wrong length does not.
  driver->setExtractedPageTexts({"one", "two"});
  EXPECT_EQ(driver->text(0, 2), firstPage + "\n\nMethods");
  driver->setExtractedPageTexts({"one", "", "three"});
  EXPECT_EQ(driver->text(0, 2), "one\n\nthree");
}

TEST(PDFDriver, ReadableTextReplacesSoftBreaksOneForOne) {
  const auto driver = openOrFail(writeDocument("readable.pdf", false));
  const QString readable = driver->readableText(0, 0);
  EXPECT_EQ(readable, "Chapter One\n\nFirst line of text second line here\n\nFar away block");
  EXPECT_EQ(readable.size(), driver->text(0, 0).size());

  driver->setExtractedPageTexts({"a\tb\nc", "hyphen-\nated\n\n\nnext", ""});
  EXPECT_EQ(driver->readableText(0, 2), "a b c\n\nhyphen- ated\n\n\nnext");
}

TEST(PDFDriver, ReadsPagesFromSeveralThreads) {
  const QString path = writeDocument("threads.pdf", true);
  const auto reference = openOrFail(path);
  const QStringList expected = {reference->pageText(0), reference->pageText(1), reference->pageText(2)};
  // A fresh driver, so that the threads race to read and remember the same pages.
  const auto driver = openOrFail(path);
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        const int page = (i + round) % 3;
        if (driver->pageText(page) != expected[page]) ++mismatches;
        if (driver->readableText(page, page).size() != expected[page].size()) ++mismatches;
      }
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(mismatches, 0);
}

// A page too slow for a turn on the window's thread reads as nothing there, and is not kept so:
// read from another thread it has its text, which the window's thread then finds.
TEST(PDFDriver, APageTooSlowForTheWindowsThreadIsNotKeptEmpty) {
  const auto driver = openOrFail(writeDocument("slow.pdf", false));
  const ScopedPdfBudget turn(PdfWorkBudget::Share::turn, ScopedPdfBudget::noTime(PdfWorkBudget::Share::turn));
  EXPECT_EQ(driver->pageText(0), QString());
  QString elsewhere;
  std::thread([&] { elsewhere = driver->pageText(0); }).join();
  EXPECT_EQ(elsewhere, firstPage);
  EXPECT_EQ(driver->pageText(0), firstPage);
}
