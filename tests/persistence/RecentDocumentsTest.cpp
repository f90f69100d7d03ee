/*
 * Checks how the database pages, reorders, bounds and deletes recent documents, and how it
 * replaces values kept by key. The tests write through the fixture's db and read back through its
 * queries, with time coming from the fixture's clock, which they move with advance. sources cuts a
 * page down to its paths, so one comparison proves both the rows and their order.
 */
#include "DatabaseFixture.h"

#include <gtest/gtest.h>

namespace {
QStringList sources(const QList<PersistedRecentDocument>& documents) {
  QStringList result;
  for (const auto& d : documents) result << d.source;
  return result;
}
}  // namespace

TEST_F(DatabaseTest, RecentDocumentsPageNewestFirstAndReopeningMovesToTheFront) {
  for (const char* source : {"/a.pdf", "/b.epub", "/c.md"}) {
    // mid(1) drops the leading slash, so /a.pdf gets the title a.pdf.
    ASSERT_TRUE(db->recordRecentDocument(QString::fromLatin1(source).mid(1), source, "pdf"));
    // Distinct times make the order depend on when a document was opened; the last step also makes
    // the reopening below later than /c.md.
    advance(10);
  }
  EXPECT_EQ(sources(db->recentDocuments(2, 0)), QStringList({"/c.md", "/b.epub"}));
  EXPECT_EQ(sources(db->recentDocuments(2, 2)), QStringList({"/a.pdf"}));
  // Offset 2 in a newest-first list of three is the oldest row, /a.pdf.
  const qint64 firstId = db->recentDocuments(1, 2).first().id;

  ASSERT_TRUE(db->recordRecentDocument("A, second edition", "/a.pdf", "epub"));
  const auto list = db->recentDocuments(10, 0);
  EXPECT_EQ(sources(list), QStringList({"/a.pdf", "/c.md", "/b.epub"})) << "no duplicate row";
  EXPECT_EQ(list[0].id, firstId) << "the row and its id are kept";
  EXPECT_EQ(list[0].title, "A, second edition");
  EXPECT_EQ(list[0].docType, "epub");
  EXPECT_EQ(list[0].lastOpenedAt, clock.wallNow());
}

TEST_F(DatabaseTest, RecentDocumentsPagingBoundsAndTies) {
  // Same instant for all three: the later-inserted row comes first.
  for (const char* source : {"/1", "/2", "/3"}) ASSERT_TRUE(db->recordRecentDocument("t", source, "txt"));
  const struct {
    int limit, offset;
    QStringList expected;
  } cases[] = {
      {0, 0, {"/3"}},        // a limit below one still gives one row
      {-5, 0, {"/3"}},      {2, -4, {"/3", "/2"}},  // a negative offset counts as zero
      {5, 1, {"/2", "/1"}}, {5, 3, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sources(db->recentDocuments(c.limit, c.offset)), c.expected) << c.limit << " " << c.offset;
  }

  ASSERT_TRUE(db->deleteRecentDocument("/2"));
  // Deleting a path that has no row still counts as success.
  ASSERT_TRUE(db->deleteRecentDocument("/not-there"));
  EXPECT_EQ(sources(db->recentDocuments(10, 0)), QStringList({"/3", "/1"}));
}

TEST_F(DatabaseTest, AppStateValuesAreReplacedByKey) {
  EXPECT_EQ(db->appStateValue("workspace_tabs_v1"), std::nullopt);
  ASSERT_TRUE(db->setAppStateValue("workspace_tabs_v1", "[1]"));
  ASSERT_TRUE(db->setAppStateValue("reading_position_v1_abc", "{\"page\":3}"));
  // The step in time lets the updated_at check below tell the second write from the first.
  advance(5);
  ASSERT_TRUE(db->setAppStateValue("workspace_tabs_v1", "[1,2]"));
  EXPECT_EQ(db->appStateValue("workspace_tabs_v1"), "[1,2]");
  EXPECT_EQ(db->appStateValue("reading_position_v1_abc"), "{\"page\":3}");
  // Three writes to two keys leave two rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_state;"), 2);
  Statement stamp = db->prepare("SELECT updated_at FROM app_state WHERE key = 'workspace_tabs_v1';");
  ASSERT_TRUE(stamp.next());
  EXPECT_EQ(stamp.instant(0), clock.wallNow());
}
