/*
 * Runs the passage thread cards inside a whole window, from writing a thread and its comments to
 * what the widgets then show. Threads reach the window through the shared state: written by the
 * controller, or put in the database and handed to the state, then drawn as a compact card in the
 * rail or an expanded one in the modal. The tests look widgets up under the root instead of
 * keeping them from setup, so pending events must run, or a wait must succeed, between a change
 * and its lookup. Size checks read the live scroll area, and scrolling is stepped by hand through
 * an animation driver.
 */
#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/views/controls/EmptyStateView.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "support/InWindowFixture.h"
#include "support/ManualAnimationDriver.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/views/ExpandedPassageThreadView.h"
#include "threads/views/PassageThreadCardView.h"
#include "threads/views/PassageThreadMarksOverlay.h"
#include "threads/views/PassageThreadRail.h"
#include "threads/views/ThreadComposerView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace thread_cards_in_window {

// The window as the application builds it, over a text of six pages.
class ThreadCardsInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override { return {.size = {1280, 860}, .documentArea = WindowParts::DocumentArea::empty}; }
  void SetUp() override {
    // The base setup goes first because the lines after it already use the state.
    InWindowTest::SetUp();
    state->documents->setCurrentDocumentSource("/books/Rivers.txt");
    // All six pages carry the same sentence, so the quote the tests use is found on whichever page
    // index they give.
    state->documents->setDriver(std::make_shared<TextPagesDriver>(QStringList(6, "Rivers carry silt."), "Rivers"));
    // Read only after the source and driver are set; the tests file their threads under this id.
    documentId = state->documents->currentDocumentId();
    QCoreApplication::processEvents();
  }
  // The card shown expanded, in the modal; null when there is none.
  PassageThreadCardView* expandedCard() const {
    // The search covers the whole window and can also meet a rail card of the same thread, so the
    // presentation decides.
    for (PassageThreadCardView* card : root->findChildren<PassageThreadCardView*>()) {
      if (card->presentation() == PassageThreadCardView::Presentation::expanded) return card;
    }
    return nullptr;
  }

  // The row of the comment, wholly inside the conversation's visible part.
  static bool shownWhole(PassageThreadCardView* card, const QString& commentId) {
    // A missing row gives false, not a failure, so this can be polled before the row exists. The
    // row's rectangle is moved into viewport coordinates first: in a viewport 200 high, a row 60
    // high at y 150 ends at 210 and does not count.
    QWidget* row = card->rowFor(commentId);
    QWidget* viewport = card->conversation()->viewport();
    return row && viewport->rect().contains(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()));
  }
  // Every row in view, none hidden under a scroll bar.
  static bool holdsAll(PassageThreadCardView* card) {
    QScrollArea* scroll = card->conversation();
    // The first test rules out hidden content, the second rules out spare room. If the messages
    // need 120 pixels at the current width, an area 150 high has nothing to scroll but still
    // fails.
    return scroll->verticalScrollBar()->maximum() == 0 &&
           scroll->height() == scroll->widget()->heightForWidth(scroll->viewport()->width());
  }

  QString documentId;
};

