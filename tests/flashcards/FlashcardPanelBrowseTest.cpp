/*
 * Drives the flashcard panel's browsing screen with real mouse clicks and checks what it then
 * shows against the panel's own state, the store and the database. A test adds its cards first,
 * since `show` builds the panel, and sets a focused document or an error in the store before that
 * too. The summaries, counts and open list are then read back through the fixture's helpers, by
 * object name and id. Clicks change one shared state, so the steps within a test depend on their
 * order: a list must be open before one of its rows can be pressed, and a session must end before
 * the browsing buttons can be.
 */
#include "FlashcardPanelFixture.h"

#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/ElidedLabel.h"

#include <gtest/gtest.h>

namespace {
// Two documents: alpha with three due cards and one due tomorrow, made first; beta with one
// card due next week, made last, so beta's summary comes first.
class FlashcardBrowseTest : public FlashcardPanelTest {
 protected:
  // The third argument is the due offset and the fourth the creation offset, both in seconds from
  // the clock's now. Negative due offsets make a1, a2 and a3 due already, with a1 overdue the
  // longest, while a4 and b1 are still to come.
  void twoDocuments() {
    addCard("a1", "alpha", -300, -900);
    addCard("a2", "alpha", -200, -800);
    addCard("a3", "alpha", -100, -700);
    addCard("a4", "alpha", 86400, -600);
    addCard("b1", "beta", 7 * 86400, -60);
  }
};
}  // namespace

TEST_F(FlashcardBrowseTest, WithoutCardsOnlyTheHeaderTheEmptyTextAndTheErrorShow) {
  // Set before the panel exists, so the text has to be picked up when the panel is built, not only
  // when the error changes.
  store().setLastError(QStringLiteral("No cards due"));
  show();
  FlashcardBrowseContent* content = browse();
  ASSERT_TRUE(shown(content));
  EXPECT_EQ(panel->mode(), FlashcardPanelView::Mode::browsing);
  EXPECT_TRUE(shown(child(content, "allCardsTitle")));
  EXPECT_EQ(textOf(content, "allCardsTitle"), "ALL CARDS");
  EXPECT_FALSE(shown(child(content, "dueBadge")));
  EXPECT_TRUE(shown(child(content, "emptyText")));
  EXPECT_EQ(textOf(content, "emptyText"), "No cards yet. Cards are extracted automatically as you read.");
  EXPECT_TRUE(summaryIds().isEmpty());
  for (const char* button : {"reviewDueButton", "reviewAllButton", "clearAllButton"}) {
    EXPECT_FALSE(shown(child(content, button))) << button;
  }
  EXPECT_TRUE(shown(child(content, "lastError")));
  EXPECT_EQ(textOf(content, "lastError"), "No cards due");
  // A state, not a fault: in the quiet colour, never red.
  EXPECT_EQ(child<QLabel>(content, "lastError")->palette().color(QPalette::WindowText), Palette::mutedInk().current());
}

TEST_F(FlashcardBrowseTest, SummariesCountCardsAndOfferTheRightReview) {
  twoDocuments();
  show();
  EXPECT_EQ(summaryIds(), (QStringList{"beta", "alpha"})) << "the newest card's document first";
  EXPECT_EQ(textOf(browse(), "dueBadge"), "3 due");

  // alpha has three of its four cards due, so its button offers just those, "Review (3)". beta has
  // none due, so its due count is hidden and its button offers the whole document.
  const struct {
    const char* doc;
    const char* count;
    bool showsDue;
    const char* review;
  } rows[] = {{"beta", "1 card", false, "Review All"}, {"alpha", "4 cards", true, "Review (3)"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.doc);
    FlashcardSummaryCard* card = summary(QLatin1String(row.doc));
    ASSERT_TRUE(card);
    EXPECT_EQ(child<ClampedTextLabel>(card, "title")->text(), QStringLiteral("Title of %1").arg(row.doc));
    EXPECT_EQ(textOf(card, "cardCount"), row.count);
    EXPECT_EQ(shown(child(card, "dueCount")), row.showsDue);
    EXPECT_EQ(textOf(card, "reviewTitle"), row.review);
  }
  EXPECT_EQ(textOf(summary("alpha"), "dueCount"), "3 due");
  EXPECT_EQ(textOf(child(browse(), "reviewDueButton"), "actionTitle"), "Review Due (3)");
  // The totals span both documents: 3 + 0 due cards, and 4 + 1 cards in all.
  EXPECT_EQ(textOf(child(browse(), "reviewAllButton"), "actionTitle"), "Review All (5)");

  // No due cards: every card of that document, soonest due first.
  press(summary("beta"), "reviewButton", true);
  ASSERT_TRUE(store().isReviewing());
  EXPECT_FALSE(store().sessionDueOnly);
  EXPECT_EQ(store().sessionFilterDocId, "beta");
  EXPECT_EQ(store().sessionCards().size(), 1);
  // Ends the session so that the browsing screen returns; `press` refuses a button that is not on
  // screen.
  FlashcardController::exitReview(store());

  press(summary("alpha"), "reviewButton", true);
  EXPECT_TRUE(store().sessionDueOnly);
  EXPECT_EQ(store().sessionFilterDocId, "alpha");
  EXPECT_EQ(store().sessionCards().size(), 3);
}

