#include "app/state/StatusStore.h"
#include "app/views/controls/SegmentedPicker.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/NativeMarkdownEditorCoordinator.h"
#include "editing/views/CSVGridEditor.h"
#include "editing/views/DocumentEditorView.h"
#include "editing/views/MarkdownLivePreview.h"
#include "editing/views/NativeCodeEditor.h"
#include "editing/views/NativeMarkdownEditor.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/ScopedFullDisk.h"
#include "support/Waiting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QThreadPool>

namespace {
class DocumentEditorInWindowTest : public InWindowTest {
 protected:
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    InWindowTest::TearDown();
  }
  DocumentEditorView* editWith(const QString& name, const QByteArray& bytes) {
    const QString path = write(name, bytes);
    open(path);
    return qobject_cast<DocumentEditorView*>(beginEditing());
  }
  // The header follows the session on the next turn of the event loop.
  void settle() { QCoreApplication::processEvents(); }
  bool enabled(DocumentEditorView& view, const char* title) { return view.button(QLatin1String(title))->isEnabled(); }
  QPlainTextEdit& markdownText(DocumentEditorView& view) { return *view.markdownEditor()->textView(); }
  void typeInto(QPlainTextEdit& text, const QString& keys) {
    text.setFocus();
    text.moveCursor(QTextCursor::End);
    QTest::keyClicks(&text, keys);
  }
};

bool showsUnavailablePanel(const QWidget& window) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->isVisible() && label->text() == UnavailablePanel::message()) return true;
  }
  return !window.findChildren<UnavailablePanel*>().isEmpty();
}
}  // namespace

TEST_F(DocumentEditorInWindowTest, EditOnAMarkdownTabShowsTheHeaderAndEveryKindHasItsEditor) {
  open(write(QStringLiteral("notes.md"), "# Notes\n\nSome *text*.\n"));
  ASSERT_TRUE(stack->editButton()->isVisible());
  stack->editButton()->click();
  stack->sync();
  auto* view = qobject_cast<DocumentEditorView*>(stack->editor());
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->kindBadge()->text(), "EDITING");
  EXPECT_EQ(view->fileNameLabel()->text(), "notes.md");
  ASSERT_TRUE(view->layoutPicker());
  QStringList segments;
  for (int i = 0; i < view->layoutPicker()->count(); ++i) segments << view->layoutPicker()->segment(i)->text();
  EXPECT_EQ(segments, (QStringList{"Source", "Split", "Preview"}));
  EXPECT_EQ(view->layoutPicker()->width(), DocumentEditorView::layoutPickerWidth);
  EXPECT_EQ(view->layoutPicker()->currentIndex(), 1) << "a session opens in the split layout";
  EXPECT_TRUE(view->markdownEditor() && view->preview());
  EXPECT_EQ(markdownText(*view).toPlainText(), "# Notes\n\nSome *text*.\n");
  EXPECT_TRUE(waitUntil([&] { return markdownText(*view).hasFocus(); })) << "the source takes the keyboard";
  EXPECT_TRUE(view->button(QStringLiteral("Done")));
  EXPECT_FALSE(showsUnavailablePanel(*window));

  const struct {
    const char* file;
    const char* bytes;
    const char* badge;
    bool markdown;
    bool code;
    bool csv;
  } kinds[] = {{"plain.txt", "plain words\n", "EDITING", true, false, false},
               {"tool.py", "print(1)\n", "CODE", false, true, false},
               {"table.csv", "a,b\n1,2\n", "CSV", false, false, true}};
  for (const auto& kind : kinds) {
    state->documents->setEditingSession(nullptr);
    DocumentEditorView* other = editWith(QString::fromLatin1(kind.file), kind.bytes);
    ASSERT_TRUE(other) << kind.file;
    EXPECT_EQ(other->kindBadge()->text(), kind.badge);
    EXPECT_EQ(other->button(QStringLiteral("Done")) != nullptr, kind.markdown) << kind.file;
    EXPECT_EQ(other->markdownEditor() != nullptr, kind.markdown) << kind.file;
    EXPECT_EQ(other->codeEditor() != nullptr, kind.code) << kind.file;
    EXPECT_EQ(other->csvEditor() != nullptr, kind.csv) << kind.file;
    EXPECT_FALSE(showsUnavailablePanel(*window)) << kind.file;
  }
}

