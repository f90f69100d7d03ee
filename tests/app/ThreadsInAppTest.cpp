#include "app/AppState.h"
#include "app/AppStateHolder.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/RootWindowEventsSetup.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardStore.h"
#include "omnibar/views/OmnibarView.h"
#include "persistence/Database.h"
#include "platform/pdf/views/PdfView.h"
#include "quiz/QuizStore.h"
#include "shell/SelectionActionPopoverManager.h"
#include "shell/views/RootView.h"
#include "shell/views/SelectionActionPopoverView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/PassageThreadCommentKind.h"
#include "threads/views/PassageThreadCardView.h"
#include "threads/views/PassageThreadRail.h"
#include "threads/views/ThreadComposerView.h"
#include "viewer/DocumentViewportController.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Holds an AppState with no window around it, so the tests call the stores and controllers
// directly and give the document store a text driver instead of a file.
class ThreadsInAppTest : public ManualClockTest {
 protected:
  // The base comes first because the clock handed to AppState belongs to it.
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock);
  }
  // Undoes SetUp in reverse: the state goes while the base's clock is still there. The viewport
  // controller is shared between tests and one of them gives it a view, so it is set back to none.
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    state.reset();
    ManualClockTest::TearDown();
  }

  // Shows a five-page text document with no file read. The path is built from the title, so
  // opening the same title twice means the same document, which the driver test relies on to get
  // its thread back.
  QString open(const QString& title) {
    state->documents->setCurrentDocumentSource("/books/" + title + ".txt");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(QStringList(5, "Some page text."), title));
    return state->documents->currentDocumentId();
  }

  // The quotes in the store's own order, so comparing with a list checks the order of the threads
  // as well as their number.
  QStringList quotes() const {
    QStringList result;
    for (const PassageThread& thread : state->passageThreads->threads()) result << thread.quote;
    return result;
  }

  std::unique_ptr<AppState> state;
};