TEST_F(FlashcardBrowseTest, OneCardReadsSingularButItsConfirmationStaysPlural) {
  addCard("b1", "beta", 86400);
  show();
  FlashcardSummaryCard* card = summary("beta");
  EXPECT_EQ(textOf(card, "cardCount"), "1 card");
  EXPECT_FALSE(shown(child(browse(), "reviewDueButton"))) << "nothing is due";
  EXPECT_TRUE(shown(child(browse(), "reviewAllButton")));
  EXPECT_FALSE(shown(child(browse(), "dueBadge")));

  // The first press only asks. The document's id is held as the pending confirmation, and the card
  // is still counted after Cancel.
  press(card, "trashButton", true);
  EXPECT_EQ(panel->confirmDeleteDocId(), "beta");
  EXPECT_EQ(textOf(card, "confirmMessage"), "Clear 1 cards for this doc?");
  press(card, "cancelButton");
  EXPECT_FALSE(panel->confirmDeleteDocId());
  EXPECT_FALSE(shown(child(card, "confirmationRow")));
  EXPECT_EQ(store().totalCount(), 1);
}

TEST_F(FlashcardBrowseTest, AFocusedDocumentShowsItsOwnCountsButTheHeaderKeepsEveryDocumentsDue) {
  twoDocuments();
  // b2 is 30 seconds overdue, which makes beta one due card out of two. The badge adds alpha's
  // three to it and reads 4, while the action buttons below count beta alone.
  addCard("b2", "beta", -30, -30);
  store().setFocusedDocId(QStringLiteral("beta"));
  show();
  FlashcardBrowseContent* content = browse();
  EXPECT_FALSE(shown(child(content, "allCardsTitle")));
  EXPECT_EQ(child<ElidedLabel>(content, "focusedTitle")->text(), "Title of beta");
  EXPECT_TRUE(shown(child(content, "allCardsButton")));
  EXPECT_EQ(textOf(content, "dueBadge"), "4 due") << "every document's due cards";
  EXPECT_EQ(summaryIds(), QStringList{"beta"});
  EXPECT_EQ(textOf(child(content, "reviewDueButton"), "actionTitle"), "Review Due (1)");
  EXPECT_EQ(textOf(child(content, "reviewAllButton"), "actionTitle"), "Review All (2)");
  EXPECT_EQ(panel->expandedDocId(), "beta") << "appearing with a focus opens its list";
  // b2 is overdue and b1 is due in seven days, so b2 leads although it was made later.
  EXPECT_EQ(listedIds("beta"), (QStringList{"b2", "b1"}));

  press(content, "reviewDueButton");
  EXPECT_EQ(store().sessionFilterDocId, "beta");
  EXPECT_EQ(store().sessionCards().size(), 1);
  // Leaving the session must not drop the focus: the All Cards button pressed next is there only
  // while a document is focused.
  FlashcardController::exitReview(store());

  press(content, "allCardsButton");
  EXPECT_FALSE(store().focusedDocId());
  EXPECT_FALSE(panel->expandedDocId()) << "clearing the focus closes every list";
  EXPECT_EQ(summaryIds(), (QStringList{"beta", "alpha"}));
}

