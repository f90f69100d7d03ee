/*
 * Exercises a thread card, its composer, its conversation rows and the citation carousel as real
 * widgets over a whole AppState, with only the model replaced. A test makes a thread through the
 * controller, usually adds comments, shows a card, then sends keys or clicks and reads the outcome
 * back from the card, the shared store or the database. Time stands still unless a test advances
 * the manual clock, so a question stays pending until the test moves on by the second its answer
 * takes. The fixture's page indexes count from 0, while citations and displayed page numbers count
 * from 1. The carousel tests reuse the same fixture, and the last of them swaps the text pages for
 * a written PDF and a live view.
 */
#include "ai/AgentThreadReply.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/Theme.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "assistant/AgentStore.h"
#include "assistant/views/CitationCarouselView.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualAnimationDriver.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/TextPagesDriver.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadReplyParser.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/AgentErrorPayload.h"
#include "threads/records/PassageThreadCommentKind.h"
#include "threads/records/PassageThreadQuizAction.h"
#include "threads/views/PassageThreadCardView.h"
#include "threads/views/ThreadComposerView.h"
#include "threads/views/ThreadConversationRows.h"
#include "viewer/DocumentViewportController.h"

#include <sqlite3.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

namespace thread_card {

// Builds a reply step whose citation looks already resolved: the quote and the matched quote are
// the same text, with full confidence. The page counts from 1, so 2 is displayed as "p. 2".
PassageThreadReplyStep citedStep(const QString& text, const QString& quote, qint64 page,
                                 const QString& relevance = {}) {
  PassageThreadReplyStep step;
  step.text = text;
  AgentResolvedSourceAnchor anchor;
  anchor.quote = quote;
  anchor.matchedQuote = quote;
  anchor.page = page;
  anchor.matchConfidence = 1;
  step.citation = anchor;
  // An empty relevance leaves the field unset, so a test can tell a step without a reason from one
  // that has it; the carousel shows no relevance text for such a step.
  if (!relevance.isEmpty()) step.relevance = relevance;
  return step;
}

// A thread card in a window over the application state, the model a fake provider that answers
// after the manual clock has moved a second.
class ThreadCardTest : public ManualClockTest {
 protected:
  // The base class goes first because the state is built on its clock. The document id is read
  // only after the source and driver are in place, since makeThread files its threads under that
  // id.
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->documents->setCurrentDocumentSource("/books/Rivers.txt");
    QStringList pages;
    // The text counts from 1 and the list from 0: page index 1 holds "Rivers of chapter 2 …", the
    // quote makeThread uses by default, and the last page has index 5.
    for (int page = 1; page <= 6; ++page) pages << QString("Rivers of chapter %1 carry silt to the sea.").arg(page);
    state->documents->setDriver(std::make_shared<TextPagesDriver>(pages, "Rivers"));
    documentId = state->documents->currentDocumentId();
    // The prompt is recorded as soon as the provider is called, before any waiting, so tests can
    // count and read prompts without moving the clock. The answer is whatever the reply member
    // holds at that moment.
    state->setThreadReplyProvider([this](QString prompt, QString, QList<AgentTurn>) {
      prompts << prompt;
      return later(reply);
    });
    window.resize(900, 800);
  }
  // The state is destroyed here and not with the fixture's other members, so that it is gone
  // before the base class takes down the clock it was built on.
  void TearDown() override {
    window.close();
    cards.clear();
    state.reset();
    ManualClockTest::TearDown();
  }
  // The text is taken by value because the coroutine outlives the call that started it and needs
  // its own copy after the pause. The pause runs on the shared clock, so advance(1) is what lets
  // the answer arrive.
  QCoro::Task<Result<AgentThreadReply>> later(QString steps) {
    auto pause = Clock::shared().sleep(std::chrono::seconds(1));
    co_await pause;
    co_return AgentThreadReply{steps, {}};
  }

  // Creates a thread through the controller, so the database and the store both know of it. The
  // default index 1 matches the default quote, which is the text of the second page. The clock
  // moves first, so threads made one after another belong to different moments.
  PassageThread makeThread(int pageIndex = 1, const QString& quote = "Rivers of chapter 2 carry silt to the sea.") {
    advance(1);
    const std::optional<PassageThread> made =
        state->passageThreadController->createThread(documentId, pageIndex, quote, *state->passageThreads);
    EXPECT_TRUE(made);
    // A refused thread has already failed the expectation above; the empty one returned here just
    // lets the test run on without dereferencing nothing.
    return made.value_or(PassageThread{});
  }
  // Appends through the controller and the store, the way a card already on screen hears of new
  // comments. The second it advances sets comments apart in time, and would also bring in a reply
  // that was still pending. A failed assertion leaves this helper but not the calling test.
  void addComment(const PassageThread& thread, const QString& kind, const QString& text,
                  const std::optional<QString>& payload = std::nullopt) {
    advance(1);
    PassageThreadController& controller = *state->passageThreadController;
    ASSERT_TRUE(
        controller.appendComment(controller.makeComment(thread.id, kind, text, payload), *state->passageThreads));
  }
  // The window is the card's parent and owns it; the list holds guarded pointers. Events are
  // processed before returning so that layout and focus work on a card that is really on screen.
  PassageThreadCardView* show(
      const PassageThread& thread,
      PassageThreadCardView::Presentation presentation = PassageThreadCardView::Presentation::compact,
      std::function<void()> onCollapse = {}) {
    auto* card = new PassageThreadCardView(*state, thread, presentation, std::move(onCollapse), &window);
    // The count is taken before the card joins the list, so the first card stands at x = 10 and
    // the second at 330, side by side when both are compact.
    card->move(10 + 320 * int(cards.size()), 10);
    card->resize(presentation == PassageThreadCardView::Presentation::compact ? 320 : 820, 600);
    cards << card;
    window.show();
    card->show();
    QCoreApplication::processEvents();
    return card;
  }
  // Reads the database and not the store, so a test that uses it proves the comment was written
  // and not merely cached.
  QList<PassageThreadComment> stored(const PassageThread& thread) const {
    return state->database().passageThreadComments(thread.id, true);
  }
  QString status() const { return state->statusStore->current(); }
  // Keys are added to what the field already holds. The focus comes first because the composer
  // reports itself to the store through it.
  void type(ThreadComposerView* composer, const QString& text) {
    composer->field()->setFocus();
    QTest::keyClicks(composer->field(), text);
  }
  // Builds the key press by hand so that it can be marked as an auto-repeat, as a held key sends
  // it. It is delivered synchronously, so its effects can be checked on the next line.
  static void ctrlReturn(QWidget* field, Qt::KeyboardModifiers more = {}, bool repeat = false) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier | more, QString(), repeat);
    QApplication::sendEvent(field, &press);
  }

  // Held by pointer so that SetUp can build it after the clock and TearDown can destroy it before
  // the clock goes.
  std::unique_ptr<AppState> state;
  QString documentId;
  QWidget window;
  // Guarded pointers that become null when a card is deleted. The length of the list also decides
  // where show() puts the next card.
  QList<QPointer<PassageThreadCardView>> cards;
  // Prompts in the order they were asked; the size is the number of requests that reached the
  // model.
  QStringList prompts;
  // The raw answer of the fake model: a list with one step that cites nothing. A test can replace
  // it before it asks.
  QString reply = R"([{"text":"An answer."}])";
};

