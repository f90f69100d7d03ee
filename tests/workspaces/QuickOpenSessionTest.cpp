/*
 * Checks how a quick-open session pages recent documents, starts library scans and drops results
 * that have gone stale. The fixture hands the session four functions, for reading a page, naming
 * the folders, starting a scan and deferring a step; deferred steps and open scans wait in two
 * queues. A test calls a session method, looks at the state while the work is pending, then moves
 * it on with runSteps() and finishScan(). A scan starts only once the first page has been read, so
 * runSteps() has to come before finishScan().
 */
#include "workspaces/QuickOpenSession.h"

#include <QCoreApplication>
#include <QFutureInterface>
#include <QPromise>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

namespace {
// A recent-document table of `total` rows, paged the way the database pages it, with every page
// asked for recorded.
struct FakeRecentTable {
  int total = 100;
  QList<int> offsetsAsked;

  QList<LibraryItem> page(int limit, int offset) {
    offsetsAsked << offset;
    QList<LibraryItem> items;
    // With total 79, offset 40 and limit 40 the bound is min(79, 80), so rows 40 to 78 come back:
    // 39 items, a short page. An offset at or past total gives an empty list.
    for (int i = offset; i < std::min(total, offset + limit); ++i) {
      items << LibraryItem::make(QStringLiteral("Doc %1").arg(i), QStringLiteral("/recent/%1.pdf").arg(i));
    }
    return items;
  }
};

// The session with a scheduler the test turns by hand and scans the test finishes by hand.
class QuickOpenSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QuickOpenSession::Sources sources;
    sources.loadRecentPage = [this](int limit, int offset) { return table.page(limit, offset); };
    sources.libraryFolders = [this] { return folders; };
    sources.runScan = [this](QList<QUrl> scanned) {
      scansStarted << scanned;
      auto promise = std::make_shared<QPromise<QList<QuickOpenDocument>>>();
      promise->start();
      scans.push_back(promise);
      return promise->future();
    };
    sources.yield = [this](std::function<void()> step) { steps.push_back(std::move(step)); };
    session = std::make_unique<QuickOpenSession>(std::move(sources));
  }

  // Runs every waiting step, including those the steps queue.
  void runSteps() {
    while (!steps.empty()) {
      // The step leaves the queue before it is called, so whatever it queues lands behind the
      // steps already waiting and is picked up by the same loop.
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
    }
  }
  void finishScan(const QList<QuickOpenDocument>& documents) {
    // Scans finish oldest first. A failed ASSERT here returns from this helper only; the calling
    // test runs on.
    ASSERT_FALSE(scans.empty());
    scans.front()->addResult(documents);
    scans.front()->finish();
    scans.pop_front();
    // The future's result may reach the session through the event loop, so events are run before
    // the test looks.
    QCoreApplication::processEvents();
  }
  QStringList loadedTargets() const {
    QStringList result;
    for (const auto& document : session->loadedRecentDocuments()) result << document.target;
    return result;
  }
  // The range is half open: recentTargets(0, 40) ends with /recent/39.pdf.
  static QStringList recentTargets(int from, int to) {
    QStringList result;
    for (int i = from; i < to; ++i) result << QStringLiteral("/recent/%1.pdf").arg(i);
    return result;
  }

  FakeRecentTable table;
  QList<QUrl> folders = {QUrl::fromLocalFile(QStringLiteral("/nowhere/papers"))};
  QList<QList<QUrl>> scansStarted;
  std::deque<std::shared_ptr<QPromise<QList<QuickOpenDocument>>>> scans;
  std::deque<std::function<void()>> steps;
  // Declared last, so it is destroyed first, before the table, folders and queues that its source
  // functions reach through the fixture.
  std::unique_ptr<QuickOpenSession> session;
};
}  // namespace

TEST_F(QuickOpenSessionTest, PagesComeInFortiesUntilAShortPageEndsThem) {
  // One row short of two full pages: the second page brings 39 rows, which is enough to end the
  // paging without a third read.
  table.total = 79;
  session->appear();
  EXPECT_TRUE(session->isLoadingRecentDocuments());
  EXPECT_TRUE(table.offsetsAsked.isEmpty()) << "the page is read only after the wait";
  runSteps();
  EXPECT_EQ(loadedTargets(), recentTargets(0, 40));
  EXPECT_EQ(session->recentOffset(), 40);
  EXPECT_TRUE(session->hasMoreRecentDocuments());
  EXPECT_FALSE(session->isLoadingRecentDocuments());

  session->loadMoreRecentDocuments();
  session->loadMoreRecentDocuments();  // a second ask while one waits changes nothing
  runSteps();
  EXPECT_EQ(loadedTargets(), recentTargets(0, 79));
  EXPECT_EQ(session->recentOffset(), 79);
  EXPECT_FALSE(session->hasMoreRecentDocuments());
  session->loadMoreRecentDocuments();
  runSteps();
  EXPECT_EQ(table.offsetsAsked, QList<int>({0, 40}));
}

