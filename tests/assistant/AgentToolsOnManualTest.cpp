/*
 * Runs the document tools by name over a long real PDF. The fixture opens it, waits until its
 * index is finished and only then hands the document store to the runtime. The tests read the
 * answers back through their "### Page N" headings, once with the index in use and once while it
 * is reported as unfinished.
 */
#include "assistant/AgentController.h"

#include "assistant/AgentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PDFDriver.h"
#include "support/Waiting.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The document tools over the Octave manual (1158 pages; skipped without octave-doc).
class AgentToolsOnManualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
    Result<std::shared_ptr<PDFDriver>> opened = PDFDriver::open(path);
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    // The spy must exist before the driver is set, or an early finish signal would be missed and
    // the wait would time out.
    QSignalSpy indexed(&documents, &DocumentStore::indexingFinished);
    documents.setDriver(*opened);
    ASSERT_TRUE(waitUntil([&] { return !indexed.isEmpty(); }));
    runtime.documents = &documents;
  }
  QString run(const QString& name, const QMap<QString, QString>& input) {
    return AgentController::runTool(name, input, runtime);
  }
  // The pages of a page-excerpt block, each checked to hold the term.
  QList<int> pagesHolding(const QString& result, const QString& term) {
    QList<int> pages;
    for (const QString& line : result.split(u'\n')) {
      if (!line.startsWith("### Page ")) continue;
      // "### Page " is nine characters long, so the rest of the line is the number.
      const int page = line.mid(9).toInt();
      // Headings count pages from 1 and the driver from 0: page 5 is text(4, 4).
      EXPECT_TRUE(documents.driver()->text(page - 1, page - 1).toLower().contains(term)) << "page " << page;
      pages << page;
    }
    return pages;
  }

  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  DocumentStore documents;
  // Declared after the store it points to, so it is destroyed first.
  AgentRuntime runtime;
};

TEST_F(AgentToolsOnManualTest, FindPagesAnswersPagesThatHoldTheTermByTheIndexAndByTheScan) {
  // A partly built index could rank fewer pages, so the whole document has to be covered first.
  ASSERT_EQ(documents.searchIndexedPageCount(), documents.driver()->pageCount());
  const QList<int> ranked = pagesHolding(run("find_pages", {{"query", "eigenvalue"}}), "eigenvalue");
  // Four pages is what the tool answers when no max_pages is given.
  EXPECT_EQ(ranked.size(), 4);

  // Marks the finished index as still being built, which makes the tool scan the pages instead.
  documents.setSearchIndexing(true);
  const QList<int> scanned =
      pagesHolding(run("find_pages", {{"query", "eigenvalue"}, {"max_pages", "8"}}), "eigenvalue");
  EXPECT_EQ(scanned.size(), 8);
}

TEST_F(AgentToolsOnManualTest, ExtractingAllPagesAnswersTheFirstTwelve) {
  const QString result = run("extract_pages", {{"pages", "all"}});
  QList<int> pages;
  for (const QString& line : result.split(u'\n')) {
    if (line.startsWith("### Page ")) pages << line.mid(9).toInt();
  }
  EXPECT_EQ(pages, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

}  // namespace