// Plain Return stores a note at once, with no clock movement, while Ctrl+Return goes to the model.
// The two are told apart by what each leaves behind: a stored comment alone, or a recorded prompt
// followed by a reply a second later.
TEST_F(ThreadCardTest, ReturnAddsTheTrimmedNoteAndCtrlReturnAsksTheModel) {
  const PassageThread thread = makeThread();
  ThreadComposerView* composer = show(thread)->composer();
  type(composer, "  osmosis  ");
  QTest::keyClick(composer->field(), Qt::Key_Return);
  ASSERT_EQ(stored(thread).size(), 1);
  EXPECT_EQ(stored(thread)[0].text, "osmosis");
  EXPECT_EQ(stored(thread)[0].authorKind, PassageThreadCommentKind::user());
  EXPECT_TRUE(composer->field()->toPlainText().isEmpty());
  EXPECT_TRUE(prompts.isEmpty()) << "a note asks nothing";

  // Spaces only: Return and the send button do nothing; Ctrl+Return asks to continue.
  type(composer, "   ");
  QTest::keyClick(composer->field(), Qt::Key_Return);
  EXPECT_FALSE(composer->sendButton()->isEnabled());
  composer->sendButton()->click();
  EXPECT_EQ(composer->field()->toPlainText(), "   ");
  EXPECT_EQ(stored(thread).size(), 1);
  ctrlReturn(composer->field());
  EXPECT_TRUE(composer->field()->toPlainText().isEmpty());
  // The prompt is there before the clock moves. The reply is not, which is why the stored comments
  // are counted again only after advance(1): the note from before plus the reply make 2.
  ASSERT_EQ(prompts.size(), 1);
  EXPECT_TRUE(prompts[0].contains("Continue the discussion based on this passage and conversation history."));
  advance(1);
  ASSERT_EQ(stored(thread).size(), 2) << "no note for the continue request, then the reply";
  EXPECT_EQ(stored(thread)[1].authorKind, PassageThreadCommentKind::agent());
  EXPECT_FALSE(composer->isSubmitting());
}

// While an answer is pending the composer accepts typing but submits nothing, neither a question
// nor a note. The draft must survive that refusal, since the reader typed it in the meantime, and
// becomes the second question once the reply is in.
TEST_F(ThreadCardTest, OneQuestionIsSentAtATime) {
  const PassageThread thread = makeThread();
  ThreadComposerView* composer = show(thread)->composer();
  type(composer, "why?");
  ctrlReturn(composer->field());
  ctrlReturn(composer->field(), {}, /*repeat=*/true);
  ctrlReturn(composer->field(), {}, true);
  type(composer, "a note meanwhile");
  QTest::keyClick(composer->field(), Qt::Key_Return);
  EXPECT_EQ(prompts.size(), 1) << "key repeats and Return wait for the reply";
  EXPECT_EQ(stored(thread).size(), 1) << "only the question";
  EXPECT_FALSE(composer->sendButton()->isEnabled());
  EXPECT_EQ(composer->field()->toPlainText(), "a note meanwhile") << "the new draft is kept";
  // The second the fake model takes is over here, so the composer is free again and the next
  // Ctrl+Return counts.
  advance(1);
  EXPECT_FALSE(composer->isSubmitting());

  // Ctrl+Shift+Return asks too.
  ctrlReturn(composer->field(), Qt::ShiftModifier);
  EXPECT_EQ(prompts.size(), 2);
  EXPECT_TRUE(prompts[1].contains("\na note meanwhile\n"));
  // Lets the second answer finish inside the test, so no reply is left waiting when the state is
  // taken down.
  advance(1);
}

// The earlier comment is written straight to the database, so the store has no entry for the
// thread when the note arrives. Starting a fresh list with only the new note would hide the stored
// one; the cached list must hold both, oldest first.
TEST_F(ThreadCardTest, TheFirstNoteOfAnUnreadThreadFollowsItsStoredComments) {
  const PassageThread thread = makeThread();
  PassageThreadComment earlier =
      state->passageThreadController->makeComment(thread.id, PassageThreadCommentKind::user(), "stored before");
  ASSERT_TRUE(state->database().insertPassageThreadComment(earlier));
  ASSERT_FALSE(state->passageThreads->commentsByThreadId().contains(thread.id));
  // The composer stands alone, without a card around it, so the cached list after submitting is
  // the result of the submission itself. Passing false to submit takes the note path, like plain
  // Return.
  ThreadComposerView composer(*state, thread.id, {}, false);
  composer.field()->setPlainText("new");
  composer.submit(false);
  const QList<PassageThreadComment> cached = state->passageThreads->commentsByThreadId().value(thread.id);
  ASSERT_EQ(cached.size(), 2);
  EXPECT_EQ(cached[0].text, "stored before");
  EXPECT_EQ(cached[1].text, "new");
}