TEST_F(QuickOpenSessionTest, AResetDuringAPagesWaitDropsThatPageAndKeepsTheFirstPageOnce) {
  session->appear();
  runSteps();
  session->loadMoreRecentDocuments();  // waits for its turn with offset 40 to read
  session->resetRecentDocuments();
  EXPECT_TRUE(session->isLoadingRecentDocuments());
  runSteps();
  EXPECT_EQ(loadedTargets(), recentTargets(0, 40));
  EXPECT_EQ(session->recentOffset(), 40);
  EXPECT_TRUE(session->hasMoreRecentDocuments());
  EXPECT_FALSE(session->isLoadingRecentDocuments());
  // The first 0 is from appear(), the second from the reset; the waiting read of offset 40 does
  // not show up.
  EXPECT_EQ(table.offsetsAsked, QList<int>({0, 0})) << "the stale page is never read";
}

TEST_F(QuickOpenSessionTest, TheScanFollowsTheFirstPageAndRunsOneAtATime) {
  session->appear();
  EXPECT_TRUE(scansStarted.isEmpty());
  runSteps();
  ASSERT_EQ(scansStarted, QList<QList<QUrl>>({folders}));
  EXPECT_TRUE(session->isScanning());
  session->scanLibrary();
  // Appearing again reads the first page anew, hence the second 0 below, but leaves the running
  // scan alone because the folders are unchanged.
  session->appear();
  runSteps();
  EXPECT_EQ(scansStarted.size(), 1) << "the same folders are not scanned twice at once";
  EXPECT_EQ(table.offsetsAsked, QList<int>({0, 0}));

  const QuickOpenDocument found{QStringLiteral("/nowhere/papers/a.pdf"), QStringLiteral("a"), std::nullopt};
  finishScan({found});
  EXPECT_FALSE(session->isScanning());
  EXPECT_EQ(session->libraryDocuments(), QList<QuickOpenDocument>({found}));
  EXPECT_EQ(session->scanMessage(), "Library folders not found: /nowhere/papers");

  session->scanLibrary();
  EXPECT_EQ(scansStarted.size(), 2);
  EXPECT_EQ(scansStarted.last(), folders);
  EXPECT_TRUE(session->scanMessage().isEmpty()) << "the footer falls back to the folders while scanning";
}

TEST_F(QuickOpenSessionTest, ChangedLibraryFoldersStartTheScanOverAndTheOldResultIsDropped) {
  session->appear();
  runSteps();
  ASSERT_EQ(scansStarted.size(), 1);
  // The folders setting changes while the first scan runs: the modal shows itself again.
  const QList<QUrl> old = folders;
  folders = {QUrl::fromLocalFile(QStringLiteral("/elsewhere"))};
  session->appear();
  runSteps();
  ASSERT_EQ(scansStarted, QList<QList<QUrl>>({old, folders}));

  // This completes the first scan, the one for the old folders, since finishScan() takes the front
  // of the queue. The second call below completes the scan for the new ones.
  finishScan({{QStringLiteral("/nowhere/papers/old.pdf"), QStringLiteral("old"), std::nullopt}});
  EXPECT_TRUE(session->isScanning()) << "the old folders' result is not the library";
  EXPECT_TRUE(session->libraryDocuments().isEmpty());
  const QuickOpenDocument found{QStringLiteral("/elsewhere/new.pdf"), QStringLiteral("new"), std::nullopt};
  finishScan({found});
  EXPECT_FALSE(session->isScanning());
  EXPECT_EQ(session->libraryDocuments(), QList<QuickOpenDocument>({found}));
  EXPECT_EQ(session->scanMessage(), "Library folders not found: /elsewhere");
}

TEST_F(QuickOpenSessionTest, TheProgressRowIsWantedOnlyOutsideTheLibraryWhileMorePagesMayExist) {
  session->appear();
  runSteps();
  EXPECT_TRUE(session->wantsMoreRecentDocuments());
  session->setScope(QuickOpenScope::library);
  EXPECT_FALSE(session->wantsMoreRecentDocuments());
  session->setScope(QuickOpenScope::recent);
  // The 40 rows already loaded were a full page, so the session can't know that it has them all
  // until the read at offset 40 returns nothing.
  table.total = 40;  // the next page is empty
  session->loadMoreRecentDocuments();
  runSteps();
  EXPECT_FALSE(session->wantsMoreRecentDocuments());
}
