/*
 * Checks the storage of passage threads and their comments through the fixture's database, reading
 * results back with the typed queries and with raw row counts. A thread is anchored by document,
 * page and exact quote, and an active thread holds its anchor alone. Archiving frees the anchor
 * and hides the thread and its comments from reads that don't ask for archived ones. Threads come
 * from a helper that steps the fixture's clock first, so the order of building them is also their
 * order in time.
 */
#include "DatabaseFixture.h"

#include <gtest/gtest.h>

class PassageThreadStorageTest : public DatabaseTest {
 protected:
  PassageThread thread(const QString& id, const QString& doc, int page, const QString& quote) {
    advance(1);  // each thread a second newer than the last
    // With no archive time the thread starts out active, so it takes part in the anchor rule as
    // soon as it is inserted.
    return {id, doc, page, quote, clock.wallNow(), std::nullopt};
  }
  QStringList ids(const QList<PassageThread>& threads) {
    QStringList result;
    for (const auto& t : threads) result << t.id;
    return result;
  }
};

TEST_F(PassageThreadStorageTest, OneActiveThreadPerExactAnchor) {
  ASSERT_TRUE(db->insertPassageThread(thread("T1", "doc", 2, "The cell membrane")));
  const struct {
    const char* id;
    const char* doc;
    int page;
    const char* quote;
    bool stored;
  } cases[] = {
      {"T2", "doc", 2, "The cell membrane", false},   // same anchor
      {"T1", "doc", 9, "elsewhere", false},            // same id
      {"T3", "doc", 3, "The cell membrane", true},     // another page
      {"T4", "doc", 2, "the cell membrane", true},     // letter case counts
      {"T5", "doc", 2, "The cell  membrane", true},    // white space counts
      {"T6", "other", 2, "The cell membrane", true},   // another document
  };
  // Accepted rows stay in the table for the cases after them, and T1 remains active throughout, so
  // both refusals collide with T1.
  for (const auto& c : cases) {
    EXPECT_EQ(db->insertPassageThread(thread(c.id, c.doc, c.page, c.quote)), c.stored) << c.id;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM passage_thread WHERE document_id = 'doc' AND page_index = 2 "
                  "AND quote = 'The cell membrane';"),
            1);

  ASSERT_TRUE(db->archivePassageThread("T1", clock.wallNow()));
  EXPECT_TRUE(db->insertPassageThread(thread("T2", "doc", 2, "The cell membrane")))
      << "an archived thread no longer holds its anchor";
  // T7 is a new id, so only the anchor that T2 has just taken can refuse it.
  EXPECT_FALSE(db->insertPassageThread(thread("T7", "doc", 2, "The cell membrane")));
}

TEST_F(PassageThreadStorageTest, ListsFilterByDocumentPageAndArchiveOldestFirst) {
  // A braced list is evaluated left to right, so A is the oldest and D the newest; the expected
  // orders rest on this.
  for (const auto& t : {thread("A", "doc", 0, "q1"), thread("B", "doc", 1, "q2"), thread("C", "other", 0, "q3"),
                        thread("D", "doc", 0, "q4")}) {
    ASSERT_TRUE(db->insertPassageThread(t));
  }
  const QDateTime archivedAt = clock.wallNow();
  ASSERT_TRUE(db->archivePassageThread("D", archivedAt));

  // An absent document or page drops that filter: page 0 alone finds A and C in two documents,
  // while D is archived and left out.
  const struct {
    std::optional<QString> doc;
    std::optional<int> page;
    bool includeArchived;
    QStringList expected;
  } cases[] = {
      {"doc", std::nullopt, false, {"A", "B"}},
      {"doc", 0, false, {"A"}},
      {"doc", 0, true, {"A", "D"}},
      {std::nullopt, 0, false, {"A", "C"}},
      {std::nullopt, std::nullopt, true, {"A", "B", "C", "D"}},
      {"missing", std::nullopt, true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(db->passageThreads(c.doc, c.page, c.includeArchived)), c.expected)
        << c.doc.value_or("-").toStdString() << " " << c.page.value_or(-1) << " " << c.includeArchived;
  }
  const auto all = db->passageThreads("doc", 0, true);
  EXPECT_FALSE(all[0].isArchived());
  EXPECT_EQ(all[1].archivedAt, archivedAt);
  EXPECT_EQ(all[1].quote, "q4");
}

TEST_F(PassageThreadStorageTest, ReanchoringRespectsTheAnchorRule) {
  ASSERT_TRUE(db->insertPassageThread(thread("A", "doc", 0, "first")));
  ASSERT_TRUE(db->insertPassageThread(thread("B", "doc", 1, "second")));
  EXPECT_FALSE(db->updatePassageThreadAnchor("missing", 3, "x"));
  // The refusal must leave B as it was, since the next call still moves it.
  EXPECT_FALSE(db->updatePassageThreadAnchor("B", 0, "first")) << "A still holds that anchor";
  EXPECT_TRUE(db->updatePassageThreadAnchor("B", 4, "found passage"));
  const auto b = db->passageThreads("doc", 4, false);
  ASSERT_EQ(b.size(), 1);
  EXPECT_EQ(b[0].id, "B");
  EXPECT_EQ(b[0].quote, "found passage");
}

TEST_F(PassageThreadStorageTest, CommentsRoundTripAndHideWithTheirArchivedThread) {
  ASSERT_TRUE(db->insertPassageThread(thread("T", "doc", 0, "q")));
  PassageThreadComment plain{"C1", "T", "user", "Why?", std::nullopt, clock.wallNow(), std::nullopt};
  advance(1);
  PassageThreadComment full{"C2", "T", "agent", "Because.", R"([{"id":"s1"}])", clock.wallNow(), R"({"kind":"flow"})"};
  ASSERT_TRUE(db->insertPassageThreadComment(full));
  ASSERT_TRUE(db->insertPassageThreadComment(plain));  // inserted later, but older
  EXPECT_FALSE(db->insertPassageThreadComment(plain)) << "an id in use is not stored again";
  // Inserting does not require the thread to exist; it is reading that leaves such a comment out.
  ASSERT_TRUE(
      db->insertPassageThreadComment({"C3", "ghost", "user", "orphan", std::nullopt, clock.wallNow(), std::nullopt}));

  EXPECT_EQ(db->passageThreadComments("T", false), QList<PassageThreadComment>({plain, full}));
  // Absent JSON has to be stored as NULL, not as empty text.
  EXPECT_EQ(count("SELECT COUNT(*) FROM passage_thread_comment WHERE id = 'C1' AND citations_json IS NULL "
                  "AND artifact_json IS NULL;"),
            1);
  EXPECT_TRUE(db->passageThreadComments("ghost", true).isEmpty()) << "comments of a missing thread never show";

  ASSERT_TRUE(db->archivePassageThread("T", clock.wallNow()));
  EXPECT_TRUE(db->passageThreadComments("T", false).isEmpty());
  EXPECT_EQ(db->passageThreadComments("T", true).size(), 2);

  ASSERT_TRUE(db->deletePassageThreadComments("T"));
  EXPECT_TRUE(db->passageThreadComments("T", true).isEmpty());
  // The row left is C3, so the deletion touched only the comments of T.
  EXPECT_EQ(count("SELECT COUNT(*) FROM passage_thread_comment;"), 1);
}