// Follows one popover through four creations: a new passage, the same passage again, a refused
// write, and a document the store does not show.
TEST_F(ThreadsInAppTest, CreateThreadFromTheStripShowsAndOpensTheThread) {
  const QString documentId = open("Atlas");
  PassageThreadStore& threads = *state->passageThreads;
  advance(1);
  ASSERT_TRUE(state->passageThreadController->createThread(documentId, 0, "older", threads));
  AppStateHolder::setAppState(state.get());
  // Hidden first, so that the check for a visible rail further down can pass only if creating the
  // thread showed it.
  state->ui->setShowThreadRail(false);

  SelectionActionPopoverManager popover;
  // The lambda below holds this variable by reference, so each later assignment changes what the
  // popover reads as the selection. The outer spaces are there to be trimmed: the quote is
  // expected as "the chosen words".
  QString selected = QStringLiteral("  the chosen words ");
  // The page callback counts from 1 and the thread's pageIndex from 0, so the answer 3 is expected
  // as pageIndex 2.
  popover.setDocumentSelection({[&] { return selected; }, [] { return std::optional<int>(3); }, {}, {}});
  QWidget root;
  // The parent owns this object. As root is declared after popover and selected, it is destroyed
  // before them, and the events object goes while both still exist.
  new RootWindowEvents(&root, rootWindowEventsEnvironment(*state, popover));

  // Moves the clock between the two creations so that they do not share one instant; the older
  // thread is expected first and the new one last.
  advance(1);
  popover.createThreadFromSelection(&state->database(), documentId);
  ASSERT_EQ(quotes(), (QStringList{"older", "the chosen words"}));
  // A copy, not a reference, because the store's list changes later in the test while this
  // thread's id is still compared.
  const PassageThread created = threads.threads().last();
  EXPECT_EQ(created.pageIndex, 2);
  EXPECT_EQ(threads.selectedThreadId(), created.id);
  EXPECT_EQ(threads.expandedThreadIds(), QSet<QString>{created.id});
  EXPECT_EQ(threads.pendingComposerActivation(), created.id) << "the composer takes the keyboard";
  EXPECT_TRUE(state->ui->showThreadRail());

  // The same passage again: nothing is added, and the thread it has opens, ready for a comment.
  threads.setSelectedThreadId(std::nullopt);
  // Selection, expansion and pending activation are all cleared, so the checks after the repeat
  // cannot pass on values left by the first creation.
  threads.setExpandedThreadIds({});
  threads.setPendingComposerActivation(std::nullopt);
  popover.createThreadFromSelection(&state->database(), documentId);
  EXPECT_EQ(threads.threads().size(), 2);
  EXPECT_EQ(threads.selectedThreadId(), created.id);
  EXPECT_EQ(threads.expandedThreadIds(), QSet<QString>{created.id});
  EXPECT_EQ(threads.pendingComposerActivation(), created.id);

  // A database that refuses the write: why is said where the reader looks, and the keyboard goes
  // to the command bar instead of the page, whose one-key shortcuts would take what is typed next.
  sqlite3_exec(state->database().handle(), "PRAGMA query_only = ON;", nullptr, nullptr, nullptr);
  threads.setPendingComposerActivation(std::nullopt);
  // Taken before the failing call, because the counter only grows and the test wants exactly one
  // more request.
  const int focusRequests = state->ui->commandBarFocusRequest();
  selected = QStringLiteral("words never kept");
  popover.createThreadFromSelection(&state->database(), documentId);
  EXPECT_EQ(threads.threads().size(), 2);
  EXPECT_FALSE(threads.pendingComposerActivation());
  EXPECT_EQ(state->statusStore->current(), "Couldn't create the thread: attempt to write a readonly database");
  EXPECT_EQ(state->statusStore->latestEvent()->level, StatusLevel::error);
  // The status text is checked before this turn of the event loop, the toast and the focus request
  // after it.
  QCoreApplication::processEvents();
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_EQ(state->statusStore->hotkeyToast()->message,
            "Couldn't create the thread: attempt to write a readonly database")
      << "at once, over the database's own word on the failed write";
  EXPECT_EQ(state->ui->commandBarFocusRequest(), focusRequests + 1);
  // Writes must work again here, as the last step stores a thread.
  sqlite3_exec(state->database().handle(), "PRAGMA query_only = OFF;", nullptr, nullptr, nullptr);

  // A thread of a document the store does not show: the store shows that document's threads.
  selected = QStringLiteral("elsewhere");
  // No document is opened here, only another id is passed in. The store has to move to that id by
  // itself, which drops the two Atlas threads from its list and leaves "elsewhere" alone.
  popover.createThreadFromSelection(&state->database(), QStringLiteral("other-document"));
  EXPECT_EQ(threads.currentDocumentId(), "other-document");
  EXPECT_EQ(quotes(), QStringList{"elsewhere"});
  EXPECT_EQ(threads.selectedThreadId(), threads.threads().value(0).id);
}

// Changes the driver three times, to another document, back again and to none, and expects the
// thread store to follow each time without being told directly.
TEST_F(ThreadsInAppTest, TheShownDocumentsThreadsFollowTheDriver) {
  const QString atlas = open("Atlas");
  PassageThreadController& controller = *state->passageThreadController;
  PassageThreadStore& threads = *state->passageThreads;
  const std::optional<PassageThread> mark = controller.createThread(atlas, 1, "a mark", threads);
  ASSERT_TRUE(mark);
  // The result is not used. The comments are asked for so that the switch to Diary is tested on a
  // store that has already dealt with this thread's comments.
  controller.comments(mark->id, threads);

  open("Diary");
  EXPECT_TRUE(threads.threads().isEmpty());
  EXPECT_TRUE(threads.commentsByThreadId().isEmpty());
  EXPECT_EQ(threads.currentDocumentId(), state->documents->currentDocumentId());

  // The list was empty a moment ago, so the quote shows that the thread was found again for the
  // document and not just left in place.
  open("Atlas");
  EXPECT_EQ(quotes(), QStringList{"a mark"});

  // With no driver there is no shown document, so the store must give up its document id as well
  // as its threads.
  state->documents->setDriver(nullptr);
  EXPECT_TRUE(threads.threads().isEmpty());
  EXPECT_FALSE(threads.currentDocumentId());
}