TEST_F(ThreadCardsInWindowTest, TheFirstThreadShowsItsCardInTheWindowAndExpandsIntoTheModal) {
  EXPECT_FALSE(root->findChild<PassageThreadRail*>()) << "no threads, no rail";
  ASSERT_TRUE(root->findChild<PassageThreadMarksOverlay*>());

  // Written and handed over as the selection strip's Create thread does, nothing else changing.
  const PassageThread made{"STRIP-THREAD", documentId, 1, "Rivers carry silt.", clock.wallNow(), std::nullopt};
  // The row is stored before the state is told of it, and the controller is not involved.
  ASSERT_TRUE(state->database().insertPassageThread(made));
  state->showCreatedThread(made);
  QCoreApplication::processEvents();
  // The rail did not exist before the thread was shown, so it can only be looked up now.
  auto* rail = root->findChild<PassageThreadRail*>();
  ASSERT_TRUE(rail);
  ASSERT_TRUE(rail->card(made.id));
  EXPECT_TRUE(rail->card(made.id)->isVisible());

  rail->card(made.id)->findChild<QAbstractButton*>("expandThread")->click();
  QCoreApplication::processEvents();
  auto* expanded = root->findChild<ExpandedPassageThreadView*>();
  ASSERT_TRUE(expanded);
  QStringList texts;
  for (QLabel* label : expanded->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Passage thread"));
  // The page index is zero-based, so index 1 reads as page 2; no comment was written, hence 0
  // messages.
  EXPECT_TRUE(texts.contains("p. 2 · 0 messages"));
  EXPECT_TRUE(root->findChildren<UnavailablePanel*>().isEmpty());
}

// The threads list's expand button calls expandPassageThread, and the registered card fills the
// modal.
TEST_F(ThreadCardsInWindowTest, ExpandingAThreadShowsItsCardInTheWindow) {
  PassageThreadController& controller = *state->passageThreadController;
  // Time moves on before each write, so the thread and its comment do not fall on the same moment.
  advance(1);
  const std::optional<PassageThread> thread =
      controller.createThread(documentId, 1, "Rivers carry silt.", *state->passageThreads);
  ASSERT_TRUE(thread);
  advance(1);
  ASSERT_TRUE(controller.appendComment(controller.makeComment(thread->id, "user", "A note on the passage."),
                                       *state->passageThreads));
  QCoreApplication::processEvents();

  state->ui->expandPassageThread(thread->id);
  QCoreApplication::processEvents();
  PassageThreadCardView* card = expandedCard();
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->isVisible());
  EXPECT_TRUE(root->findChildren<UnavailablePanel*>().isEmpty());
  QStringList texts;
  // A body's text as written (the expanded card sets it as rich text to space its lines).
  for (QLabel* label : card->findChildren<QLabel*>())
    texts << (label->property("plainText").isValid() ? label->property("plainText").toString() : label->text());
  // Entries must match a label's whole text, and only labels inside the card were gathered, not
  // the rest of the modal.
  EXPECT_TRUE(texts.contains("A note on the passage."));
  EXPECT_TRUE(texts.contains("THREAD CONTROLS"));
  EXPECT_TRUE(texts.contains("p. 2"));
  EXPECT_EQ(card->composer()->field()->placeholderText(), "Add a comment…");

  // Hiding the expanded card ends its view: the window must not reach for it after.
  static QStringList warnings;
  // A Qt message handler is a plain function pointer, so the lambda cannot capture and the list
  // has to be static. It therefore outlives the test and is emptied before use.
  warnings.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Messages of other types are dropped while this handler is installed.
        if (type == QtWarningMsg) warnings << message;
      });
  state->ui->collapsePassageThread();
  // Put back at once, so only warnings raised during the collapse call itself are counted.
  qInstallMessageHandler(previous);
  EXPECT_EQ(warnings, QStringList());
  QCoreApplication::processEvents();
  // Outside a running event loop, processEvents leaves deleteLater requests waiting. Sending them
  // here makes sure a card due for deletion is gone before the search.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(expandedCard());
}

// The card of a small window: its conversation takes the height its messages need, up to its
// limit, and scrolls the newest message into view whole.
class SmallWindowThreadCardTest : public ThreadCardsInWindowTest {
 protected:
  // Only the size differs; the text and the document id come from the inherited setup.
  WindowParts parts() const override { return {.size = {800, 600}, .documentArea = WindowParts::DocumentArea::empty}; }
};