TEST_F(DocumentEditorInWindowTest, ACleanSessionHasNothingToSaveAndDoneReturnsToReading) {
  DocumentEditorView* view = editWith(QStringLiteral("notes.md"), "# Notes\n");
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->unsavedBadge()->isVisible());
  EXPECT_FALSE(enabled(*view, "Revert"));
  EXPECT_FALSE(enabled(*view, "Save"));
  QTest::keyClick(&markdownText(*view), Qt::Key_S, Qt::ControlModifier);
  EXPECT_NE(state->statusStore->current(), "Saved notes.md") << "Ctrl+S has nothing to save";
  view->button(QStringLiteral("Done"))->click();
  EXPECT_FALSE(state->documents->editingSession());
  EXPECT_EQ(state->statusStore->current(), "Returned to reading");
}

TEST_F(DocumentEditorInWindowTest, KeysNotYetCopiedCountAsUnsavedAndAreSavedFlushedOrKept) {
  const QString other = write(QStringLiteral("other.md"), "other\n");
  open(other);
  const QString path = write(QStringLiteral("notes.md"), "# Notes\n");
  DocumentEditorView* view = editWith(QStringLiteral("notes.md"), "# Notes\n");
  ASSERT_TRUE(view);
  typeInto(markdownText(*view), QStringLiteral("a"));
  settle();
  // Before the copy is due: the header, the buttons and the dirty check all see the key.
  EXPECT_TRUE(view->unsavedBadge()->isVisible());
  EXPECT_TRUE(enabled(*view, "Save"));
  EXPECT_TRUE(enabled(*view, "Revert"));
  // Leaving the tab keeps the key; coming back brings the editor back with it.
  const QUuid notesTab = *state->documents->activeTabId();
  state->documentController->switchToTab(state->documents->tabs().front().id, state->documentRuntime());
  EXPECT_EQ(state->documents->currentDocumentSource(), other);
  stack->sync();
  EXPECT_FALSE(stack->editor());
  EXPECT_EQ(state->documents->heldEditingSession(notesTab)->text(), "# Notes\na");
  state->documentController->switchToTab(notesTab, state->documentRuntime());
  stack->sync();
  view = qobject_cast<DocumentEditorView*>(stack->editor());
  ASSERT_TRUE(view);
  EXPECT_EQ(markdownText(*view).toPlainText(), "# Notes\na");
  EXPECT_TRUE(view->unsavedBadge()->isVisible());
  state->clearAllStateFromCommand();
  EXPECT_EQ(state->statusStore->current(), "Save or revert edits before clearing all documents");
  ASSERT_TRUE(state->documents->editingSession());

  // Ctrl+S right after a key saves that key.
  typeInto(markdownText(*view), QStringLiteral("b"));
  QTest::keyClick(&markdownText(*view), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(contents(path), "# Notes\nab");
  EXPECT_EQ(state->statusStore->current(), "Saved notes.md");
  settle();
  EXPECT_FALSE(view->unsavedBadge()->isVisible());

  // Quitting copies what the editor holds into the session.
  typeInto(markdownText(*view), QStringLiteral("c"));
  state->handleWillTerminate();
  EXPECT_EQ(state->documents->editingSession()->text(), "# Notes\nabc");
}

TEST_F(DocumentEditorInWindowTest, RevertWithAPendingCopyKeepsTheSavedTextAndAFailedSaveKeepsTheEditorOpen) {
  DocumentEditorView* view = editWith(QStringLiteral("notes.md"), "# Notes\n");
  ASSERT_TRUE(view);
  typeInto(markdownText(*view), QStringLiteral("draft"));
  settle();
  view->button(QStringLiteral("Revert"))->click();
  EXPECT_EQ(markdownText(*view).toPlainText(), "# Notes\n");
  EXPECT_EQ(state->statusStore->current(), "Reverted unsaved edits");
  advance(1);
  settle();
  EXPECT_EQ(state->documents->editingSession()->text(), "# Notes\n");
  EXPECT_FALSE(view->unsavedBadge()->isVisible());

  // A full disk: the failure names the file and the system's reason; the recovery copy, on the
  // same disk, fails after it, and that newer failure is the one on show, the save's just before
  // it in the history.
  const ScopedFullDisk full;
  typeInto(markdownText(*view), QStringLiteral("more"));
  view->button(QStringLiteral("Done"))->click();
  ASSERT_TRUE(state->documents->editingSession()) << "the editor stays open";
  EXPECT_EQ(stack->editor(), view);
  const QString reason = QStringLiteral("Save failed: Could not write notes.md: No space left on device");
  EXPECT_EQ(state->statusStore->current(), reason);
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, reason);
  advance(2.5);  // the recovery copy's write delay
  settle();
  const QString copy =
      QStringLiteral("Could not keep a recovery copy of notes.md (No space left on device); save it to keep the edits");
  EXPECT_EQ(state->statusStore->latestEvent()->message, copy);
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, copy);
  EXPECT_EQ(state->statusStore->events().value(1).message, reason);
}