// The window as the application builds it, over the manual: a selection on the page brings up the
// strip, and its Create thread opens a thread on the selected words.
class ThreadsInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override { return {.documentArea = WindowParts::DocumentArea::pdfView}; }
};

// Finds real text in the manual, selects it, waits out the strip's delay, clicks the button and
// follows the new thread to its card and focused composer.
TEST_F(ThreadsInWindowTest, TheStripsCreateThreadOpensAThreadOnTheSelection) {
  if (!openManual()) GTEST_SKIP() << "octave.pdf is missing: install the Debian package octave-doc";
  PdfView* view = pdfView;
  AppStateHolder::setAppState(state.get());
  ASSERT_TRUE(waitUntil([view] { return view->isRenderingComplete(); }));
  // The first page from the 30th on with a line of running text, and that line.
  int pageIndex = 29;
  QString words;
  const PdfPageText* page = nullptr;
  for (; words.isEmpty() && pageIndex < 80; ++pageIndex) {
    page = view->pageText(pageIndex);
    ASSERT_TRUE(page);
    for (const QString& line : page->text.split(QLatin1Char('\n'))) {
      // Fifty characters after trimming keeps out blank lines, page numbers and short headings.
      if (line.trimmed().size() >= 50) {
        words = line.trimmed();
        break;
      }
    }
  }
  // The outer loop adds one more after the page that matched: a line found on index 29 leaves 30,
  // and this brings back 29. If no page up to 79 matched, words is empty and the next check stops
  // the test.
  --pageIndex;
  ASSERT_FALSE(words.isEmpty());
  view->goToPage(pageIndex);
  ASSERT_TRUE(waitUntil([view] { return view->isRenderingComplete(); }));
  page = view->pageText(pageIndex);
  // The words were cut from this page's text, so the search finds them. charRange turns the text
  // offsets into the character range that a PdfSelection takes.
  const qsizetype at = page->text.indexOf(words);
  const auto [first, last] = page->charRange(int(at), int(at + words.size()));
  view->setSelection(PdfSelection{{{pageIndex, first, last}}});
  // The strip waits for the selection to settle. Events run once so the change is noticed, the
  // manual clock passes the delay, and events run again so the strip can appear.
  QCoreApplication::processEvents();
  advance(0.22);
  QCoreApplication::processEvents();
  auto* strip = window->findChild<SelectionActionPopoverView*>();
  ASSERT_TRUE(strip && strip->isVisible()) << "the strip shows over the settled selection";

  // Taken only when the variable is set, and before the click, since the click hides the strip.
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    window->grab().save(screenshot);
    std::printf("wrote %s\n", qPrintable(screenshot));
  }
  // The button is picked by position: Create thread is the fourth action, so a new order of
  // actions on the strip has to be matched here and in the failing-write test.
  QTest::mouseClick(strip->actionButtons().at(3), Qt::LeftButton);
  EXPECT_FALSE(strip->isVisible());
  ASSERT_EQ(state->passageThreads->threads().size(), 1);
  const PassageThread thread = state->passageThreads->threads().first();
  EXPECT_EQ(thread.pageIndex, pageIndex);
  // Compared with the viewport's own selected text and not with words, which was cut from the page
  // text by line.
  EXPECT_EQ(thread.quote, DocumentViewportController::shared().selectedText());
  EXPECT_EQ(state->passageThreads->selectedThreadId(), thread.id);
  EXPECT_TRUE(state->ui->showThreadRail());
  // The thread's card in the margin, its composer with the keyboard.
  auto* rail = root->findChild<PassageThreadRail*>();
  ASSERT_TRUE(rail);
  // The card and its composer may not exist yet after the click. The first half of the condition
  // guards the second, so no composer is asked of a missing card.
  ASSERT_TRUE(waitUntil([&] { return rail->card(thread.id) && rail->card(thread.id)->composer(); }));
  QPlainTextEdit* field = rail->card(thread.id)->composer()->field();
  EXPECT_EQ(focusWhen([field](QWidget* focused) { return focused == field; }), field);
  EXPECT_FALSE(state->passageThreads->pendingComposerActivation()) << "taken by the composer";
}

