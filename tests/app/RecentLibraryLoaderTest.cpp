#include "app/AppState.h"
#include "documents/LibraryItem.h"
#include "persistence/Database.h"
#include "support/ManualClockFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
// An in-memory database with a few recent documents stamped by the manual clock.
class RecentLibraryLoaderTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    db = std::make_unique<Database>(QStringLiteral(":memory:"), FailureReporter{}, clock);
    ASSERT_TRUE(db->isOpen());
  }
  void record(const QString& title, const QString& source) {
    ASSERT_TRUE(db->recordRecentDocument(title, source, QStringLiteral("pdf")));
    advance(1);
  }
  static QStringList sources(const QList<LibraryItem>& items) {
    QStringList result;
    for (const LibraryItem& item : items) result << item.source;
    return result;
  }

  std::unique_ptr<Database> db;
};
}  // namespace

TEST_F(RecentLibraryLoaderTest, PagesAreNewestFirstWithFreshIdsOnEveryLoad) {
  for (int i = 0; i < 5; ++i) record(QStringLiteral("Doc %1").arg(i), QStringLiteral("/docs/%1.pdf").arg(i));
  const QList<LibraryItem> first = AppState::loadRecentLibraryItems(*db, 2, 1);
  const QList<LibraryItem> again = AppState::loadRecentLibraryItems(*db, 2, 1);
  EXPECT_EQ(sources(first), QStringList({"/docs/3.pdf", "/docs/2.pdf"}));
  ASSERT_EQ(again.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(again[i].title, first[i].title);
    EXPECT_EQ(again[i].source, first[i].source);
    EXPECT_NE(again[i].id, first[i].id);
  }

  const qint64 huge = qint64(std::numeric_limits<qint32>::max()) + 7;
  const struct {
    qint64 limit, offset;
    QStringList expected;
  } cases[] = {
      {0, 0, {"/docs/4.pdf"}},
      {-3, -9, {"/docs/4.pdf"}},
      {10, 5, {}},
      {10, huge, {}},  // an offset beyond 32 bits is not wrapped round to a small one
      {huge, 3, {"/docs/1.pdf", "/docs/0.pdf"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sources(AppState::loadRecentLibraryItems(*db, c.limit, c.offset)), c.expected)
        << c.limit << " " << c.offset;
  }
}

TEST_F(RecentLibraryLoaderTest, RowsMissingATitleOrSourceAreLeftOut) {
  // A table from a schema that let the columns be empty.
  ASSERT_TRUE(db->prepare("DROP TABLE recent_document;").run());
  ASSERT_TRUE(db->prepare("CREATE TABLE recent_document (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, "
                          "source TEXT, doc_type TEXT, last_opened_at REAL);")
                  .run());
  ASSERT_TRUE(db->prepare("INSERT INTO recent_document (title, source, doc_type, last_opened_at) VALUES "
                          "('Kept', '/kept.pdf', 'pdf', 1), (NULL, '/untitled.pdf', 'pdf', 2), "
                          "('No source', NULL, 'pdf', 3), ('Also kept', '/also.md', 'markdown', 4);")
                  .run());
  const QList<LibraryItem> items = AppState::loadRecentLibraryItems(*db, 40, 0);
  EXPECT_EQ(sources(items), QStringList({"/also.md", "/kept.pdf"}));
  EXPECT_EQ(items.first().title, "Also kept");
}

TEST_F(RecentLibraryLoaderTest, AnUnavailableDatabaseGivesAnEmptyPage) {
  Database closed(QStringLiteral("/proc/no-such-place/recent.sqlite"), FailureReporter{}, clock);
  ASSERT_FALSE(closed.isOpen());
  EXPECT_TRUE(AppState::loadRecentLibraryItems(closed, 40, 0).isEmpty());
}
