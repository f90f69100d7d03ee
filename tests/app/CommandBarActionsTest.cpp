/*
 * Calls AppState's command actions directly and checks what each leaves behind: the status line,
 * the stores and, for saves, the file on disk. The fixture supplies three kinds of document: real
 * files opened through openTarget, plain text pages set as a driver with no file behind them, and
 * a PDF view registered with the process-wide viewport controller. The last two are independent,
 * so a test can put the viewer on a page that the document doesn't have. Most checks read the
 * current status, while posted() gives the history where the order of messages matters.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/CommandRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/DocumentEditingSession.h"
#include "editing/EditingTestSupport.h"
#include "editing/views/CodeTextView.h"
#include "editing/views/NativeCodeEditor.h"
#include "persistence/Database.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/ProgressController.h"
#include "progress/ProgressStore.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEditedFileWriter.h"
#include "support/TestEnvironment.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"
#include "xray/XRayStore.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {
const QString octaveManualPdf = QStringLiteral("/usr/share/doc/octave/octave.pdf");

// The command bundle's own actions on the shown document, called as the router calls them.
class CommandBarActionsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
  }
  // The viewport controller is shared by the whole process and outlives the fixture, so it has to
  // let go of the view before the view is destroyed. Otherwise a later test could reach a dangling
  // pointer.
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  static QString writePdf(const QString& name) {
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    PdfFixtureWriter writer;
    writer.pages = {PdfFixtureWriter::Page{}};
    writer.write(path);
    return path;
  }
  // Opens a file and waits for it: text documents are read off the main thread.
  void open(const QString& path) {
    // A failed ASSERT_TRUE returns from this helper only; the calling test goes on with whatever
    // document is shown.
    state->openTarget(path);
    ASSERT_TRUE(waitUntil([&] { return state->documents->currentDocumentSource() == path; })) << status().toStdString();
  }
  // A document of plain text pages, without a file behind it.
  void showPages(const QStringList& pages, const QString& title = QStringLiteral("Pages")) {
    state->documents->setCurrentDocumentSource("/books/" + title + ".txt");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(pages, title));
  }
  // The viewer on a page of a 12-page PDF of its own.
  void showViewerPage(int page) {
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->setDocument(letterPages(12));
    DocumentViewportController::shared().setPdfView(view.get());
    // Callers count pages from one and the view from zero: showViewerPage(9) goes to index 8.
    view->goToPage(page - 1);
  }
  QString status() const { return state->statusStore->current(); }
  // What was posted, oldest first.
  QStringList posted() const {
    QStringList messages;
    // The store lists events newest first, so prepending each one turns the order round.
    for (const StatusEvent& event : state->statusStore->events()) messages.prepend(event.message);
    return messages;
  }

  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
};
}  // namespace

TEST_F(CommandBarActionsTest, RecentDocumentsAreCountedFromTheNewest) {
  // Recent documents are numbered from one, the newest first, so zero and negative numbers are
  // refused and not wrapped round.
  for (const qint64 index : {0, -1}) {
    state->openRecentDocument(index);
    EXPECT_EQ(status(), "Recent index out of range") << index;
  }
  const QString older = writePdf("Older.pdf");
  const QString newer = writePdf("Newer.pdf");
  state->openTarget(older);
  // The manual clock moves only when told to; this puts the two openings a second apart.
  advance(1);
  state->openTarget(newer);
  // No time passes between these calls. Reopening Older.pdf as number 2 doesn't make it number 1:
  // the next call still finds Newer.pdf there.
  state->openRecentDocument(2);
  EXPECT_EQ(state->documents->currentDocumentSource(), older);
  state->openRecentDocument(1);
  EXPECT_EQ(state->documents->currentDocumentSource(), newer);
  state->openRecentDocument(3);
  EXPECT_EQ(status(), "Recent index out of range");
  EXPECT_EQ(state->documents->currentDocumentSource(), newer) << "the open documents stay as they were";
}

TEST_F(CommandBarActionsTest, FindWithoutAQueryKeepsItAndAnEmptyOneIsPassedOn) {
  state->ui->setFindQuery("earlier");
  // No query and an empty query differ: std::nullopt leaves the stored text alone, while an empty
  // string replaces it. The focus request is a running count, so asking again while the bar is
  // already open still registers as a change, from 1 to 2.
  state->openFind(std::nullopt);
  EXPECT_TRUE(state->ui->findVisible());
  EXPECT_EQ(state->ui->findQuery(), "earlier");
  EXPECT_EQ(state->ui->findBarFocusRequest(), 1);
  EXPECT_EQ(status(), "Find");
  state->openFind(QString());
  EXPECT_EQ(state->ui->findQuery(), "");
  EXPECT_EQ(state->ui->findBarFocusRequest(), 2);
}

TEST_F(CommandBarActionsTest, ACommentGoesOnTheViewersPageWithinTheDocument) {
  // With neither a document nor a viewer, the comment falls back to page 1.
  state->addComment("no document");
  EXPECT_EQ(state->progress->comments().last().page, 1);

  showPages(QStringList(5, QStringLiteral("Text.")));
  // The viewer stands on page 9 of its own 12-page PDF while the document has five pages, so the
  // comment's page is cut down to 5.
  showViewerPage(9);
  state->addComment("past the end");
  EXPECT_EQ(state->progress->comments().last().page, 5);
  EXPECT_EQ(status(), "Comment added · p.5");
}

TEST_F(CommandBarActionsTest, ACommentsFileThatCannotBeWrittenIsSaidAfterTheComment) {
  showPages({QStringLiteral("Text.")});
  // A folder standing where the file goes: the write cannot replace it.
  ASSERT_TRUE(QDir().mkpath(state->progressController->commentsFilePath(state->documents->currentDocumentId())));
  state->addComment("lost?");
  // The failure is reported some time after addComment returns, so the test waits for it. The list
  // is oldest first, which puts the message about the comment itself just before the error.
  ASSERT_TRUE(waitUntil([&] { return status().startsWith("Could not save comments: "); })) << status().toStdString();
  const QStringList messages = posted();
  ASSERT_GE(messages.size(), 2);
  EXPECT_EQ(messages[messages.size() - 2], "Comment added · p.1");
}

TEST_F(CommandBarActionsTest, XRayAnswersByTheIndexAndOffersAnArtifactForThePage) {
  state->runXRay(std::nullopt);
  EXPECT_EQ(status(), "X-Ray: no document loaded");
  // Indexing is started and left unfinished. A query in that state gets a message, and the panel
  // stays closed.
  state->xray->startIndexing({QStringLiteral("Ada Lovelace wrote notes.")}, std::nullopt);
  state->runXRay(QString("ada"));
  EXPECT_EQ(status(), "X-Ray: indexing in progress… try again shortly");
  EXPECT_FALSE(state->xray->isVisible());

  showPages({QStringLiteral("Cover."), QStringLiteral("First, mix. Then stir. Finally, serve.")});
  showViewerPage(2);
  // A ready index with a single entity replaces the unfinished one, so the queries below are
  // answered: "ada" finds it by part of its name and "zzz" finds nothing.
  state->xray->applyCachedIndex(
      {{QStringLiteral("ada lovelace"), QStringLiteral("Ada Lovelace"), XRayEntityType::person, 1, "", {1}, 1}}, 2);
  const struct {
    std::optional<QString> query;
    const char* said;
  } cases[] = {
      {QString("zzz"), "X-Ray: no match for \"zzz\""},
      {QString("ada"), "X-Ray: Ada Lovelace"},
      {std::nullopt, "X-Ray"},
      {QString(""), "X-Ray"},
  };
  for (const auto& c : cases) {
    // Closed before each case, so that a visible panel is the work of this call and not left from
    // the one before. A missing and an empty query both just open the panel, and a query without a
    // match opens it too.
    state->xray->close();
    state->runXRay(c.query);
    EXPECT_EQ(status(), c.said);
    EXPECT_TRUE(state->xray->isVisible()) << c.said;
  }
  // Page 2 holds the steps "First", "Then" and "Finally", while page 1 says only "Cover." The 2 in
  // the id is the viewer's page.
  ASSERT_TRUE(state->xray->artifactSuggestion());
  EXPECT_EQ(state->xray->artifactSuggestion()->id(), "flow-2") << "from the text of the viewer's page";
}

TEST_F(CommandBarActionsTest, EditingOpensOnlyWhereTheEditorCanAndSaysWhyNot) {
  if (!QFile::exists(octaveManualPdf)) GTEST_SKIP() << "needs the octave-doc package";
  open(octaveManualPdf);
  state->beginEditing();
  EXPECT_FALSE(state->documents->editingSession());
  EXPECT_EQ(status(), "Could not edit file: this document type cannot be edited");
  // The refusal is shown twice, in the status line and as a toast with the same text.
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, status());
  state->showEditPreview();
  EXPECT_EQ(status(), "Open a Markdown editing session first");

  open(EditingTest::write("Essay.md", "# Essay\n\nBody.\n"));
  state->beginEditing();
  ASSERT_TRUE(state->documents->editingSession());
  EXPECT_EQ(status(), "Editing " + state->documents->driver()->title());
  // The same call that was refused above works now that a Markdown session is open, and it
  // switches that session's layout.
  state->showEditPreview();
  EXPECT_EQ(state->documents->editingSession()->markdownLayout(), DocumentEditingSession::MarkdownLayout::preview);
  EXPECT_EQ(status(), "Markdown preview");
}

TEST_F(CommandBarActionsTest, TableAndCodeWordsActOnTheirOwnKindOfSession) {
  const QString script = EditingTest::write("tool.py", "print('a')\n");
  open(script);
  state->beginEditing();
  ASSERT_TRUE(state->documents->editingSession());
  // A session is open, but of the wrong kind: a table word is refused on a code file, and further
  // down a code word is refused on a table.
  state->csvAction("undo");
  EXPECT_EQ(status(), "Open a CSV file first");
  state->documents->editingSession()->setText("print('b')\n");
  {
    // Writes fail only while this object lives. The edit stays in the session after the failed
    // save, so the same word, repeated after the block, writes it to the file. The differing
    // capitals show that case doesn't matter in these words.
    ScopedEditedFileWriter failing(ScopedEditedFileWriter::failing("disk full"));
    state->codeAction("SAVE");
    EXPECT_EQ(status(), "Save failed: disk full");
    ASSERT_TRUE(state->statusStore->hotkeyToast());
  }
  state->codeAction("Save");
  EXPECT_EQ(status(), "Code saved");
  QFile saved(script);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "print('b')\n");
  EXPECT_TRUE(state->documents->driver()->text(0, 0).contains("print('b')")) << "the shown document reloaded";
  // An unknown word and a known one with no editor to act on give the same message.
  state->codeAction("fold");
  EXPECT_EQ(status(), "Choose a code action");
  state->codeAction("uppercase");
  EXPECT_EQ(status(), "Choose a code action") << "no editor on screen";
  {
    // Building an editor on the session is enough for codeAction to find it, and destroying it at
    // the end of the block takes it away again. Everything is selected first, so that the
    // uppercase action covers the whole text. The status repeats the word as it was typed.
    NativeCodeEditor editor(state->documents->editingSession());
    state->codeAction("select-all");
    EXPECT_EQ(status(), "Code: select-all");
    state->codeAction("UPPERCASE");
    EXPECT_EQ(status(), "Code: UPPERCASE");
    EXPECT_EQ(editor.textView()->toPlainText(), "PRINT('B')\n");
  }
  state->documents->editingSession()->revert();  // so the next document opens without asking about these edits
  state->codeAction("uppercase");
  EXPECT_EQ(status(), "Choose a code action") << "the editor is gone";

  open(EditingTest::write("table.csv", "straße,b\nc,d\n"));
  state->beginEditing();
  ASSERT_TRUE(state->documents->editingSession());
  // The range covers the first column of both rows, so "b" and "d" must stay as they are.
  // Uppercasing can lengthen a text: "straße" becomes "STRASSE", with two letters for the ß.
  state->documents->editingSession()->setSelectedRange(CSVCellRange{{0, 0}, {1, 0}});
  state->codeAction("save");
  EXPECT_EQ(status(), "Open a code file first");
  state->csvAction("UPPERCASE");
  EXPECT_EQ(status(), "CSV: UPPERCASE");
  EXPECT_EQ(state->documents->editingSession()->rows(), (QList<QStringList>{{"STRASSE", "b"}, {"C", "d"}}));
}

TEST_F(CommandBarActionsTest, TheProofDemoGoesIntoTheThreadInFocusOrTheNewestActiveOne) {
  const auto thread = [](const char* id, bool archived) {
    // One active thread per page and quote: each its own quote.
    PassageThread made{
        QString::fromLatin1(id),         "doc",       0, QStringLiteral("quote ") + QString::fromLatin1(id),
        QDateTime::currentDateTimeUtc(), std::nullopt};
    if (archived) made.archivedAt = made.createdAt;
    return made;
  };
  // Both threads are archived, so there is nowhere to put the demo: the action only posts advice
  // and leaves the panel closed.
  state->passageThreads->setThreads({thread("A", true), thread("B", true)});
  state->injectProofDemo();
  EXPECT_EQ(status(), "Add a thread on a passage first, then run :proofdemo");
  EXPECT_FALSE(state->ui->showAgentPanel());

  const QList<PassageThread> threads = {thread("C", false), thread("D", false), thread("E", true)};
  for (const PassageThread& stored : threads) ASSERT_TRUE(state->database().insertPassageThread(stored));
  // E comes last in the list but is archived, so the demo goes into D. The thread is also pinned
  // and expanded, and the side panel opens on its threads tab.
  state->passageThreads->setThreads(threads);
  state->injectProofDemo();
  EXPECT_EQ(status(), "Injected demo proof map into thread");
  EXPECT_EQ(state->passageThreads->pinnedThreadId(), "D") << "the last one not archived";
  EXPECT_TRUE(state->passageThreads->expandedThreadIds().contains("D"));
  EXPECT_EQ(state->passageThreads->commentsByThreadId().value("D").size(), 1);
  EXPECT_TRUE(state->ui->showAgentPanel());
  EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::threads);

  // The first injection left D pinned. The pin is cleared so that the selection alone points to C.
  state->passageThreads->setPinnedThreadId(std::nullopt);
  state->passageThreads->setSelectedThreadId(QString("C"));
  state->injectProofDemo();
  EXPECT_EQ(state->passageThreads->pinnedThreadId(), "C") << "the open thread before the newest";

  // An empty search is not refused: it shows the threads with an empty query.
  state->searchComments(QString());
  EXPECT_EQ(status(), "Threads");
  EXPECT_EQ(state->passageThreads->searchQuery(), "");
}
