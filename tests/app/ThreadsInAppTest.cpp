#include "app/AppState.h"
#include "app/AppStateHolder.h"
#include "app/state/UIStore.h"
#include "app/views/RootWindowEventsSetup.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "shell/SelectionActionPopoverManager.h"
#include "support/ManualClockFixture.h"
#include "support/TextPagesDriver.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class ThreadsInAppTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock);
  }
  void TearDown() override {
    state.reset();
    ManualClockTest::TearDown();
  }

  QString open(const QString& title) {
    state->documents->setCurrentDocumentSource("/books/" + title + ".txt");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(QStringList(5, "Some page text."), title));
    return state->documents->currentDocumentId();
  }

  QStringList quotes() const {
    QStringList result;
    for (const PassageThread& thread : state->passageThreads->threads()) result << thread.quote;
    return result;
  }

  std::unique_ptr<AppState> state;
};

TEST_F(ThreadsInAppTest, CreateThreadFromTheStripShowsAndOpensTheThread) {
  const QString documentId = open("Atlas");
  PassageThreadStore& threads = *state->passageThreads;
  advance(1);
  ASSERT_TRUE(state->passageThreadController->createThread(documentId, 0, "older", threads));
  AppStateHolder::setAppState(state.get());
  state->ui->setShowThreadRail(false);

  SelectionActionPopoverManager popover;
  QString selected = QStringLiteral("  the chosen words ");
  popover.setDocumentSelection({[&] { return selected; }, [] { return std::optional<int>(3); }, {}, {}});
  QWidget root;
  new RootWindowEvents(&root, rootWindowEventsEnvironment(*state, popover));

  advance(1);
  popover.createThreadFromSelection(&state->database(), documentId);
  ASSERT_EQ(quotes(), (QStringList{"older", "the chosen words"}));
  const PassageThread created = threads.threads().last();
  EXPECT_EQ(created.pageIndex, 2);
  EXPECT_EQ(threads.selectedThreadId(), created.id);
  EXPECT_EQ(threads.expandedThreadIds(), QSet<QString>{created.id});
  EXPECT_EQ(threads.pendingComposerActivation(), created.id) << "the composer takes the keyboard";
  EXPECT_TRUE(state->ui->showThreadRail());

  // The same quote again is refused: nothing is added or opened.
  threads.setSelectedThreadId(std::nullopt);
  threads.setPendingComposerActivation(std::nullopt);
  popover.createThreadFromSelection(&state->database(), documentId);
  EXPECT_EQ(threads.threads().size(), 2);
  EXPECT_FALSE(threads.selectedThreadId());
  EXPECT_FALSE(threads.pendingComposerActivation());

  // A thread of a document the store does not show: the store shows that document's threads.
  selected = QStringLiteral("elsewhere");
  popover.createThreadFromSelection(&state->database(), QStringLiteral("other-document"));
  EXPECT_EQ(threads.currentDocumentId(), "other-document");
  EXPECT_EQ(quotes(), QStringList{"elsewhere"});
  EXPECT_EQ(threads.selectedThreadId(), threads.threads().value(0).id);
}

TEST_F(ThreadsInAppTest, TheShownDocumentsThreadsFollowTheDriver) {
  const QString atlas = open("Atlas");
  PassageThreadController& controller = *state->passageThreadController;
  PassageThreadStore& threads = *state->passageThreads;
  const std::optional<PassageThread> mark = controller.createThread(atlas, 1, "a mark", threads);
  ASSERT_TRUE(mark);
  controller.comments(mark->id, threads);

  open("Diary");
  EXPECT_TRUE(threads.threads().isEmpty());
  EXPECT_TRUE(threads.commentsByThreadId().isEmpty());
  EXPECT_EQ(threads.currentDocumentId(), state->documents->currentDocumentId());

  open("Atlas");
  EXPECT_EQ(quotes(), QStringList{"a mark"});

  state->documents->setDriver(nullptr);
  EXPECT_TRUE(threads.threads().isEmpty());
  EXPECT_FALSE(threads.currentDocumentId());
}