TEST_F(FlashcardBrowseTest, AFocusOnADocumentWithoutCardsShowsEverythingAndReviewsEveryDocument) {
  twoDocuments();
  // No card belongs to gamma, so the focus has no summary to narrow the screen to and the panel
  // falls back to the unfocused view.
  store().setFocusedDocId(QStringLiteral("gamma"));
  show();
  EXPECT_TRUE(shown(child(browse(), "allCardsTitle")));
  EXPECT_EQ(summaryIds(), (QStringList{"beta", "alpha"}));
  // `listedIds` is empty for a closed list, so these two lines say that the focus opened neither
  // document.
  EXPECT_TRUE(listedIds("beta").isEmpty());
  EXPECT_TRUE(listedIds("alpha").isEmpty());
  EXPECT_EQ(textOf(child(browse(), "reviewDueButton"), "actionTitle"), "Review Due (3)");

  // The buttons show every document's counts, so they start a session over every document.
  press(browse(), "reviewDueButton");
  EXPECT_TRUE(store().isReviewing());
  // The filter is empty although gamma is still the focused document; the three cards of the
  // session are alpha's.
  EXPECT_FALSE(store().sessionFilterDocId);
  EXPECT_EQ(store().sessionCards().size(), 3);
}

TEST_F(FlashcardBrowseTest, OneListOpensAtATimeWithOneAnswerShown) {
  twoDocuments();
  show();
  press(summary("alpha"), "toggleButton", true);
  EXPECT_EQ(listedIds("alpha"), (QStringList{"a1", "a2", "a3", "a4"})) << "soonest due first";
  // `addCard` leaves the page index at 0, and the label counts pages from 1.
  EXPECT_EQ(row("alpha", "a3")->findChild<QAbstractButton*>(QStringLiteral("pageButton"))->text(), "p.1");

  press(row("alpha", "a2"), "chevronButton");
  EXPECT_EQ(panel->expandedCardId(), "a2");
  EXPECT_TRUE(row("alpha", "a2")->isAnswerShown());
  EXPECT_TRUE(shown(child(row("alpha", "a2"), "answer")));
  EXPECT_EQ(textOf(row("alpha", "a2"), "answer"), "Back a2");
  // No second press on a2 is needed: the panel holds a single expanded card id, so showing a3's
  // answer hides a2's.
  press(row("alpha", "a3"), "chevronButton");
  EXPECT_FALSE(row("alpha", "a2")->isAnswerShown());
  EXPECT_TRUE(row("alpha", "a3")->isAnswerShown());

  press(summary("beta"), "toggleButton", true);
  EXPECT_EQ(panel->expandedDocId(), "beta");
  EXPECT_FALSE(panel->expandedCardId()) << "the shown answer is hidden";
  EXPECT_FALSE(summary("alpha")->isListOpen());
  EXPECT_EQ(listedIds("beta"), QStringList{"b1"});

  // The same button closes the list it opened, and the panel then drops the cards it had listed.
  press(summary("beta"), "toggleButton", true);
  EXPECT_FALSE(panel->expandedDocId());
  EXPECT_TRUE(panel->browseCards().isEmpty());
  EXPECT_FALSE(summary("beta")->isListOpen());
}

TEST_F(FlashcardBrowseTest, DeletingTheLastListedCardRemovesItsSummary) {
  twoDocuments();
  show();
  press(summary("beta"), "toggleButton", true);
  // A single card goes at once, without the confirmation that clearing a document asks for.
  press(row("beta", "b1"), "trashButton");
  EXPECT_TRUE(panel->browseCards().isEmpty());
  EXPECT_EQ(summaryIds(), QStringList{"alpha"});
  EXPECT_EQ(panel->expandedDocId(), "beta") << "the open document is kept";
  EXPECT_EQ(store().totalCount(), 4);
  // Reads the database itself, so the card is gone from storage and not just from the screen.
  EXPECT_TRUE(state->database().flashcards(QStringLiteral("beta"), false).isEmpty());

  press(summary("alpha"), "toggleButton", true);
  // Shows a2's answer before deleting it, so the deletion also has to clear the expanded card id.
  press(row("alpha", "a2"), "chevronButton");
  press(row("alpha", "a2"), "trashButton");
  EXPECT_EQ(listedIds("alpha"), (QStringList{"a1", "a3", "a4"})) << "the others stay in order";
  EXPECT_FALSE(panel->expandedCardId());
  EXPECT_EQ(textOf(summary("alpha"), "cardCount"), "3 cards");
  EXPECT_EQ(textOf(browse(), "dueBadge"), "2 due");
}