// A database that takes no writes, over a PDF in the window as the application builds it: a
// Create thread that fails, from the strip or from its chord, leaves the keyboard in the command
// bar's field, so that what is typed next is text there and never a one-key shortcut of the page.
class FailedThreadInWindowTest : public InWindowTest {
 protected:
  // The provider has its key, so a typed question is taken for a thread's.
  WindowParts parts() const override { return {.environment = {{"GEMINI_API_KEY", "test-key"}}}; }
};

// Tries three ways to create a thread against one refusing database, and after each types "cc" to
// see where the keys land.
TEST_F(FailedThreadInWindowTest, TheKeysTypedAfterAFailedCreateThreadAreText) {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page;
  page.texts = {{40, 300, 14, QStringLiteral("Rivers carry silt down to the sea.")}};
  writer.pages.append(page);
  // write() is given no bytes and serves to get a path; the writer then fills that file with the
  // one-page PDF, which must be done before open().
  const QString path = write(QStringLiteral("rivers.pdf"), QByteArray());
  writer.write(path);
  open(path);
  AppStateHolder::setAppState(state.get());
  auto* view = root->findChild<PdfView*>();
  ASSERT_TRUE(view);
  ASSERT_TRUE(waitUntil([view] { return view->isRenderingComplete(); }));
  // Turned on once the document is open and rendered, and left on, so all three ways meet the same
  // refusal.
  sqlite3_exec(state->database().handle(), "PRAGMA query_only = ON;", nullptr, nullptr, nullptr);

  // An ASSERT inside one of these functions returns from that function only. The loop then goes on
  // to its own checks, which report under the same trace name.
  const struct {
    const char* way;
    std::function<void()> create;
  } ways[] = {
      {"the strip's button",
       [&] {
         auto* strip = window->findChild<SelectionActionPopoverView*>();
         ASSERT_TRUE(strip && strip->isVisible()) << "the strip shows over the settled selection";
         QTest::mouseClick(strip->actionButtons().at(3), Qt::LeftButton);
       }},
      {"its chord", [&] { press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier); }},
      {"a question typed in the command bar",
       [&] {
         state->openOmnibar(QString());
         auto* omnibar = qobject_cast<OmnibarView*>(root->omnibar());
         ASSERT_TRUE(omnibar);
         // Keys go to the widget that has the focus, so typing has to wait until the field has it.
         ASSERT_EQ(focusWhen([omnibar](QWidget* focused) { return focused == omnibar->field(); }), omnibar->field());
         type(QStringLiteral("why silt"));
         press(Qt::Key_Return);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    // The previous round leaves the command bar open. Closing it means that, for the button and
    // the chord, the bar seen open later was opened by the failure.
    state->ui->setOmnibarVisible(false);
    QCoreApplication::processEvents();
    // The words selected on the page, which has the keyboard, as after a drag over them.
    const PdfPageText* text = view->pageText(0);
    ASSERT_TRUE(text);
    const qsizetype at = text->text.indexOf(QStringLiteral("Rivers"));
    ASSERT_GE(at, 0);
    // Eighteen characters from the start of "Rivers" cover "Rivers carry silt" and the space after
    // it: 6 + 1 + 5 + 1 + 4 + 1.
    const auto [first, last] = text->charRange(int(at), int(at + 18));
    view->setSelection(PdfSelection{{{0, first, last}}});
    view->setFocus();
    QCoreApplication::processEvents();
    advance(0.22);
    QCoreApplication::processEvents();

    way.create();
    ASSERT_TRUE(state->passageThreads->threads().isEmpty());
    ASSERT_TRUE(state->statusStore->hotkeyToast());
    EXPECT_TRUE(state->statusStore->hotkeyToast()->message.startsWith("Couldn't create the thread"));
    // Waits for the visible flag and for the view itself, because the view is used right after
    // this.
    ASSERT_TRUE(waitUntil([&] { return state->ui->omnibarVisible() && qobject_cast<OmnibarView*>(root->omnibar()); }))
        << "the command bar's field opens";
    auto* omnibar = qobject_cast<OmnibarView*>(root->omnibar());
    ASSERT_EQ(focusWhen([omnibar](QWidget* focused) { return focused == omnibar->field(); }), omnibar->field());
    QCoreApplication::processEvents();
    const QString typed = omnibar->field()->text();
    EXPECT_TRUE(typed.isEmpty() || typed == "why silt") << "a typed question is given back: " << typed.toStdString();
    // Moves the caret to the end without selecting, so that "cc" is added after a question given
    // back and does not replace it.
    omnibar->field()->end(false);
    type(QStringLiteral("cc"));
    EXPECT_EQ(omnibar->field()->text(), typed + "cc");
    EXPECT_FALSE(state->flashcardStore->focusedDocId()) << "no flashcards were opened by the keys";
    // Otherwise the "cc" of this round would still be in the command bar's text in the next one.
    state->setCommandText(QString());
  }
}

namespace {

// Pages whose first sentences are long enough to anchor a thread.
QStringList riverPages(int count) {
  // The chapter number makes each page's first sentence different, so a quote tells which page it
  // was taken from.
  QStringList pages;
  for (int page = 1; page <= count; ++page) {
    pages << QStringLiteral("Rivers of chapter %1 carry silt down to the sea. More follows.").arg(page);
  }
  return pages;
}

}  // namespace

// Typed command-bar text on the shown document, with a reply request that answers a second later.
class ThreadCommentInAppTest : public ThreadsInAppTest {
 protected:
  void SetUp() override {
    ThreadsInAppTest::SetUp();
    // The reply request is a stand-in, but the provider it stands for has its key.
    environment.set("GEMINI_API_KEY", "test-key");
    state->passageThreadController->setReplyRequest(
        [this](QString, QString, QString, PassageThreadReplyProvider, QPointer<PassageThreadStore>, bool, bool) {
          ++requests;
          return replyLater();
        });
  }
  // Suspends on the shared clock, so a test can look at the state while the reply is pending and
  // end it with advance(1). The empty result means that the reply adds no steps of its own.
  QCoro::Task<std::optional<QList<PassageThreadReplyStep>>> replyLater() {
    auto pause = Clock::shared().sleep(std::chrono::seconds(1));
    co_await pause;
    // Looked at after the pause, so the thread is already stored when writes begin to fail.
    // Nothing turns them on again within the test.
    if (failWritesDuringReply) {
      sqlite3_exec(state->database().handle(), "PRAGMA query_only = ON;", nullptr, nullptr, nullptr);
    }
    co_return std::nullopt;
  }
  // Like open(), but with a chosen number of pages and with sentences that a thread can be
  // anchored to.
  QString openRivers(int pages, const QString& title = QStringLiteral("Rivers")) {
    state->documents->setCurrentDocumentSource("/books/" + title + ".txt");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(riverPages(pages), title));
    return state->documents->currentDocumentId();
  }
  QString status() const { return state->statusStore->current(); }

  ScopedEnvironment environment;
  int requests = 0;
  bool failWritesDuringReply = false;
};