TEST_F(DocumentEditorInWindowTest, TheLayoutPickerChangesOnlyTheLayout) {
  DocumentEditorView* view = editWith(QStringLiteral("notes.md"), "# Notes\n");
  ASSERT_TRUE(view);
  typeInto(markdownText(*view), QStringLiteral("!"));
  advance(0.35);
  DocumentEditingSession& session = *state->documents->editingSession();
  ASSERT_EQ(session.text(), "# Notes\n!");
  const struct {
    int segment;
    DocumentEditingSession::MarkdownLayout layout;
    bool editor;
    bool preview;
  } cases[] = {{2, DocumentEditingSession::MarkdownLayout::preview, false, true},
               {0, DocumentEditingSession::MarkdownLayout::source, true, false},
               {1, DocumentEditingSession::MarkdownLayout::split, true, true}};
  for (const auto& c : cases) {
    view->layoutPicker()->segment(c.segment)->click();
    settle();
    EXPECT_EQ(session.markdownLayout(), c.layout);
    EXPECT_EQ(view->markdownEditor() != nullptr, c.editor) << c.segment;
    EXPECT_EQ(view->preview() != nullptr, c.preview) << c.segment;
    EXPECT_EQ(session.text(), "# Notes\n!");
    EXPECT_TRUE(session.hasUnsavedChanges());
  }
  // The split's preview shows the text 0.45 s after it came.
  advance(0.45);
  ASSERT_TRUE(waitUntil([&] { return !view->preview()->renderedHtml().isEmpty(); }));
  EXPECT_TRUE(view->preview()->renderedHtml().contains("<h1>Notes</h1>"));
  // Leaving the preview while it converts drops the conversion.
  typeInto(markdownText(*view), QStringLiteral("?"));
  advance(0.35);
  settle();
  QSignalSpy started(view->preview(), &MarkdownLivePreview::conversionStarted);
  advance(0.45);
  ASSERT_EQ(started.count(), 1);
  view->layoutPicker()->segment(0)->click();
  settle();
  EXPECT_FALSE(view->preview());
  QThreadPool::globalInstance()->waitForDone();
  settle();
  EXPECT_EQ(session.text(), "# Notes\n!?");
}