// A note adds one row and leaves the rows before it as they were, in order; a cleared thread
// drops its rows and starts again; a list replaced in the store is shown as it now stands.
TEST_F(ThreadCardTest, ANoteAddsOneRowAndKeepsTheRowsBeforeIt) {
  const PassageThread thread = makeThread();
  for (const char* text : {"first", "second", "third"}) addComment(thread, PassageThreadCommentKind::user(), text);
  PassageThreadCardView* card = show(thread);
  // Sorts the row widgets by where they really stand in the card, not by the order of the comment
  // list, so a row laid out in the wrong place shows up. The result holds widget pointers, so
  // comparing two such lists also tells whether rows were kept or rebuilt.
  const auto rowsInOrder = [card] {
    QList<QWidget*> rows;
    for (const PassageThreadComment& comment : card->comments()) rows << card->rowFor(comment.id);
    std::sort(rows.begin(), rows.end(), [card](QWidget* a, QWidget* b) {
      return a->mapTo(card, QPoint(0, 0)).y() < b->mapTo(card, QPoint(0, 0)).y();
    });
    return rows;
  };
  const QList<QWidget*> before = rowsInOrder();
  ASSERT_EQ(before.size(), 3);

  addComment(thread, PassageThreadCommentKind::agent(), "fourth");
  // The new row gets its place when events are processed; until then its vertical position says
  // nothing about the order.
  QCoreApplication::processEvents();
  ASSERT_EQ(card->comments().size(), 4);
  EXPECT_EQ(card->comments().last().text, "fourth");
  const QList<QWidget*> after = rowsInOrder();
  ASSERT_EQ(after.size(), 4);
  EXPECT_EQ(after.mid(0, 3), before) << "the earlier rows are kept where they were";
  EXPECT_EQ(after.last(), card->rowFor(card->comments().last().id));
  // The top anchor has index 0 and comment n has index n, so with four comments 4 is the newest
  // one and the bottom anchor lies after it.
  EXPECT_EQ(card->scrollAnchorIndex(), 4);

  // Clearing must empty the card and bring the empty state back without the card being built
  // again; the next comment then starts a list of one.
  ASSERT_TRUE(state->passageThreadController->clearComments(thread.id, *state->passageThreads));
  EXPECT_TRUE(card->comments().isEmpty());
  EXPECT_TRUE(card->emptyState()->isVisibleTo(card));
  addComment(thread, PassageThreadCommentKind::user(), "again");
  ASSERT_EQ(card->comments().size(), 1);
  EXPECT_EQ(card->comments().first().text, "again");

  // The card's list is copied, changed and handed to the store whole. The added comment stands
  // first although it was made last, so a card that merely appended what it did not know would
  // show the wrong order.
  QList<PassageThreadComment> replaced = card->comments();
  replaced.prepend(state->passageThreadController->makeComment(thread.id, PassageThreadCommentKind::user(), "zero"));
  state->passageThreads->setComments(thread.id, replaced);
  ASSERT_EQ(card->comments().size(), 2);
  EXPECT_EQ(card->comments().first().text, "zero");
}

TEST_F(ThreadCardTest, ANoteThatCannotBeStoredKeepsItsDraft) {
  const PassageThread thread = makeThread();
  ThreadComposerView* composer = show(thread)->composer();
  // Makes SQLite refuse writes on this connection while reads still work. It has to come after
  // makeThread, which itself needs to write.
  sqlite3_exec(state->database().handle(), "PRAGMA query_only = ON;", nullptr, nullptr, nullptr);
  type(composer, "keep me");
  QTest::keyClick(composer->field(), Qt::Key_Return);
  EXPECT_EQ(status(), "Could not save comment");
  EXPECT_EQ(composer->field()->toPlainText(), "keep me");
  // The store must not show a comment the database refused, or the note would vanish on the next
  // load while the draft said otherwise.
  EXPECT_TRUE(state->passageThreads->commentsByThreadId().value(thread.id).isEmpty());
}