TEST_F(FlashcardBrowseTest, ClearingTheOpenDocumentClosesItsListAndClearingAnotherLeavesIt) {
  twoDocuments();
  // gamma holds the newest card, and its list stays closed while alpha's is open. Clearing it must
  // leave alpha's list and all four of its cards alone.
  addCard("c1", "gamma", -10, -10);
  show();
  press(summary("alpha"), "toggleButton", true);
  press(summary("gamma"), "trashButton", true);
  press(summary("gamma"), "clearButton");
  EXPECT_EQ(state->statusStore->current(), "Cards cleared");
  EXPECT_EQ(summaryIds(), (QStringList{"beta", "alpha"}));
  EXPECT_EQ(panel->expandedDocId(), "alpha");
  EXPECT_EQ(listedIds("alpha").size(), 4);

  // alpha's list is open now and its rows have trash buttons of their own. The direct-only search
  // picks the document's button; a recursive one could reach a row's.
  press(summary("alpha"), "trashButton", true);
  press(summary("alpha"), "clearButton");
  EXPECT_FALSE(panel->expandedDocId());
  EXPECT_TRUE(panel->browseCards().isEmpty());
  EXPECT_EQ(summaryIds(), QStringList{"beta"});
  EXPECT_FALSE(panel->confirmDeleteDocId());
}

TEST_F(FlashcardBrowseTest, ClearAllAsksFirstThenClosesTheOpenList) {
  twoDocuments();
  show();
  press(summary("alpha"), "toggleButton", true);
  press(browse(), "clearAllButton");
  EXPECT_TRUE(panel->confirmDeleteAll());
  EXPECT_FALSE(shown(child(browse(), "clearAllButton")));
  // The action buttons' box; each summary card holds a confirmation row of its own.
  QWidget* actions = child(browse(), "reviewAllButton")->parentWidget();
  // The text is looked up below the action box because a search from the whole screen could find a
  // summary card's `confirmMessage` instead.
  EXPECT_EQ(textOf(actions, "confirmMessage"), "Clear all 5 cards?");
  press(actions, "clearButton");
  EXPECT_FALSE(panel->confirmDeleteAll());
  EXPECT_FALSE(panel->expandedDocId());
  EXPECT_EQ(store().totalCount(), 0);
  EXPECT_EQ(state->statusStore->current(), "All flashcards cleared");
  EXPECT_TRUE(shown(child(browse(), "emptyText")));
  EXPECT_TRUE(summaryIds().isEmpty());
}

TEST_F(FlashcardBrowseTest, AfterASessionTheSameListIsOpenWithTheSameCards) {
  twoDocuments();
  show();
  press(summary("alpha"), "toggleButton", true);
  // a3's answer is opened and a different card, a1, is reviewed, so the end of the test can tell
  // whether the open answer outlived the session.
  press(row("alpha", "a3"), "chevronButton");
  press(row("alpha", "a1"), "frontButton");
  ASSERT_EQ(panel->mode(), FlashcardPanelView::Mode::review);
  EXPECT_EQ(store().sessionCards().size(), 1) << "a session of that card alone";
  EXPECT_FALSE(shown(browse()));
  ASSERT_TRUE(shown(review()));
  // Graded, a1 is due tomorrow and would come later in a list read now; the open list is kept.
  press(review(), "showAnswerButton");
  press(review(), "easyButton");
  ASSERT_EQ(panel->mode(), FlashcardPanelView::Mode::complete);
  // Done belongs to the completion screen, not the review screen, so it is looked up from the
  // panel.
  press(panel.get(), "doneButton");
  ASSERT_EQ(panel->mode(), FlashcardPanelView::Mode::browsing);
  EXPECT_EQ(listedIds("alpha"), (QStringList{"a1", "a2", "a3", "a4"}));
  EXPECT_TRUE(row("alpha", "a3")->isAnswerShown());
}