TEST_F(SmallWindowThreadCardTest, TheConversationGrowsWithItsMessagesAndShowsTheNewestWhole) {
  // Scroll animations progress only when the test advances this driver, so it must exist before
  // the first comment is added.
  ManualAnimationDriver animations;
  PassageThreadController& controller = *state->passageThreadController;
  PassageThreadStore& store = *state->passageThreads;
  advance(1);
  const std::optional<PassageThread> thread = controller.createThread(documentId, 1, "Rivers carry silt.", store);
  ASSERT_TRUE(thread);
  controller.openThread(thread->id, store, false);
  QCoreApplication::processEvents();
  auto* rail = root->findChild<PassageThreadRail*>();
  ASSERT_TRUE(rail);
  PassageThreadCardView* card = rail->card(thread->id);
  ASSERT_TRUE(card);
  // A failed assertion in this lambda ends only that call, not the test.
  const auto add = [&](const PassageThreadComment& comment) {
    advance(1);
    ASSERT_TRUE(controller.appendComment(comment, store));
    // Stepping the full scroll duration lets one scroll finish before the next message arrives.
    animations.advance(PassageThreadCardView::commentScrollMs);
  };

  add(controller.makeComment(thread->id, "user", "What is this?"));
  add(controller.makeComment(thread->id, "user", "And this?"));
  ASSERT_TRUE(waitUntil([&] { return holdsAll(card); })) << "two short notes need no scroll bar";

  advance(1);
  ASSERT_TRUE(controller.appendAgentError(thread->id,
                                          "On-device model is unavailable: No local model server answers at "
                                          "127.0.0.1:11434. Start one, or choose a cloud provider in Settings.",
                                          "And this?", store));
  animations.advance(PassageThreadCardView::commentScrollMs);
  // The error was appended last, so the last comment is its row. Both conditions are polled
  // together because the layout may need several passes to settle.
  ASSERT_TRUE(waitUntil([&] { return holdsAll(card) && shownWhole(card, card->comments().last().id); }))
      << "the error reply shows whole above the comment field";
  // The field's position is translated into the rail's coordinates so that it can be compared with
  // the rail's own rectangle.
  const QRect composer(card->composer()->mapTo(rail, QPoint(0, 0)), card->composer()->size());
  EXPECT_TRUE(rail->rect().contains(composer)) << "the comment field stays in the window";

  // Past its limit the conversation scrolls, and each new message is brought into view whole.
  for (int i = 0; i < 4; ++i) add(controller.makeComment(thread->id, "user", QString("Note %1 on the silt.").arg(i)));
  // Two notes, the error and four more notes make seven messages, enough to hold the height
  // exactly at the compact limit.
  ASSERT_TRUE(waitUntil([&] {
    return card->conversation()->height() == PassageThreadCardView::compactScrollHeight &&
           shownWhole(card, card->comments().last().id);
  }));
  // A height at the limit could also be an exact fit; a scroll range above zero proves there is
  // more than fits.
  EXPECT_GT(card->conversation()->verticalScrollBar()->maximum(), 0);
}

// The expanded card's conversation too: as tall as its messages, up to its own limit.
TEST_F(ThreadCardsInWindowTest, TheExpandedConversationGrowsToItsLimit) {
  ManualAnimationDriver animations;
  PassageThreadController& controller = *state->passageThreadController;
  PassageThreadStore& store = *state->passageThreads;
  advance(1);
  const std::optional<PassageThread> thread = controller.createThread(documentId, 1, "Rivers carry silt.", store);
  ASSERT_TRUE(thread);
  // These three notes and the error are written before the card is expanded, so it opens on an
  // existing conversation of four messages.
  for (const char* text : {"A short note.", "Another one.", "Why?"}) {
    advance(1);
    ASSERT_TRUE(controller.appendComment(controller.makeComment(thread->id, "user", text), store));
  }
  advance(1);
  ASSERT_TRUE(controller.appendAgentError(
      thread->id, "On-device model error: No local model server answers at 127.0.0.1:11434", "Why?", store));
  state->ui->expandPassageThread(thread->id);
  // The null check comes first because the expanded card may not exist on the early polls.
  ASSERT_TRUE(waitUntil([&] { return expandedCard() && expandedCard()->isVisible(); }));
  PassageThreadCardView* card = expandedCard();
  ASSERT_TRUE(waitUntil([&] { return holdsAll(card); })) << "four messages need no scroll bar";

  // Twelve more notes bring the conversation to sixteen messages while the card stays open, so it
  // has to grow in place.
  for (int i = 0; i < 12; ++i) {
    advance(1);
    ASSERT_TRUE(controller.appendComment(
        controller.makeComment(thread->id, "user", QString("Note %1 on the silt the rivers carry.").arg(i)), store));
    animations.advance(PassageThreadCardView::commentScrollMs);
  }
  // The limit here is the expanded one, not the compact limit of the rail card.
  ASSERT_TRUE(waitUntil([&] {
    return card->conversation()->height() == PassageThreadCardView::expandedScrollHeight &&
           shownWhole(card, card->comments().last().id);
  }));
}

}  // namespace thread_cards_in_window