// Without the provider's key a question makes no thread holding the provider's refusal: the window
// says which key it needs, and its button opens Settings at that key's card.
TEST_F(ThreadCommentInAppTest, AKeylessQuestionMakesNoThreadAndLeadsToTheKeysCard) {
  // SetUp provided this key. It is removed and another provider chosen, so the message and the
  // settings card must both name the chosen one.
  environment.unset("GEMINI_API_KEY");
  environment.set("MODEL_PROVIDER", "claude");
  openRivers(3);
  // One question has to find its own anchor and the other brings its passage; both must be stopped
  // before a thread or a request is made.
  for (const auto& ask : std::initializer_list<std::function<void()>>{
           [&] { state->addThreadCommentWithAIAnchor("why so much silt?"); },
           [&] { state->askAgentAboutPassage("What is silt?", QStringLiteral("carry silt"), 0); }}) {
    ask();
    EXPECT_TRUE(state->passageThreads->threads().isEmpty());
    EXPECT_EQ(requests, 0);
    ASSERT_TRUE(state->statusStore->hotkeyToast());
    const StatusEvent shown = *state->statusStore->hotkeyToast();
    EXPECT_EQ(shown.message, "Ask needs a Claude API key");
    EXPECT_EQ(shown.level, StatusLevel::error);
    ASSERT_TRUE(shown.action);
    EXPECT_EQ(shown.action->label, "Open Settings");
    // Does what a click on the toast's button would ask for, with the target that the toast
    // carries.
    state->statusStore->requestAction(shown.action->target);
    EXPECT_EQ(state->ui->activeModal(), ActiveModal::settings);
    EXPECT_EQ(state->takeRequestedSettingsCard(), (SettingsCardTarget{"agent", "claude"}));
    // Closed again so that the second question has to open Settings itself.
    state->ui->setActiveModal(std::nullopt);
  }
}