TEST_F(DocumentEditorInWindowTest, TheTablesHeaderActions) {
  // An empty file opens no tab, but a session over one shows in the editor all the same.
  open(write(QStringLiteral("seed.csv"), "a\n"));
  Result<std::shared_ptr<DocumentEditingSession>> opened = DocumentEditingSession::open(
      QUrl::fromLocalFile(write(QStringLiteral("empty.csv"), "")), DocumentEditingSession::Kind::csv);
  ASSERT_TRUE(opened);
  state->documents->setEditingSession(*opened);
  stack->sync();
  auto* view = qobject_cast<DocumentEditorView*>(stack->editor());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->sizeLabel()->text(), "0 rows × 0 columns");
  EXPECT_FALSE(view->button(QStringLiteral("Copy Selection"))->isVisible());
  EXPECT_FALSE(enabled(*view, "Delete Row"));
  view->button(QStringLiteral("+ Row Below"))->click();
  EXPECT_EQ(state->statusStore->current(), "Added row 1");
  DocumentEditingSession& empty = *state->documents->editingSession();
  EXPECT_EQ(empty.rows().size(), 1);
  EXPECT_EQ(empty.selectedRange(), (CSVCellRange{{0, 0}, {0, 0}}));
  settle();
  EXPECT_TRUE(view->button(QStringLiteral("Copy Selection"))->isVisible());
  EXPECT_TRUE(enabled(*view, "Delete Row"));
  state->documents->setEditingSession(nullptr);

  view = editWith(QStringLiteral("six.csv"), "a,b\n1,2\n3,4\n5,6\n7,8\n9,10\n");
  ASSERT_TRUE(view);
  DocumentEditingSession& six = *state->documents->editingSession();
  six.setSelectedRange(CSVCellRange{{4, 1}, {4, 1}});
  settle();
  view->button(QStringLiteral("+ Row Below"))->click();
  EXPECT_EQ(state->statusStore->current(), "Added row 6");
  EXPECT_EQ(six.rows().at(5), (QStringList{"", ""}));
  six.setSelectedRange(CSVCellRange{{6, 0}, {6, 1}});
  settle();
  view->button(QStringLiteral("Delete Row"))->click();
  EXPECT_EQ(six.rows().size(), 6);
  EXPECT_EQ(six.selectedRange(), (CSVCellRange{{5, 0}, {5, 0}})) << "the new last row";
  view->button(QStringLiteral("+ Column"))->click();
  EXPECT_EQ(six.columnCount(), 3);
  view->button(QStringLiteral("Copy Sheet"))->click();
  EXPECT_EQ(state->statusStore->current(), "Copied entire sheet for pasting");
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("a\tb\t\n1\t2\t\n"));
  view->button(QStringLiteral("Copy Markdown"))->click();
  EXPECT_EQ(state->statusStore->current(), "Copied entire CSV as Markdown");
  settle();
  EXPECT_EQ(view->sizeLabel()->text(), "6 rows × 3 columns");
  EXPECT_TRUE(view->unsavedBadge()->isVisible());
}

// A copy of Debian's git README (package git) edited in the split layout: a heading typed at the
// top shows in the preview after the pause, and Save writes it. With TARNWICK_GALLERY_SCREENSHOT
// naming a file, the window is saved there before the save; meant for
// xvfb-run build/bin/test_app --gtest_filter=DocumentEditorInWindowTest.DebiansGit*
TEST_F(DocumentEditorInWindowTest, DebiansGitReadmeEditedBesideItsPreview) {
  QFile readme(QStringLiteral("/usr/share/doc/git/README.md"));
  if (!readme.open(QIODevice::ReadOnly)) GTEST_SKIP() << "git is not installed";
  const QByteArray original = readme.readAll();
  const QString path = write(QStringLiteral("README.md"), original);
  open(path);
  stack->editButton()->click();
  stack->sync();
  auto* view = qobject_cast<DocumentEditorView*>(stack->editor());
  ASSERT_TRUE(view);
  QPlainTextEdit& text = markdownText(*view);
  text.setFocus();
  text.moveCursor(QTextCursor::Start);
  QTest::keyClicks(&text, QStringLiteral("# Edited in Tarnwick"));
  QTest::keyClick(&text, Qt::Key_Return);
  QTest::keyClick(&text, Qt::Key_Return);
  settle();
  EXPECT_TRUE(view->unsavedBadge()->isVisible());
  // The copy reaches the session, the header hands it to the preview, which waits its 0.45 s.
  advance(0.35);
  settle();
  advance(0.45);
  ASSERT_TRUE(waitUntil([&] { return view->preview()->renderedHtml().contains("<h1>Edited in Tarnwick</h1>"); }));
  settle();
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    EXPECT_TRUE(window->grab().save(screenshot)) << screenshot.toStdString();
  }
  view->button(QStringLiteral("Save"))->click();
  EXPECT_EQ(contents(path), QByteArray("# Edited in Tarnwick\n\n") + original);
  EXPECT_EQ(state->statusStore->current(), "Saved README.md");
}
