/*
 * Checks how passage threads are opened, stepped through, closed, moved, archived and commented
 * on, with the fixture's controller changing both a store and a database. Most tests make threads
 * with the fixture's helper, call the controller, then compare the store's lists and ids, and
 * sometimes the database rows, with what the call should leave. The store holds one document's
 * threads at a time and caches comments by thread id, so loading again or switching document
 * decides what a later read sees. The last tests need no fixture: they check how anchors are
 * chosen from page text and how comment payloads turn into JSON and back.
 */
#include "documents/text/BestGroundingSentence.h"
#include "support/TextPagesDriver.h"
#include "threads/ThreadsFixture.h"
#include "threads/records/AgentErrorPayload.h"
#include "threads/records/PassageThreadQuizAction.h"

#include <QSignalSpy>

TEST_F(ThreadsTest, SteppingFollowsReadingOrderAndWrapsAround) {
  const PassageThread a = thread(2, "alpha");
  const PassageThread b = thread(0, "beta");
  const PassageThread c = thread(2, "gamma");
  ASSERT_EQ(storeIds(), (QList<QString>{a.id, b.id, c.id})) << "the store keeps creation order";

  // Reading order goes by page, so it is b (page 0), then a and c (both page 2). Starting at a,
  // three steps give c, wrap round to b, then return to a.
  store.setSelectedThreadId(a.id);
  QList<QString> visited;
  for (int i = 0; i < 3; ++i) {
    controller.openNextThread(store);
    visited << store.selectedThreadId().value_or("");
  }
  EXPECT_EQ(visited, (QList<QString>{c.id, b.id, a.id}));
  // The loop ended on a, so one step back lands on b. The expanded set then holds b alone:
  // stepping replaces what was expanded instead of adding to it.
  controller.openPreviousThread(store);
  EXPECT_EQ(store.selectedThreadId(), b.id);
  EXPECT_EQ(store.expandedThreadIds(), QSet<QString>{b.id});
  EXPECT_EQ(store.emphasizedThreadId(), b.id);
  EXPECT_FALSE(store.pendingComposerActivation()) << "stepping never takes the keyboard";

  // Nothing selected: next opens the first in reading order, previous the last.
  store.setSelectedThreadId(std::nullopt);
  controller.openNextThread(store);
  EXPECT_EQ(store.selectedThreadId(), b.id);
  // An id that matches no thread counts as no selection, so stepping back opens c, the last in
  // reading order, and does not fail.
  store.setSelectedThreadId(QStringLiteral("gone"));
  controller.openPreviousThread(store);
  EXPECT_EQ(store.selectedThreadId(), c.id);
}