// Checks the state twice, while the reply is pending and after it has ended.
TEST_F(ThreadCommentInAppTest, AQuizAskedForInWordsStartsFirstAndIsNotedInTheThread) {
  const QString documentId = openRivers(8);
  state->addThreadCommentWithAIAnchor("quiz me on pages 3-5");
  EXPECT_EQ(state->quiz->rangeLabel(), "p.3-5") << "the quiz starts before the thread";
  EXPECT_EQ(state->quiz->title(), "Comprehension Quiz · p.3-5");
  EXPECT_EQ(status(), "Thinking…");
  ASSERT_EQ(state->passageThreads->threads().size(), 1);
  // With no page in the viewport the thread falls to the first page, although the text names pages
  // 3-5: those belong to the quiz. The quote is the page's first sentence, without "More follows."
  const PassageThread thread = state->passageThreads->threads().first();
  EXPECT_EQ(thread.pageIndex, 0) << "no page in the viewport";
  EXPECT_EQ(thread.quote, "Rivers of chapter 1 carry silt down to the sea.");

  advance(1);
  EXPECT_EQ(status(), "Thread added · p.1");
  // Read from the database to show that the note was saved; the store's copy is compared with it
  // at the end. The reply gave no steps, so the quiz note stands alone.
  const QList<PassageThreadComment> comments = state->database().passageThreadComments(thread.id, true);
  ASSERT_EQ(comments.size(), 1);
  EXPECT_EQ(comments[0].authorKind, PassageThreadCommentKind::quizAction());
  EXPECT_EQ(comments[0].text, "Quiz created for Pages 3–5");
  EXPECT_EQ(comments[0].citationsJSON, "{\"documentId\":\"" + documentId +
                                           "\",\"pageStart\":3,\"pageEnd\":5,\"quizType\":\"mixed\","
                                           "\"questionCount\":6,\"label\":\"Pages 3–5\"}");
  EXPECT_EQ(state->passageThreads->commentsByThreadId().value(thread.id), comments);
}