// Follows the store's active thread as the keyboard moves between two composers. Active, selected
// and expanded are separate states: losing the focus ends only the first, while Escape in the
// field ends all three.
TEST_F(ThreadCardTest, TheFocusedComposerIsTheStoresActiveOne) {
  const PassageThread first = makeThread(1);
  const PassageThread second = makeThread(2, "Rivers of chapter 3 carry silt to the sea.");
  ThreadComposerView* one = show(first)->composer();
  ThreadComposerView* two = show(second)->composer();
  PassageThreadStore& store = *state->passageThreads;
  // Qt gives a widget the keyboard focus only inside the active window, so without this the focus
  // changes below would not be reported.
  QApplication::setActiveWindow(&window);

  one->field()->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(store.activeThreadId(), first.id);
  EXPECT_TRUE(store.activeComposerEmpty());
  QTest::keyClicks(one->field(), " ");
  EXPECT_FALSE(store.activeComposerEmpty()) << "a space is not empty";
  // One field loses the focus as the other gains it, and both report to the same store. The one
  // that leaves may clear the active thread only while it is still its own.
  two->field()->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(store.activeThreadId(), second.id) << "the first's leaving does not clear the second's";
  two->field()->clearFocus();
  QCoreApplication::processEvents();
  EXPECT_FALSE(store.activeThreadId());

  // Opening a thread with its composer activated gives that composer the keyboard.
  state->passageThreadController->openThread(first.id, store, true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(one->field()->hasFocus());
  EXPECT_FALSE(store.pendingComposerActivation());

  // Backspace takes the space back, then, in the empty field, leaves it; Escape closes the thread.
  QTest::keyClick(one->field(), Qt::Key_Backspace);
  EXPECT_EQ(store.activeThreadId(), first.id);
  EXPECT_TRUE(store.activeComposerEmpty());
  // The field held a single space, so the first Backspace emptied it and this one finds nothing to
  // delete. That is what gives the keyboard up; the thread itself stays selected.
  QTest::keyClick(one->field(), Qt::Key_Backspace);
  QCoreApplication::processEvents();
  EXPECT_FALSE(store.activeThreadId());
  EXPECT_EQ(store.selectedThreadId(), first.id) << "the thread stays open";
  one->field()->setFocus();
  QTest::keyClick(one->field(), Qt::Key_Escape);
  EXPECT_FALSE(store.selectedThreadId());
  EXPECT_FALSE(store.expandedThreadIds().contains(first.id));
}

// Both cards live in one window and hear the same chords, so the store's selected thread has to
// decide which of them acts. The second card is there to prove that the unselected one stays
// still.
TEST_F(ThreadCardTest, TheCardScrollsToNewCommentsAndOnlyTheSelectedCardTakesItsKeys) {
  const PassageThread quiet = makeThread(1);
  const PassageThread other = makeThread(2, "Rivers of chapter 3 carry silt to the sea.");
  PassageThreadCardView* card = show(quiet);
  PassageThreadCardView* otherCard = show(other);
  EXPECT_FALSE(card->scrollTarget()) << "nothing scrolls as the card first shows";
  PassageThreadStore& store = *state->passageThreads;
  store.setSelectedThreadId(quiet.id);
  QApplication::setActiveWindow(&window);

  // Two anchors only in a thread without comments; the steps stop at either end.
  EXPECT_EQ(card->scrollAnchorIds(), (QStringList{"thread-top", "thread-bottom"}));
  // Traced from the top anchor: J goes to the bottom, J again stays there, K goes back to the top
  // and K again stays. Repeating each key checks that the index is held at both ends and does not
  // wrap round.
  const struct {
    Qt::Key key;
    QString anchor;
  } steps[] = {
      {Qt::Key_J, "thread-bottom"}, {Qt::Key_J, "thread-bottom"}, {Qt::Key_K, "thread-top"}, {Qt::Key_K, "thread-top"}};
  for (const auto& step : steps) {
    // The key goes to the window and not to a card, so it is the selection and not the focus that
    // picks the receiver.
    QTest::keyClick(&window, step.key, Qt::AltModifier);
    EXPECT_EQ(card->scrollTargetAnchor(), step.anchor);
    EXPECT_FALSE(otherCard->scrollTargetAnchor()) << "the other card does not move";
  }

  addComment(quiet, PassageThreadCommentKind::user(), "a note");
  EXPECT_EQ(card->scrollTargetAnchor(), card->comments().last().id) << "a new comment is brought into view";
  // With one comment the anchors are top, comment, bottom, so the new comment has index 1. The
  // next J or K steps from there and not from the old position.
  EXPECT_EQ(card->scrollAnchorIndex(), 1);

  // Resolve belongs to the selected card alone.
  QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
  // The database and the store are both asked: a thread resolved in only one of them would return
  // on the next load or linger on screen.
  EXPECT_TRUE(state->database().passageThreads(documentId, std::nullopt, false).size() == 1);
  ASSERT_EQ(store.threads().size(), 1);
  EXPECT_EQ(store.threads().first().id, other.id);
}

// The card's keys are its own chords: the window's Ctrl+P (the omnibar) and the menu's
// Ctrl+Shift+S reach their commands whether or not a card is selected.
TEST_F(ThreadCardTest, ASelectedCardTakesItsOwnKeysAndNeverAWindowChord) {
  // A main window of its own, because only one with a menu bar can hold the competing shortcuts.
  // It is local to the test, so it takes its card with it before TearDown resets the state.
  QMainWindow main;
  QAction* open = main.menuBar()->addMenu("File")->addAction("Open Tarnwick");
  open->setShortcut(QKeySequence("Ctrl+P"));
  QAction* speak = main.menuBar()->addMenu("Study")->addAction("Speak Selection or Page");
  speak->setShortcut(QKeySequence("Ctrl+Shift+S"));
  QSignalSpy opened(open, &QAction::triggered);
  QSignalSpy spoken(speak, &QAction::triggered);
  // A quote that says nothing aloud: speaking it reports so, and nothing is synthesised.
  const PassageThread thread = makeThread(3, "***");
  auto* card = new PassageThreadCardView(*state, thread, PassageThreadCardView::Presentation::compact, {}, &main);
  main.setCentralWidget(card);
  main.show();
  QApplication::setActiveWindow(&main);
  // Shortcuts fire only in the active window, so a window that never became active would make the
  // counts below meaningless; the test stops here instead.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  // Selecting the thread is what arms the card's chords, and so creates the situation where they
  // could collide with the window's.
  state->passageThreads->setSelectedThreadId(thread.id);

  QTest::keyClick(&main, Qt::Key_P, Qt::ControlModifier);
  QTest::keyClick(&main, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(opened.size(), 1) << "Ctrl+P is the window's";
  EXPECT_EQ(spoken.size(), 1);
  // The label is what the card's jump leaves behind. Checking that it is absent first shows that
  // Ctrl+P did not move the card, and gives the Ctrl+G check below its meaning.
  EXPECT_NE(state->agent->reflexSourceLabel(), "Passage page");

  QTest::keyClick(&main, Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(state->agent->reflexSourceLabel(), "Passage page") << "the card jumped to its passage";
  // Differs from the menu's chord only in Alt for Shift. The spy counts after it must still be 1,
  // so neither chord may set off the other.
  QTest::keyClick(&main, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(status(), "No agent response to speak") << "the card spoke its latest reply (here its quote)";
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(spoken.size(), 1);
  EXPECT_EQ(PassageThreadCardView::chordText(PassageThreadCardView::CardKey::jump), "Ctrl+G") << "as its hint shows it";
}

// All seven comments are stored before the card is shown, so the rows are built in one go and
// row(i) matches the order of the addComment calls. The rows are told apart by the object names of
// their children, which are therefore part of what these views must keep.
TEST_F(ThreadCardTest, EachCommentKindHasItsRow) {
  const PassageThread thread = makeThread();
  const QString grounded =
      *(PassageThreadReplyParser::encodeStoredSteps({citedStep("Silt reaches the sea.", thread.quote, 2)}));
  PassageThreadReplyStep plain;
  plain.text = "No source here.";
  const QString uncited = *(PassageThreadReplyParser::encodeStoredSteps({plain}));
  const QString quiz = QString::fromUtf8(PassageThreadQuizAction{documentId, 2, 3, "mixed", 6, "Pages 2–3"}.toJson());
  addComment(thread, "margin-scribble", "an unknown kind");
  // The stored text is set to a word that must not appear: when the payload holds readable steps,
  // the row shows the text of the steps instead.
  addComment(thread, PassageThreadCommentKind::agent(), "ignored", grounded);
  addComment(thread, PassageThreadCommentKind::agent(), "ignored", uncited);
  // A blank reply without steps still gets its row, but leaves nothing to read aloud, so its speak
  // button has to be disabled.
  addComment(thread, PassageThreadCommentKind::agent(), " ", std::nullopt);
  addComment(thread, PassageThreadCommentKind::quizAction(), "Quiz created for Pages 2–3", quiz);
  addComment(thread, PassageThreadCommentKind::quizAction(), "Quiz with no payload");
  addComment(thread, PassageThreadCommentKind::agentError(), "The agent couldn't reply: no key");
  PassageThreadCardView* card = show(thread);
  const QList<PassageThreadComment>& comments = card->comments();
  ASSERT_EQ(comments.size(), 7);
  const auto row = [&](int i) { return card->rowFor(comments[i].id); };

  EXPECT_EQ(row(0)->findChild<QLabel*>("author")->text(), "You") << "an unknown kind is the reader's note";
  EXPECT_TRUE(row(1)->findChild<CitationCarouselView*>());
  EXPECT_EQ(row(1)->findChild<QLabel*>("body")->text(), "Silt reaches the sea.");
  EXPECT_FALSE(row(2)->findChild<CitationCarouselView*>()) << "steps without citations have no carousel";
  EXPECT_EQ(row(2)->findChild<QLabel*>("body")->text(), "No source here.");
  EXPECT_FALSE(row(3)->findChild<QAbstractButton*>("speakReply")->isEnabled()) << "nothing to speak";
  EXPECT_TRUE(row(1)->findChild<QAbstractButton*>("speakReply")->isEnabled());
  // The quiz row is itself the button, so the cast is made on the row and not on one of its
  // children.
  auto* quizButton = qobject_cast<QAbstractButton*>(row(4));
  ASSERT_TRUE(quizButton);
  EXPECT_TRUE(quizButton->isEnabled());
  // The title is built from the label in the payload: "Pages 2–3" becomes "Open quiz · Pages 2–3".
  // Without a payload, as in row 5, the stored text is shown as it is and the button is disabled,
  // having no quiz to open.
  EXPECT_EQ(row(4)->findChild<QLabel*>("quizTitle")->text(), "Open quiz · Pages 2–3");
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(row(5))->isEnabled());
  EXPECT_EQ(row(5)->findChild<QLabel*>("quizTitle")->text(), "Quiz with no payload");
  // Retrying needs the original question, which only the payload carries, so the button is left
  // out altogether and not just disabled.
  EXPECT_FALSE(row(6)->findChild<QAbstractButton*>("retryReply")) << "no payload, no retry";
  EXPECT_FALSE(card->emptyState()->isVisible());
}

// An error comment keeps the question that failed in its payload. Retrying strips the leading
// "@agent" and goes through the normal path for a question, so "@agent why silt?" is stored as the
// note "why silt?" and its prompt carries the passage again.
TEST_F(ThreadCardTest, RetrySendsTheStoredTextAgainAndAnEmptyOneContinues) {
  const PassageThread thread = makeThread();
  addComment(thread, PassageThreadCommentKind::agentError(), "The agent couldn't reply: timed out",
             QString::fromUtf8(AgentErrorPayload{"@agent why silt?", "timed out"}.toJson()));
  addComment(thread, PassageThreadCommentKind::agentError(), "The agent couldn't reply: timed out",
             QString::fromUtf8(AgentErrorPayload{"", "timed out"}.toJson()));
  PassageThreadCardView* card = show(thread);
  // Taken as a copy because each retry adds comments to the card's list, while the ids of the two
  // errors are needed throughout.
  const QList<PassageThreadComment> comments = card->comments();

  card->rowFor(comments[0].id)->findChild<QAbstractButton*>("retryReply")->click();
  EXPECT_EQ(stored(thread).last().text, "why silt?") << "the retried question is a note again";
  EXPECT_TRUE(prompts.last().contains("\u201C" + thread.quote + "\u201D")) << "framed by the passage";
  advance(1);
  // Counted after the first retry has been answered, so the single comment gained at the end can
  // only be the reply to the second.
  const qsizetype before = stored(thread).size();
  card->rowFor(comments[1].id)->findChild<QAbstractButton*>("retryReply")->click();
  EXPECT_EQ(stored(thread).size(), before) << "no note for an empty retry text";
  EXPECT_TRUE(prompts.last().contains("Continue the discussion"));
  advance(1);
  EXPECT_EQ(stored(thread).size(), before + 1);
}

// The empty state and the indicator share the space for a thread without comments, so one must go
// as the other comes. Both are checked right after the store's call, with no events processed in
// between.
TEST_F(ThreadCardTest, TheThinkingIndicatorReplacesTheEmptyStateAndPulses) {
  const PassageThread thread = makeThread();
  PassageThreadCardView* card = show(thread);
  EXPECT_TRUE(card->emptyState()->isVisible());
  EXPECT_FALSE(card->thinkingIndicator()->isVisible());
  state->passageThreads->beginThinking(thread.id);
  EXPECT_FALSE(card->emptyState()->isVisible()) << "never both";
  EXPECT_TRUE(card->thinkingIndicator()->isVisible());
  EXPECT_EQ(card->scrollTargetAnchor(), "thread-bottom");

  const QStringList phrases{"Reading the passage…", "Thinking…", "Grounding citations…"};
  // The phrase depends on the time the clock shows, which the test does not assume; it finds the
  // current one and expects its successor.
  const qsizetype first = phrases.indexOf(card->thinkingIndicator()->phrase());
  ASSERT_GE(first, 0);
  advance(2.5);
  // A phrase lasts 2.5 seconds, so moving the clock by exactly that much lands on the next one.
  // The remainder by 3 leads from the last phrase back to the first.
  EXPECT_EQ(card->thinkingIndicator()->phrase(), phrases[(first + 1) % 3]);

  // Phrases follow the whole number of 2.5-second spans modulo 3: 5.2 / 2.5 is 2.08, so the third
  // phrase, and 7.5 / 2.5 is 3, so the first again. A dot's opacity is 0.675 + 0.325 · sin(4t −
  // 0.9i), which stays between 0.35 and 1; at t = 2.5 dot 0 gives sin(10) and dot 1 lags behind
  // with sin(9.1).
  const struct {
    double t;
    QString phrase;
    double dot0, dot1;
  } times[] = {{0, "Reading the passage…", 0.675, 0.675 + 0.325 * std::sin(-0.9)},
               {2.5, "Thinking…", 0.675 + 0.325 * std::sin(10), 0.675 + 0.325 * std::sin(9.1)},
               {5.2, "Grounding citations…", 0.675 + 0.325 * std::sin(20.8), 0.675 + 0.325 * std::sin(19.9)},
               {7.5, "Reading the passage…", 0.675 + 0.325 * std::sin(30), 0.675 + 0.325 * std::sin(29.1)}};
  for (const auto& at : times) {
    EXPECT_EQ(ThreadConversation::thinkingPhrase(at.t), at.phrase) << at.t;
    EXPECT_NEAR(ThreadConversation::dotOpacity(at.t, 0), at.dot0, 1e-9) << at.t;
    EXPECT_NEAR(ThreadConversation::dotOpacity(at.t, 1), at.dot1, 1e-9) << at.t;
  }
  // Seconds are counted from the start of 2001 in UTC: one minute past that midnight gives 60.
  EXPECT_DOUBLE_EQ(ThreadConversation::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)), 60);
}

// Two kinds of time are at work here. The manual clock decides which phrase is due, and the
// animation driver moves the fade between the old phrase and the new, so each can be stopped at a
// chosen point.
TEST_F(ThreadCardTest, EachNewThinkingPhraseFadesInOverTheOld) {
  ScopedEnvironment motion;
  // Set before the card is made, so that the indicator animates its change of phrase instead of
  // following a reduced-motion setting from the environment.
  motion.set("TARNWICK_REDUCE_MOTION", "0");
  ManualAnimationDriver animations;
  const PassageThread thread = makeThread();
  PassageThreadCardView* card = show(thread);
  state->passageThreads->beginThinking(thread.id);
  QCoreApplication::processEvents();
  ThreadThinkingIndicator* indicator = card->thinkingIndicator();
  ASSERT_TRUE(indicator->isVisible());
  // The shown phrase is what is being drawn, while phrase() is what the time calls for. The two
  // differ between the moment a phrase falls due and the tick that notices it, and the loop below
  // looks for exactly that gap.
  const QString first = indicator->shownPhrase();
  EXPECT_EQ(indicator->phraseOpacity(), 1) << "the first phrase is there at once";
  // The tick after the phrase has changed starts the fade.
  while (indicator->phrase() == first) advance(0.4);
  advance(0.4);
  EXPECT_NE(indicator->shownPhrase(), first);
  EXPECT_EQ(indicator->fadingPhrase(), first);
  // Halfway through, the opacity need only lie well between the ends; the wide bounds leave the
  // easing curve free to change.
  animations.advance(ThreadThinkingIndicator::phraseFade.count() / 2);
  EXPECT_GT(indicator->phraseOpacity(), 0.2);
  EXPECT_LT(indicator->phraseOpacity(), 0.8);
  // A full duration on top of the half already run is certain to pass the end, after which the old
  // phrase must be forgotten and not just invisible.
  animations.advance(ThreadThinkingIndicator::phraseFade.count());
  EXPECT_EQ(indicator->phraseOpacity(), 1);
  EXPECT_TRUE(indicator->fadingPhrase().isEmpty());
}

// The same comment is shown in both presentations, so the differences come from the presentation
// alone: extra room between lines and selectable text in the expanded card, plain text in the
// compact one.
TEST_F(ThreadCardTest, TheExpandedCardSetsItsLinesApartAndItsPassageCanBeSelected) {
  const PassageThread thread = makeThread();
  addComment(thread, PassageThreadCommentKind::user(), "First line\nsecond line\nthird line");
  PassageThreadCardView* compact = show(thread);
  PassageThreadCardView* expanded = show(thread, PassageThreadCardView::Presentation::expanded);
  const auto body = [&](PassageThreadCardView* card) {
    return card->rowFor(card->comments().first().id)->findChild<QLabel*>("body");
  };
  // The same three lines without room between them, for the height they would take.
  QLabel packed;
  // The comparison label uses the very font and wrapping of the row, so the difference in height
  // comes from line spacing alone. Three lines have two gaps of 3, hence at least 6.
  packed.setFont(body(expanded)->font());
  packed.setWordWrap(true);
  packed.setText("<div style=\"white-space: pre-wrap;\">First line\nsecond line\nthird line</div>");
  EXPECT_GE(body(expanded)->heightForWidth(600) - packed.heightForWidth(600), 2 * 3) << "3 between the lines";
  // The label's own text is markup here, so the row keeps the unformatted comment in a property
  // for whoever needs the words.
  EXPECT_EQ(body(expanded)->property("plainText").toString(), "First line\nsecond line\nthird line");
  EXPECT_TRUE(body(expanded)->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(body(compact)->text(), "First line\nsecond line\nthird line") << "the compact card sets them plainly";

  auto* passage = expanded->controlColumn()->findChild<ClampedTextLabel*>("passageQuote");
  ASSERT_TRUE(passage && passage->isSelectable());
  QLabel* selectable = passage->selectableText();
  ASSERT_TRUE(selectable);
  // The selectable label holds the lines as they were clamped for this width, joined by line
  // breaks, so what can be selected is what is visible.
  EXPECT_EQ(selectable->text(), passage->shownLines(passage->width()).join('\n'));
  EXPECT_TRUE(selectable->text().startsWith("Rivers of chapter 2"));
  // A drag across it selects the words.
  const QPoint from(1, selectable->height() / 2);
  // Pressing near the left edge and releasing near the right at the same height runs the drag
  // along a line of the text instead of across the margins.
  QTest::mousePress(selectable, Qt::LeftButton, {}, from);
  QTest::mouseMove(selectable, QPoint(selectable->width() - 2, selectable->height() / 2));
  QTest::mouseRelease(selectable, Qt::LeftButton, {}, QPoint(selectable->width() - 2, selectable->height() / 2));
  EXPECT_FALSE(selectable->selectedText().isEmpty());
}

// The first part calls the static helpers on comments that are never stored, so any mix of kinds
// can be tried; the second copies from a real card to see that the same text reaches the
// clipboard.
TEST_F(ThreadCardTest, CopyingLabelsEveryCommentAndReadingAloudTakesTheLatestReply) {
  const PassageThread thread = makeThread(4, "a quote");
  const auto comment = [&](const QString& kind, const QString& text, std::optional<QString> payload = std::nullopt) {
    PassageThreadComment made = state->passageThreadController->makeComment(thread.id, kind, text, payload);
    return made;
  };
  const QString steps = *(PassageThreadReplyParser::encodeStoredSteps(
      {citedStep("First step.", "a quote", 5), citedStep("Second step.", "a quote", 5)}));
  const QList<PassageThreadComment> comments{comment("user", "Why?"), comment("agent", "Stored text", steps),
                                             comment("agent-error", "The agent couldn't reply: x"),
                                             comment("quiz-action", "Quiz created for p.5")};
  // Page index 4 is written as "p. 5". Only the reader's notes are labelled "You"; replies, errors
  // and quiz entries all come under "Agent". The reply appears with its stored text, not with the
  // steps from its payload.
  EXPECT_EQ(PassageThreadCardView::conversationText(thread, comments),
            "\u201Ca quote\u201D (p. 5)\n\nYou: Why?\n\nAgent: Stored text\n\nAgent: The agent couldn't reply: x\n\n"
            "Agent: Quiz created for p.5");
  EXPECT_EQ(PassageThreadCardView::conversationText(thread, {}), "\u201Ca quote\u201D (p. 5)\n\n");
  // The error and the quiz entry come later in the list but are not replies, so the agent's
  // comment is still the latest one. Here its steps are used, joined by a space, in contrast to
  // the copied conversation.
  EXPECT_EQ(PassageThreadCardView::latestReplyText(comments, "a quote"), "First step. Second step.");
  // A payload that cannot be parsed falls back to the comment's stored text; a thread without any
  // reply, as below, falls back to the passage itself.
  EXPECT_EQ(PassageThreadCardView::latestReplyText({comment("agent", "Unreadable", QString("{"))}, "a quote"),
            "Unreadable");
  EXPECT_EQ(PassageThreadCardView::latestReplyText({comment("user", "Only a note")}, "a quote"), "a quote");

  addComment(thread, "user", "Why?");
  PassageThreadCardView* card = show(thread);
  card->copyConversation();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "\u201Ca quote\u201D (p. 5)\n\nYou: Why?");
  EXPECT_EQ(status(), "Thread copied");
}

// Clears by chord and resolves from both menus. A resolved thread must also leave the view that
// showed it, and each presentation does so through the callback its host passed in.
TEST_F(ThreadCardTest, ClearingAndResolving) {
  const PassageThread empty = makeThread(1);
  PassageThreadCardView* card = show(empty);
  state->passageThreads->setSelectedThreadId(empty.id);
  QApplication::setActiveWindow(&window);
  // The whole map is compared, so even an empty entry added for the thread would count as a
  // change.
  const PassageThreadStore::CommentsByThread before = state->passageThreads->commentsByThreadId();
  QTest::keyClick(&window, Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(state->passageThreads->commentsByThreadId(), before) << "nothing to clear, nothing touched";
  // Actions are found by position: 3 clears the conversation and 4 resolves the thread. Adding or
  // moving a menu entry means changing these numbers.
  EXPECT_FALSE(card->threadMenu()->actions().at(3)->isEnabled());

  addComment(empty, "user", "one");
  addComment(empty, "agent", "two");
  EXPECT_TRUE(card->threadMenu()->actions().at(3)->isEnabled());
  // The chord that did nothing on the empty thread now has two comments to remove, from the
  // database as well as from the card.
  QTest::keyClick(&window, Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(stored(empty).isEmpty());
  EXPECT_TRUE(card->comments().isEmpty());

  // From the compact card's menu the host collapses it; from the control column the expanded view goes.
  int collapsed = 0;
  PassageThreadCardView* compact = show(makeThread(2, "Rivers of chapter 3 carry silt to the sea."),
                                        PassageThreadCardView::Presentation::compact, [&collapsed] { ++collapsed; });
  // The card does not hide itself; it calls its host once, which the counter proves.
  compact->threadMenu()->actions().at(4)->trigger();
  EXPECT_EQ(collapsed, 1);
  const PassageThread last = makeThread(3, "Rivers of chapter 4 carry silt to the sea.");
  // The UI state is made to hold the expanded thread first, so that the callback has something to
  // collapse and the checks after the click mean something.
  state->ui->expandPassageThread(last.id);
  PassageThreadCardView* expanded =
      show(last, PassageThreadCardView::Presentation::expanded, [this] { state->ui->collapsePassageThread(); });
  QList<QAbstractButton*> rows = expanded->controlColumn()->findChildren<QAbstractButton*>("controlRow");
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[4]->text(), "Resolve thread");
  rows[4]->click();
  EXPECT_FALSE(state->ui->expandedPassageThreadId());
  EXPECT_FALSE(state->ui->activeModal());
  // Three threads were made; the second and the last were resolved, so the first, which was only
  // cleared, is the one left.
  EXPECT_EQ(state->passageThreads->threads().size(), 1) << "two of the three resolved";
}

// The document has page indexes 0 to 5. A thread can still be created for index 10, and its
// context must come back empty; index 5, the last page, must still get its text.
TEST_F(ThreadCardTest, TheContextOfAThreadPastTheLastPageIsEmpty) {
  PassageThreadCardView* beyond = show(makeThread(10, "far away"));
  EXPECT_TRUE(beyond->documentContext().isEmpty());
  PassageThreadCardView* near = show(makeThread(5, "the last page"));
  EXPECT_EQ(near->documentContext(), state->documents->driver()->text(2, 5));
}

// A compact card holding every kind of row while a reply is awaited, beside the expanded card.
// With TARNWICK_GALLERY_SCREENSHOT naming "x.png" the window is saved as "x-dark.png" and
// "x-light.png"; meant for xvfb-run build/bin/test_threads -platform xcb --gtest_filter=*Gallery*
TEST_F(ThreadCardTest, GalleryOfTheCompactAndExpandedCards) {
  const PassageThread thread = makeThread(1);
  addComment(thread, "user", "Why does the silt reach the sea rather than settling upstream?");
  // Two cited steps give the carousel its navigation, and only the first has a relevance, so the
  // picture shows the row with and without it as one steps through.
  addComment(thread, PassageThreadCommentKind::agent(), "ignored",
             *(PassageThreadReplyParser::encodeStoredSteps(
                 {citedStep("The current keeps the silt suspended until the river slows at its mouth.", thread.quote, 2,
                            "Names the carrying of silt"),
                  citedStep("Floods spread what settles.", "Rivers of chapter 3 carry silt to the sea.", 3)})));
  addComment(thread, PassageThreadCommentKind::agentError(), "The agent couldn't reply: HTTP 529: overloaded",
             QString::fromUtf8(AgentErrorPayload{"@agent and deltas?", "HTTP 529: overloaded"}.toJson()));
  addComment(thread, PassageThreadCommentKind::quizAction(), "Quiz created for Pages 2–3",
             QString::fromUtf8(PassageThreadQuizAction{documentId, 2, 3, "mixed", 6, "Pages 2–3"}.toJson()));
  // Started before the card exists, so the card has to pick up a reply already awaited when it is
  // built, not only react to the change.
  state->passageThreads->beginThinking(thread.id);
  window.resize(1280, 860);
  PassageThreadCardView* compact = show(thread);
  // The widget is larger than the card it paints, by the margins its shadow needs. Adding them
  // keeps the card itself 288 wide, and the height is then asked for that full width.
  const int compactWidth = 288 + compact->shadowMargins().left() + compact->shadowMargins().right();
  compact->setGeometry(10, 10, compactWidth, compact->heightForWidth(compactWidth));
  PassageThreadCardView* expanded = show(thread, PassageThreadCardView::Presentation::expanded);
  expanded->setGeometry(340, 10, 920, 760);
  EXPECT_EQ(compact->comments().size(), 4);
  EXPECT_TRUE(compact->thinkingIndicator()->isVisible());
  EXPECT_TRUE(compact->rowFor(compact->comments()[1].id)->findChild<CitationCarouselView*>());

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  // Without a file name the test ends here, with the checks on the rows done and the theme
  // untouched.
  if (screenshot.isEmpty()) return;
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
    Theme::apply(app, appearance);
    window.setAutoFillBackground(true);
    // The colour is read after the theme has been applied, because it depends on the appearance in
    // force; the window is a plain widget and needs its background filled for the picture.
    window.setPalette(QPalette(Palette::windowBackground().current()));
    QTest::qWait(300);
    QString path = screenshot;
    path.replace(".png", appearance == Appearance::dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
  }
  // The theme belongs to the application, which other tests in the same process share, so the dark
  // one is put back after the light pass.
  Theme::apply(app, Appearance::dark);
}

// The citations of a reply, stepped through one at a time.
class CitationCarouselTest : public ThreadCardTest {};

// Covers the carousel with no, one and three citations. With none it hides and takes no space,
// with one it offers no navigation, and with more it stops at both ends instead of wrapping.
TEST_F(CitationCarouselTest, StepsDotsAndTheCounter) {
  CitationCarouselView none(*state, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(none.sizeHint(), QSize(0, 0));
  EXPECT_TRUE(none.isHidden());

  CitationCarouselView one(*state, {citedStep("a", "The first quote.", 2, "why")}, std::nullopt, std::nullopt);
  EXPECT_FALSE(one.showsNavigation());
  EXPECT_EQ(one.quoteText(), "The first quote.");
  EXPECT_EQ(one.relevanceText(), "why");
  EXPECT_EQ(one.pageText(), "p. 2");
  EXPECT_FALSE(one.showsReturn()) << "no return point and no anchor quote";

  CitationCarouselView three(
      *state, {citedStep("a", "One.", 1), citedStep("b", "Two.", 2, "because"), citedStep("c", "Three.", 3)},
      QString("thread"), QString("anchor"));
  three.resize(300, 120);
  three.show();
  EXPECT_EQ(three.counterText(), "Stop 1 of 3");
  // At the first stop going back changes nothing. From there the index runs 0, then 1 by the
  // button, then 2, and the second showNext leaves it at 2.
  three.showPrevious();
  EXPECT_EQ(three.index(), 0);
  three.nextButton()->click();
  EXPECT_EQ(three.relevanceText(), "because");
  three.showNext();
  three.showNext();
  EXPECT_EQ(three.index(), 2);
  EXPECT_EQ(three.relevanceText(), "") << "no relevance, no row";
  three.select(0);
  QCoreApplication::processEvents();
  // Two dots with their spacing lie to the left of the third, and 2 more pixels land inside it.
  // The sizes come from the view's constants, so the click follows if they change.
  const QPoint third(2 * (CitationCarouselView::dotSize + CitationCarouselView::dotSpacing) + 2,
                     three.dots()->height() / 2);
  QTest::mouseClick(three.dots(), Qt::LeftButton, {}, third);
  EXPECT_EQ(three.counterText(), "Stop 3 of 3");
  EXPECT_TRUE(three.showsReturn()) << "an anchor quote always offers the way back";
}

// Runs the jump and the way back on a real PDF view, since both end in the shared viewport
// controller. The view counts pages from 0 and the controller reports them from 1, so goToPage(2)
// is read back as page 3.
TEST_F(CitationCarouselTest, AJumpShowsTheCitedPageAndPinsTheThreadAndReturnUnpinsIt) {
  PdfFixtureWriter writer;
  for (int page = 1; page <= 3; ++page) writer.pages.append({612, 792, {{72, 700, 14, QString("Page %1").arg(page)}}});
  const QString path = QDir(TestEnvironment::home()).filePath("three.pdf");
  writer.write(path);
  state->openTarget(path);
  // The fixture's id still names the text document; it must follow the newly opened file, or
  // makeThread would file its thread under the wrong document.
  documentId = state->documents->currentDocumentId();
  auto document = PdfDocument::open(path);
  ASSERT_TRUE(document);
  PdfView view;
  view.resize(600, 500);
  view.show();
  view.setDocument(*document);
  DocumentViewportController& viewport = DocumentViewportController::shared();
  viewport.setPdfView(&view);
  // The controller is shared by the whole process and holds a plain pointer to the local view.
  // Declared after the view, this object is destroyed before it, so the pointer is cleared in time
  // however the test is left.
  struct Detach {
    ~Detach() { DocumentViewportController::shared().setPdfView(nullptr); }
  } detach;

  const PassageThread thread = makeThread(2, "Page 3");
  // Citations of page 1 and of a page 0 no page has both show the first page.
  for (const qint64 page : {0, 1}) {
    // The quote occurs nowhere in the file, so the jump cannot go by the text and has to rely on
    // the page number alone.
    CitationCarouselView carousel(*state, {citedStep("a", "words found nowhere at all", page)}, thread.id,
                                  thread.quote);
    // The reader starts on page 3, away from the cited page, so both the jump and the return are
    // visible as a change of page.
    view.goToPage(2);
    QCoreApplication::processEvents();
    carousel.jumpToCitation();
    QCoreApplication::processEvents();
    EXPECT_EQ(viewport.currentPageNumber(), 1) << page;
    EXPECT_EQ(state->passageThreads->pinnedThreadId(), thread.id);
    EXPECT_TRUE(state->passageThreads->expandedThreadIds().contains(thread.id));
    EXPECT_TRUE(state->navigationReturnPoint()) << "the place to go back to";
    // Going back must undo everything the jump set up: the page, the return point and the pin. A
    // leftover of any of them would also spoil the second round of the loop.
    carousel.returnToReading();
    QCoreApplication::processEvents();
    EXPECT_EQ(viewport.currentPageNumber(), 3) << "back where the reader was";
    EXPECT_FALSE(state->navigationReturnPoint());
    EXPECT_FALSE(state->passageThreads->pinnedThreadId());
  }

  // Without a return point, Return shows the thread's own passage.
  CitationCarouselView carousel(*state, {citedStep("a", "x", 1)}, thread.id, thread.quote);
  // Starts on page 1 so that reaching page 3, where the thread's passage stands at index 2, can
  // only be the work of the return.
  view.goToPage(0);
  QCoreApplication::processEvents();
  carousel.returnToReading();
  QCoreApplication::processEvents();
  EXPECT_EQ(viewport.currentPageNumber(), 3);

  // The thread went: Return only unpins.
  state->setNavigationReturnPoint(std::nullopt);
  CitationCarouselView orphan(*state, {citedStep("a", "x", 1)}, QString("gone"), QString("a quote"));
  // The pin is set by hand for an id no thread has. With neither a return point nor a thread to go
  // by, the view must stay on the page chosen next, index 1, reported as page 2.
  state->passageThreads->setPinnedThreadId(QString("gone"));
  view.goToPage(1);
  QCoreApplication::processEvents();
  orphan.returnToReading();
  QCoreApplication::processEvents();
  EXPECT_FALSE(state->passageThreads->pinnedThreadId());
  EXPECT_EQ(viewport.currentPageNumber(), 2) << "nothing was shown";
}

}  // namespace thread_card