TEST_F(ThreadsTest, OneThreadDoesNotStep) {
  const PassageThread only = thread(1, "only");
  store.setSelectedThreadId(only.id);
  // The spy counts signals from its construction on, so the selection made just above is not
  // counted. With one thread both steps must return without touching the store: reopening the same
  // thread would already emit a change.
  QSignalSpy changes(&store, &Store::changed);
  controller.openNextThread(store);
  controller.openPreviousThread(store);
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(ThreadsTest, AVisibleThreadPrefersTheLastClosedOne) {
  const PassageThread top = thread(0, "top");
  const PassageThread lower = thread(0, "lower");
  // The mark of lower sits at 300 and that of top at 40, so position alone would pick top.
  store.setVisibleAnchors({{lower.id, 300, 600, false}, {top.id, 40, 600, false}});
  controller.openThread(lower.id, store, false);
  controller.closeThread(lower.id, store);
  EXPECT_EQ(store.lastClosedThreadId(), lower.id);
  EXPECT_FALSE(store.selectedThreadId());
  EXPECT_TRUE(store.expandedThreadIds().isEmpty());

  controller.openVisibleThread(store);
  EXPECT_EQ(store.selectedThreadId(), lower.id) << "the last closed mark wins over the topmost";

  // Scrolled out of view: the topmost mark's thread.
  controller.closeThread(lower.id, store);
  store.setVisibleAnchors({{top.id, 40, 600, false}});
  controller.openVisibleThread(store);
  EXPECT_EQ(store.selectedThreadId(), top.id);

  // With no visible anchors there is nothing to open, and the selection stays empty even though a
  // last closed thread is still remembered.
  store.setSelectedThreadId(std::nullopt);
  store.setVisibleAnchors({});
  controller.openVisibleThread(store);
  EXPECT_FALSE(store.selectedThreadId());
}

TEST_F(ThreadsTest, OpeningFreezesOnlyItsOwnMarkAndShowsTheRail) {
  UIStore ui;
  ui.setShowThreadRail(false);
  UIStore* window = nullptr;
  // The lambda captures the local pointer by reference, so the later assignment to it reaches the
  // controller without registering again. While it returns null, opening a thread must still work
  // and just leave the rail alone.
  controller.setWindowUI([&] { return window; });
  const PassageThread first = thread(0, "first");
  const PassageThread second = thread(1, "second");

  store.setVisibleAnchors({{second.id, 90, 500, true}, {first.id, 10, 500, false}});
  // The entry for first is frozen at 5 beforehand. Opening second has to drop it and freeze second
  // at its current visible position, 90, so exactly one key remains.
  store.setFrozenAnchors({{first.id, {first.id, 5, 500, false}}});
  controller.openThread(second.id, store, true);
  EXPECT_FALSE(ui.showThreadRail()) << "before the window is shown there is no rail to show";
  EXPECT_EQ(store.frozenAnchors().keys(), QList<QString>{second.id});
  EXPECT_EQ(store.frozenAnchors().value(second.id), (PassageThreadAnchorPosition{second.id, 90, 500, true}));
  EXPECT_EQ(store.pendingComposerActivation(), second.id);

  window = &ui;
  // Opening without activation selects the thread but leaves an earlier composer request in place,
  // so the pending id can differ from the selected one.
  controller.openThread(first.id, store, false);
  EXPECT_TRUE(ui.showThreadRail());
  EXPECT_EQ(store.pendingComposerActivation(), second.id) << "only an activating open asks for the keyboard";

  // Closing clears what names the thread and keeps the emphasis.
  store.setActiveThreadId(first.id);
  store.setPinnedThreadId(first.id);
  controller.closeThread(first.id, store);
  EXPECT_FALSE(store.activeThreadId());
  EXPECT_FALSE(store.pinnedThreadId());
  EXPECT_TRUE(store.frozenAnchors().isEmpty());
  EXPECT_EQ(store.emphasizedThreadId(), first.id);
}

TEST_F(ThreadsTest, ReAnchoringRefusesAnotherThreadsAnchorAndBlankQuotes) {
  const PassageThread held = thread(3, "held quote");
  const PassageThread moving = thread(1, "moving quote");

  // Page 3 with this quote already belongs to held, and a page and quote pair may belong to one
  // thread only. The next call fails because its quote is blank once trimmed.
  EXPECT_FALSE(controller.reAnchorThread(moving.id, 3, "held quote", store));
  EXPECT_FALSE(controller.reAnchorThread(moving.id, 4, " \n ", store));
  // A refused move must leave both copies alone, so the store entry and the database rows are each
  // compared with the original values.
  EXPECT_EQ(store.threads()[1], moving);
  EXPECT_EQ(database->passageThreads(documentId, std::nullopt, false), (QList<PassageThread>{held, moving}));

  // The quote is trimmed before it is stored. The creation time stays, and since the store sorts
  // by it, the thread keeps index 1 although its page changed from 1 to 5.
  EXPECT_TRUE(controller.reAnchorThread(moving.id, 5, "  new place  ", store));
  EXPECT_EQ(store.threads()[1].pageIndex, 5);
  EXPECT_EQ(store.threads()[1].quote, "new place");
  EXPECT_EQ(store.threads()[1].createdAt, moving.createdAt);
  // Calling value(0) on an empty list gives a default thread, so a move that never reached the
  // database shows up as a failed comparison and not as an out of range access.
  EXPECT_EQ(database->passageThreads(documentId, 5, false).value(0).quote, "new place");
}

TEST_F(ThreadsTest, ArchivingKeepsTheUIFieldsAndAFailedArchiveKeepsTheThread) {
  const PassageThread open = thread(0, "open one");
  const PassageThread other = thread(1, "other one");
  controller.openThread(open.id, store, true);
  ASSERT_TRUE(controller.appendComment(controller.makeComment(open.id, "user", "note"), store));

  // Archiving takes the thread out of the list only. The selected, expanded and pending ids still
  // name it afterwards, so code that follows those ids can meet one with no entry in threads().
  EXPECT_TRUE(controller.archiveThread(open.id, store));
  EXPECT_EQ(storeIds(), QList<QString>{other.id});
  EXPECT_EQ(store.selectedThreadId(), open.id);
  EXPECT_EQ(store.expandedThreadIds(), QSet<QString>{open.id});
  EXPECT_EQ(store.pendingComposerActivation(), open.id);
  EXPECT_EQ(store.commentsByThreadId().value(open.id).size(), 1) << "its comments stay";
  controller.loadThreads(documentId, store);
  EXPECT_EQ(storeIds(), QList<QString>{other.id}) << "an archived thread is never loaded again";

  // From here on database writes fail. The store may drop a thread only after the write succeeded,
  // otherwise the list and the database would disagree.
  makeWritesFail();
  EXPECT_FALSE(controller.archiveThread(other.id, store));
  EXPECT_EQ(storeIds(), QList<QString>{other.id}) << "the thread would come back on the next load";
}

TEST_F(ThreadsTest, CommentsAreReadOncePerLoadAndAFailedInsertIsNotShown) {
  const PassageThread quiet = thread(0, "quiet");
  // The first read goes to the database and stores its result under the thread id, even when it is
  // empty. The presence of the key, not the size of the list, tells whether a thread was read.
  EXPECT_TRUE(controller.comments(quiet.id, store).isEmpty());
  ASSERT_TRUE(store.commentsByThreadId().contains(quiet.id)) << "an empty result is cached too";

  // Written behind the store's back: unseen until the next load.
  const PassageThreadComment direct = controller.makeComment(quiet.id, "user", "written elsewhere");
  ASSERT_TRUE(database->insertPassageThreadComment(direct));
  EXPECT_TRUE(controller.comments(quiet.id, store).isEmpty());
  // Loading the threads empties the comment cache without filling it again; the next comments()
  // call reads the row that was inserted directly.
  controller.loadThreads(documentId, store);
  EXPECT_TRUE(store.commentsByThreadId().isEmpty());
  EXPECT_EQ(controller.comments(quiet.id, store), QList<PassageThreadComment>{direct});

  // Each of the three ways to add a comment must report failure and leave the cached list as it
  // was, so the user never sees a comment that the next load would lose.
  makeWritesFail();
  EXPECT_FALSE(controller.appendComment(controller.makeComment(quiet.id, "user", "lost"), store));
  EXPECT_FALSE(controller.appendAgentError(quiet.id, "timeout", "@agent why", store));
  EXPECT_FALSE(controller.injectDemoProofMap(quiet.id, store));
  EXPECT_EQ(store.commentsByThreadId().value(quiet.id), QList<PassageThreadComment>{direct});
}

TEST_F(ThreadsTest, NewThreadsJoinInCreationOrderOrReloadTheirDocument) {
  const PassageThread later = thread(4, "later");
  // Another creator wrote an older thread (its clock was behind): it sorts before.
  PassageThread earlier{"EARLIER", documentId, 0, "earlier", later.createdAt.addSecs(-30), std::nullopt};
  ASSERT_TRUE(database->insertPassageThread(earlier));
  // The new thread is put in its place by creation time, not appended: being 30 seconds older than
  // later, it comes first.
  controller.addCreatedThread(earlier, store);
  EXPECT_EQ(storeIds(), (QList<QString>{earlier.id, later.id}));

  // Refused: the same anchor again.
  EXPECT_FALSE(controller.createThread(documentId, 4, "later", store));
  EXPECT_EQ(store.threads().size(), 2);

  // A thread of another document makes the store show that document.
  controller.comments(later.id, store);
  const PassageThread elsewhere = thread(0, "elsewhere", "other-doc");
  EXPECT_EQ(store.currentDocumentId(), "other-doc");
  EXPECT_EQ(storeIds(), QList<QString>{elsewhere.id});
  EXPECT_TRUE(store.commentsByThreadId().isEmpty());
}

TEST_F(ThreadsTest, ResetLeavesTheComposerFields) {
  thread(0, "one");
  // These values are set so that the checks after reset() can tell cleared fields from kept ones:
  // the query and the thinking ids go, while the composer flag and the scroll counter keep what
  // was set here.
  store.setSearchQuery("q");
  store.setActiveComposerEmpty(false);
  store.setScrollActiveCommentSignal(3);
  store.setThinkingThreadIds({"x"});
  store.reset();
  EXPECT_TRUE(store.threads().isEmpty());
  EXPECT_FALSE(store.currentDocumentId());
  EXPECT_TRUE(store.searchQuery().isEmpty());
  EXPECT_TRUE(store.thinkingThreadIds().isEmpty());
  EXPECT_FALSE(store.activeComposerEmpty());
  EXPECT_EQ(store.scrollActiveCommentSignal(), 3);
}

TEST(PassageThreadAnchors, QuestionsAnchorOnGroundingSentencesThenLongSentences) {
  const QString kiln = QStringLiteral("The kiln fires the clay pots at night. Short one.");
  const QString glaze = QStringLiteral("Glaze recipes need silica and alumina in balance. Tiny.");
  const TextPagesDriver book({kiln, glaze, QString()}, "Pots");
  const TextPagesDriver leaflet({QStringLiteral("Nothing here matches at all today. Ok.")}, "Leaflet");
  // Each case follows one step of the search: the given page's text, then the other pages, then
  // the first long sentence of the page, and last the trimmed question. When another page grounds
  // the question, the anchor's page changes too, here from 0 to 1.
  const struct {
    const char* name;
    const char* question;
    int page;
    std::optional<QString> pageText;
    const DocumentDriver* driver;
    PassageThreadController::Anchor expected;
  } cases[] = {
      {"the current page grounds it",
       "when does the kiln fire pots?",
       0,
       kiln,
       &book,
       {0, "The kiln fires the clay pots at night."}},
      {"another page grounds it",
       "silica alumina balance",
       0,
       kiln,
       &book,
       {1, "Glaze recipes need silica and alumina in balance."}},
      {"one page without a grounding sentence: its first long sentence",
       "what about glaze?",
       0,
       leaflet.text(0, 0),
       &leaflet,
       {0, "Nothing here matches at all today."}},
      {"no page text and nothing grounds: the question",
       "  unrelated words  ",
       2,
       std::nullopt,
       &book,
       {2, "unrelated words"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassageThreadController::anchor(c.question, c.page, c.pageText, c.driver), c.expected) << c.name;
  }
}

TEST(PassageThreadAnchors, CitedQuotesAreLocatedOnThePreferredPageFirst) {
  const QString sentence = QStringLiteral("Mitochondria produce most of the cell's energy supply.");
  // Pages 1 and 3 hold the same sentence, and page 2 uses many of its words in another order. This
  // separates finding the quote's exact words from merely grounding it, and shows which page wins
  // when several qualify.
  const TextPagesDriver book({QStringLiteral("Chapter one talks about nothing much at all."), sentence,
                              QStringLiteral("Energy supply of the cell comes from mitochondria, they say."), sentence},
                             "Cells");
  // A usable preferred page is tried first: 3 wins although page 1 holds the same words. Preferred
  // pages of -1 and 9 lie outside the document and are ignored, so the search runs from the start
  // and finds page 1. Case does not matter when looking for the words.
  const struct {
    const char* name;
    const char* quote;
    std::optional<int> preferred;
    std::optional<int> expected;
  } cases[] = {
      {"preferred page holding it", "mitochondria produce most", 3, 3},
      {"preferred page grounding it", "cell energy supply mitochondria", 2, 2},
      {"negative preferred page: first page holding it", "MITOCHONDRIA PRODUCE", -1, 1},
      {"preferred page past the end", "mitochondria produce", 9, 1},
      {"no page holds it: the first that grounds it", "energy supply mitochondria cell", std::nullopt, 1},
      // Page 1 grounds this quote too: every page is searched for the words themselves first.
      {"a later page holding it wins over an earlier one grounding it",
       "energy supply of the cell comes from mitochondria", std::nullopt, 2},
      {"nowhere", "volcanic basalt", 0, std::nullopt},
      {"blank quote", "   ", 0, std::nullopt},
  };
  ASSERT_TRUE(bestGroundingSentence(sentence, QStringLiteral("energy supply of the cell comes from mitochondria")))
      << "the case below needs an earlier page that grounds the quote";
  for (const auto& c : cases) {
    EXPECT_EQ(PassageThreadController::resolveAnchorPage(c.quote, c.preferred, &book), c.expected) << c.name;
  }
  // Without a document there is nothing to search, so a null driver gives no page.
  EXPECT_EQ(PassageThreadController::resolveAnchorPage("mitochondria", 0, nullptr), std::nullopt);
}

TEST(PassageThreadRecords, CommentPayloadsNeedEveryKey) {
  const PassageThreadQuizAction action{"doc", 3, 5, "mixed", 6, QStringLiteral("Pages 3–5")};
  // The bytes are compared whole, so key order matters. QJsonObject would sort the keys by name
  // and put label second, so the writer must keep this order itself. The dash in the label is
  // written as plain UTF-8, not escaped.
  EXPECT_EQ(action.toJson(),
            QStringLiteral("{\"documentId\":\"doc\",\"pageStart\":3,\"pageEnd\":5,\"quizType\":\"mixed\","
                           "\"questionCount\":6,\"label\":\"Pages 3–5\"}")
                .toUtf8());
  EXPECT_EQ(PassageThreadQuizAction::fromJson(action.toJson()), action);
  EXPECT_FALSE(PassageThreadQuizAction::fromJson(R"({"documentId":"d","pageStart":1,"pageEnd":2,"quizType":"t",
    "questionCount":6})"));
  // A page of 1.5 makes the whole payload unreadable; it is not rounded.
  EXPECT_FALSE(PassageThreadQuizAction::fromJson(R"({"documentId":"d","pageStart":1.5,"pageEnd":2,"quizType":"t",
    "questionCount":6,"label":"l"})"));

  const AgentErrorPayload error{"@agent why?", "Timed out"};
  EXPECT_EQ(error.toJson(), QByteArray(R"({"retryText":"@agent why?","message":"Timed out"})"));
  EXPECT_EQ(AgentErrorPayload::fromJson(error.toJson()), error);
  EXPECT_FALSE(AgentErrorPayload::fromJson(R"({"retryText":"x"})"));
  EXPECT_FALSE(AgentErrorPayload::fromJson(R"({"retryText":"x","message":2})"));
}