// "contest" contains "test" but is another word, a quiz without pages starts nothing, and capitals
// make no difference.
TEST_F(ThreadCommentInAppTest, OnlyTheWordsQuizAndTestAskForAQuiz) {
  openRivers(8);
  // The label before any quiz. The cases that expect it must come before the one that starts a
  // quiz, since that one changes the label for good.
  const QString before = state->quiz->rangeLabel();
  const struct {
    const char* text;
    QString rangeLabel;
  } cases[] = {
      {"a contest on pages 2-3", before},
      {"quiz me, no pages", before},
      {"TEST pages 2-3", "p.2-3"},
  };
  for (const auto& c : cases) {
    state->addThreadCommentWithAIAnchor(c.text);
    EXPECT_EQ(state->quiz->rangeLabel(), c.rangeLabel) << c.text;
    advance(1);
    EXPECT_EQ(status(), "Thread added · p.1") << c.text << ": the text still becomes a thread";
  }
  // One request per text: a text that starts a quiz is still sent for a reply.
  EXPECT_EQ(requests, 3);
}

TEST_F(ThreadCommentInAppTest, FailuresAreReportedAsSuch) {
  // Has to come before a document is opened, as the missing document is the failure under test.
  state->addThreadCommentWithAIAnchor("anything");
  EXPECT_EQ(status(), "No document open");
  EXPECT_EQ(requests, 0);

  openRivers(3);
  // The thread is stored when the question is sent and the note only after the reply, so the
  // failure falls between them: the status keeps "Thread added" and names the lost note. The page
  // shown is 1, as page 2 is the quiz's.
  failWritesDuringReply = true;
  state->addThreadCommentWithAIAnchor("test me on page 2");
  advance(1);
  EXPECT_EQ(status(), "Thread added · p.1 · quiz note failed to save");
  EXPECT_TRUE(
      state->passageThreads->commentsByThreadId().value(state->passageThreads->threads().value(0).id).isEmpty());

  // Writes failing from the start: no thread can be had for a passage without one.
  openRivers(3, QStringLiteral("Lakes"));
  // Writes are still refused from the step before. The new title gives a document with no threads,
  // so none can be reused and one would have to be written.
  state->addThreadCommentWithAIAnchor("what about page one?");
  EXPECT_EQ(status(), "Couldn't create the thread: attempt to write a readonly database");
  QCoreApplication::processEvents();
  EXPECT_TRUE(state->ui->omnibarVisible()) << "the keyboard goes to the command bar's field";
  EXPECT_EQ(state->commandText(), "what about page one?") << "with the question, to send again";
}

// The viewer shows a PDF of six pages while the document store has a text of three, so the
// viewer's page number can lie past the end of the document.
TEST_F(ThreadCommentInAppTest, AViewerPagePastTheDocumentIsClampedToItsLastPage) {
  PdfFixtureWriter writer;
  for (int page = 1; page <= 6; ++page) writer.pages.append({612, 792, {{72, 720, 12, QString("Page %1").arg(page)}}});
  const QString path = QDir(TestEnvironment::home()).filePath("six.pdf");
  writer.write(path);
  auto document = PdfDocument::open(path);
  ASSERT_TRUE(document);
  PdfView view;
  view.resize(600, 500);
  view.show();
  view.setDocument(*document);
  DocumentViewportController::shared().setPdfView(&view);
  // goToPage counts from 0 and currentPageNumber from 1, so 5 is read back as 6.
  view.goToPage(5);
  QCoreApplication::processEvents();
  ASSERT_EQ(DocumentViewportController::shared().currentPageNumber(), 6);

  openRivers(3);
  state->addThreadCommentWithAIAnchor("where am I?");
  ASSERT_EQ(state->passageThreads->threads().size(), 1);
  // Page 6 is cut to the last of three pages, which is index 2 here and "p.3" in the status.
  EXPECT_EQ(state->passageThreads->threads().first().pageIndex, 2);
  advance(1);
  EXPECT_EQ(status(), "Thread added · p.3");
}
