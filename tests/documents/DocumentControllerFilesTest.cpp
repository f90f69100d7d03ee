/*
 * Runs the controller's file commands on real files in the test home folder: rename, save, save a
 * copy, refresh, paste from the clipboard and choose files to open. A test gives a command, then
 * compares the status message with what the tabs, the driver and the disk hold. Commands that are
 * coroutines are run to their end with QCoro::waitFor, so their results can be checked on the next
 * line. Failures are set up by swapping a function in a copy of the runtime, by a writer that
 * refuses, or by changing files behind the controller's back.
 */
#include "DocumentControllerFixture.h"
#include "documents/DocumentIdentity.h"
#include "documents/ReadingPosition.h"
#include "documents/tabs/FilePanels.h"
#include "support/FakeFilePanels.h"
#include "support/ScopedEditedFileWriter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

namespace {

class DocumentFilesTest : public DocumentControllerFixture {
 protected:
  // Adds the fake file dialogs to the plain runtime. Targets are only recorded and not opened, so
  // a test can compare them with what the dialog returned.
  DocumentRuntime panelRuntime() {
    DocumentRuntime bundle = runtime();
    bundle.filePanels = {&panels, &fixtureAlive};
    bundle.openTarget = [this](const QString& target) { openedTargets << target; };
    return bundle;
  }

  void rename(const QUuid& tab, const QString& name) {
    QCoro::waitFor(controller.renameDocument(tab, name, runtime()));
  }

  // Writes a one-page PDF with a single form field, which is why the tests expect a field count of
  // 1 when they read it back.
  static QString writeForm(const QString& name) {
    PdfFixtureWriter writer;
    PdfFixtureWriter::Page page{300, 400};
    page.texts = {{40, 360, 12, QStringLiteral("Name:")}};
    page.widgets = {{QRectF(90, 350, 150, 20), QStringLiteral("name")}};
    writer.pages.append(page);
    writer.write(path(name));
    return path(name);
  }

  // A file that cannot be opened reads as empty text, so a comparison with non-empty text also
  // proves that the file is there.
  static QString fileText(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
  }

  FakeFilePanels panels;
  QStringList openedTargets;
};
}  // namespace

TEST_F(DocumentFilesTest, RenameRefusesWhatItCannotDo) {
  const QString notes = writeFile("Notes.md", "text\n");
  writeFile("Taken.md", "other\n");
  const QString doomed = writeFile("Doomed.md", "text\n");
  open(notes);
  open(doomed);
  // Removed only after it was opened, so its tab stays and points to a file that is gone.
  QFile::remove(doomed);
  // The web tab is added to the list by hand, which avoids loading a page. Since setTabs takes the
  // whole list, the present tabs are copied and extended.
  DocumentTabState web;
  web.title = "Article";
  web.source = "https://example.org/article";
  QList<DocumentTabState> tabs = documents.tabs();
  tabs.append(web);
  documents.setTabs(tabs);
  const QUuid notesTab = documents.tabs()[0].id;

  // The name is trimmed before it is judged: blanks alone count as a cancel, and " Notes " equals
  // the present name. The file's ending may be typed or left out, so "Taken" means Taken.md and
  // meets the file already there.
  const struct {
    QUuid tab;
    QString name;
    QString expected;
  } cases[] = {
      {notesTab, "   ", "Rename cancelled"},
      {web.id, "Other", "Only local files can be renamed"},
      {documents.tabs()[1].id, "Alive", "File not found"},
      {notesTab, "a/b", "Invalid file name"},
      {notesTab, "..", "Invalid file name"},
      {notesTab, " Notes ", "Name unchanged"},
      {notesTab, "Notes.md", "Name unchanged"},
      {notesTab, "Taken", "A file with that name already exists"},
  };
  // All cases run on the same tabs, so a refusal must leave everything as it was for the next one.
  // The checks after the loop confirm that neither file was touched.
  for (const auto& c : cases) {
    rename(c.tab, c.name);
    EXPECT_EQ(status.current(), c.expected) << c.name.toStdString();
  }
  EXPECT_TRUE(QFile::exists(notes));
  EXPECT_EQ(documents.tabs()[0].source, notes);
  EXPECT_EQ(fileText(path("Taken.md")), "other\n");
}

TEST_F(DocumentFilesTest, RenameMovesTheFileAndEverythingKeptUnderItsPath) {
  const QString paper = writePdf("Paper.pdf", 5);
  open(paper);
  const QUuid tab = documents.activeTab()->id;
  // Stored under the old path so that the test can see the id move to the new one.
  documents.setStableDocumentId(paper, "stable-paper");
  viewport.showing = documents.driver().get();
  // The reader stands on page 3 when the rename begins. The same numbers must come back as the
  // pending restore, because the document is rebuilt under its new path.
  viewport.position = ViewportPosition{3, 1.25, 0.5};
  const DocumentDriverPtr before = documents.driver();

  rename(tab, "Final Paper v1.2");
  const QString renamed = path("Final Paper v1.2.pdf");
  EXPECT_EQ(status.current(), "Renamed to Final Paper v1.2.pdf") << "a name whose ending is no file type keeps .pdf";
  EXPECT_FALSE(QFile::exists(paper));
  EXPECT_TRUE(QFile::exists(renamed));

  ASSERT_EQ(documents.tabs().size(), 1);
  EXPECT_EQ(documents.activeTab()->id, tab) << "the tab stays";
  EXPECT_EQ(documents.activeTab()->source, renamed);
  EXPECT_EQ(documents.activeTab()->title, "Final Paper v1.2");
  // A new driver is expected, since the old one was opened from a path that no longer exists.
  EXPECT_NE(documents.driver(), before);
  EXPECT_EQ(documents.driver()->pdfDocument()->filePath(), renamed);
  EXPECT_EQ(documents.currentDocumentSource(), renamed);
  EXPECT_EQ(documents.pendingViewportRestore(), (PendingViewportRestore{renamed, 3, 1.25, 0.5, 0}));

  EXPECT_EQ(documents.stableDocumentIds().value(renamed), "stable-paper");
  EXPECT_FALSE(documents.stableDocumentIds().contains(paper));
  EXPECT_EQ(documents.currentDocumentId(), "stable-paper");
  EXPECT_EQ(ReadingPosition::load(database, renamed, 5)->page, 3) << "the saved page moves to the new name";
  // The position must be moved and not copied, so nothing may stay under the key of the old path.
  EXPECT_FALSE(database.appStateValue(DocumentIdentity::readingPositionKey(paper)));
  // One item and not two: the entry follows the file instead of being joined by a second one. The
  // list of recent documents below keeps the same rule.
  ASSERT_EQ(documents.libraryItems().size(), 1);
  EXPECT_EQ(documents.libraryItems()[0].source, renamed);
  const QList<PersistedRecentDocument> recent = database.recentDocuments(10, 0);
  ASSERT_EQ(recent.size(), 1);
  EXPECT_EQ(recent[0].source, renamed);

  // Reopened under the new name, it comes back to the saved page.
  documents.clearAllDocuments();
  open(renamed);
  EXPECT_EQ(documents.activeTab()->viewportPage, 3);
}

TEST_F(DocumentFilesTest, SavingWritesEditsOrAFilledFormOrSaysThereIsNothing) {
  const QString form = writeForm("Form.pdf");
  open(form);
  controller.saveCurrentDocument(runtime());
  EXPECT_EQ(status.current(), "Saved PDF form · 1");
  // Opens the file again from disk, so the check does not rest on the document in memory.
  EXPECT_EQ(PdfDocument::open(form)->formFieldCount(), 1) << "the file is still a readable form";

  DocumentRuntime failing = runtime();
  // Stands in for a write that fails; the command has to report it instead of claiming a save.
  failing.savePdfInPlace = [](const PdfDocument&) { return false; };
  controller.saveCurrentDocument(failing);
  EXPECT_EQ(status.current(), "Could not save PDF to its original location");

  open(writePdf("Plain.pdf", 1));
  controller.saveCurrentDocument(runtime());
  EXPECT_EQ(status.current(), "This document has no changes to save");

  const QString notes = writeFile("Notes.md", "# Notes\n\nfirst\n");
  open(notes);
  ASSERT_EQ(documents.beginEditingSession(), true);
  // The plain pointer is used again after the save, which works because the documents keep the
  // same session while they replace the driver.
  DocumentEditingSession* session = documents.editingSession().get();
  session->setText("# Notes\n\nsecond draft\n");
  const DocumentDriverPtr before = documents.driver();
  controller.saveCurrentDocument(runtime());
  EXPECT_EQ(status.current(), "Edits saved");
  EXPECT_EQ(fileText(notes), "# Notes\n\nsecond draft\n");
  EXPECT_FALSE(session->hasUnsavedChanges());
  // Saving rebuilds the document from the new file contents, so the reader shows the edit at once.
  EXPECT_NE(documents.driver(), before);
  EXPECT_TRUE(documents.driver()->text(0, 0).contains("second draft"));
}

TEST_F(DocumentFilesTest, AFailedSaveKeepsTheEditsAndSaysWhy) {
  const QString notes = writeFile("Notes.md", "kept\n");
  open(notes);
  ASSERT_EQ(documents.beginEditingSession(), true);
  DocumentEditingSession* session = documents.editingSession().get();
  session->setText("lost?\n");
  {
    // The writer refuses only inside this scope; the later saves reach the disk.
    ScopedEditedFileWriter refusing(
        ScopedEditedFileWriter::failing("Could not write Notes.md: No space left on device"));
    controller.saveEdits(runtime());
  }
  EXPECT_EQ(status.current(), "Save failed: Could not write Notes.md: No space left on device");
  ASSERT_TRUE(status.hotkeyToast());
  // The failure is shown as a toast with the same words, besides the status line.
  EXPECT_EQ(status.hotkeyToast()->message, status.current());
  // After a failed save the session must still count as unsaved, or closing the tab would drop the
  // text without asking.
  EXPECT_TRUE(session->hasUnsavedChanges());
  EXPECT_EQ(session->text(), "lost?\n");
  EXPECT_EQ(fileText(notes), "kept\n");

  // Another program writes the file meanwhile: the next save says so instead of overwriting it,
  // and the one after overwrites it on purpose.
  writeFile("Notes.md", "written elsewhere\n");
  controller.saveEdits(runtime());
  EXPECT_EQ(status.current(), "Save failed: The file changed on disk since editing began; save again to overwrite it");
  EXPECT_EQ(fileText(notes), "written elsewhere\n");
  controller.saveEdits(runtime());
  EXPECT_EQ(status.current(), "Edits saved");
  EXPECT_EQ(fileText(notes), "lost?\n");
  EXPECT_FALSE(documents.editingSession()->hasUnsavedChanges());
}

TEST_F(DocumentFilesTest, ATextFileNotInUtf8StillReadsButRefusesEditing) {
  // UTF-16 with its byte-order mark: the reader follows the mark; a save would write UTF-8.
  QByteArray utf16("\xFF\xFE", 2);
  // The mark FF FE stands for little-endian order, so the low byte goes first: é, U+00E9, becomes
  // E9 00.
  for (const QChar c : QStringLiteral("caf\u00e9 notes\n")) {
    utf16.append(char(c.unicode() & 0xFF));
    utf16.append(char(c.unicode() >> 8));
  }
  const QString notes = writeFile("wide.txt", utf16);
  open(notes);
  ASSERT_TRUE(documents.driver());
  EXPECT_TRUE(documents.driver()->text(0, 0).contains(QStringLiteral("caf\u00e9 notes")));
  const Result<bool> began = documents.beginEditingSession();
  // Refusing here protects the file, because a save would change its encoding. The document stays
  // open for reading and no session is left behind.
  ASSERT_FALSE(began);
  EXPECT_EQ(began.error().message, "wide.txt is not UTF-8 text");
  EXPECT_EQ(documents.editingSession(), nullptr);
}

TEST_F(DocumentFilesTest, APdfCopyIsProposedWithItsFilledName) {
  open(writeFile("Notes.md", "text\n"));
  // A document that is not a PDF is turned away before any dialog is shown.
  QCoro::waitFor(controller.savePDFCopy(panelRuntime()));
  EXPECT_EQ(status.current(), "Open a PDF first");
  EXPECT_TRUE(panels.saveRequests.isEmpty());

  open(writeForm("Tax Form.pdf"));
  QCoro::waitFor(controller.savePDFCopy(panelRuntime()));
  ASSERT_EQ(panels.saveRequests.size(), 1);
  const SavePanelRequest& asked = panels.saveRequests[0];
  EXPECT_EQ(asked.title, "Save Filled PDF");
  EXPECT_EQ(asked.prompt, "Save");
  EXPECT_EQ(asked.extension, "pdf");
  // " Filled" goes in before the ending, so Tax Form.pdf becomes Tax Form Filled.pdf. The folder
  // proposed below is the one that holds the original.
  EXPECT_EQ(asked.proposedName, "Tax Form Filled.pdf");
  EXPECT_EQ(asked.directory, TestEnvironment::home());
  EXPECT_EQ(status.current(), "Opened Tax Form") << "a cancelled dialog says nothing";

  // Until now the fake had no path to give, which counts as a cancelled dialog. With a path set,
  // the copy is really written.
  panels.saveTo = path("Copy.pdf");
  QCoro::waitFor(controller.savePDFCopy(panelRuntime()));
  EXPECT_EQ(status.current(), "Saved PDF copy: Copy.pdf");
  EXPECT_EQ(PdfDocument::open(path("Copy.pdf"))->formFieldCount(), 1);

  DocumentRuntime failing = panelRuntime();
  failing.savePdfCopy = [](const PdfDocument&, const QString&) { return false; };
  QCoro::waitFor(controller.savePDFCopy(failing));
  EXPECT_EQ(status.current(), "Could not save PDF copy");
}

TEST_F(DocumentFilesTest, EditingSessionsOpenOnlyForTextKindsAndFollowTheirKind) {
  open(writePdf("Paper.pdf", 1));
  // A kind that has no editor gives false and no error; an error is kept for files that should be
  // editable but cannot be read as text.
  EXPECT_EQ(documents.beginEditingSession(), false);
  EXPECT_EQ(documents.editingSession(), nullptr);

  using Kind = DocumentEditingSession::Kind;
  // The ending decides the kind whatever its case, as DATA.CSV shows. Plain text shares the
  // Markdown editor, though the reader treats the two differently.
  const QList<std::pair<QString, Kind>> kinds = {
      {"Notes.md", Kind::markdown},
      {"plain.txt", Kind::markdown},
      {"DATA.CSV", Kind::csv},
      {"tool.py", Kind::code},
  };
  for (const auto& [name, kind] : kinds) {
    open(writeFile(name, "# a,b\n"));
    ASSERT_EQ(documents.beginEditingSession(), true) << name.toStdString();
    EXPECT_EQ(documents.editingSession()->kind(), kind) << name.toStdString();
    EXPECT_EQ(documents.editingSession()->fileURL(), QUrl::fromLocalFile(path(name)));
  }

  // Saved text in a .txt file stays plain text; it does not turn into Markdown.
  controller.switchToTab(3, runtime());
  ASSERT_EQ(documents.beginEditingSession(), true);
  // In Markdown this line would be a heading and appear in the outline, so an empty outline proves
  // that the text was not read as Markdown.
  documents.editingSession()->setText("# still text\n");
  controller.saveEdits(runtime());
  EXPECT_EQ(documents.driver()->docType(), "txt");
  EXPECT_TRUE(documents.driver()->outlineSections().isEmpty());

  // A file that cannot be read gives its error and leaves the open session alone.
  const auto kept = documents.editingSession();
  QFile::remove(path("plain.txt"));
  const Result<bool> unreadable = documents.beginEditingSession();
  EXPECT_FALSE(unreadable);
  EXPECT_EQ(documents.editingSession(), kept);
}

TEST_F(DocumentFilesTest, RefreshRebuildsTheShownDocumentWhereTheReaderStood) {
  QCoro::waitFor(controller.refreshCurrentDocument(runtime()));
  EXPECT_EQ(status.current(), "No document to refresh");

  const QString notes = writeFile("Notes.md", "old words\n");
  open(notes);
  const QUuid tab = documents.activeTab()->id;
  const DocumentDriverPtr before = documents.driver();
  // Sets where the reader stands before the refresh; the rebuilt document must be asked to return
  // to page 1 at the same offsets.
  viewport.showing = before.get();
  viewport.position = ViewportPosition{1, 1.0, 0.4};
  writeFile("Notes.md", "new words\n");

  QCoro::waitFor(controller.refreshCurrentDocument(runtime()));
  // The newest event comes first, so index 1 is the message shown just before the final one.
  EXPECT_TRUE(status.events().size() >= 2 && status.events()[1].message == "Refreshing Notes...");
  EXPECT_EQ(status.current(), "Refreshed Notes");
  EXPECT_EQ(documents.activeTab()->id, tab);
  EXPECT_NE(documents.driver(), before);
  EXPECT_TRUE(documents.driver()->text(0, 0).contains("new words"));
  EXPECT_EQ(documents.pendingViewportRestore(), (PendingViewportRestore{notes, 1, 1.0, 0.4, 0}));

  // With the file gone nothing can be rebuilt, so the last good document must stay on screen.
  QFile::remove(notes);
  QCoro::waitFor(controller.refreshCurrentDocument(runtime()));
  EXPECT_TRUE(status.current().startsWith("Refresh failed: ")) << status.current().toStdString();
  EXPECT_TRUE(documents.driver()->text(0, 0).contains("new words")) << "the shown document stays";
}

TEST_F(DocumentFilesTest, ClipboardTextBecomesAMarkdownDocument) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Text made only of blanks and line ends counts as no text, and no file may be created for it.
  clipboard->setText("   \n ");
  QCoro::waitFor(controller.createMarkdownDocumentFromClipboard(runtime()));
  EXPECT_EQ(status.current(), "Clipboard has no text");
  EXPECT_TRUE(storedFiles().isEmpty());

  clipboard->setText("  # Pasted\n\nFrom somewhere.  \n");
  QCoro::waitFor(controller.createMarkdownDocumentFromClipboard(runtime()));
  ASSERT_EQ(storedFiles().size(), 1);
  const QString name = storedFiles().first();
  // The name is built from the date and a six-digit time without separators.
  EXPECT_TRUE(QRegularExpression("^Clipboard \\d{4}-\\d{2}-\\d{2} \\d{6}\\.md$").match(name).hasMatch())
      << name.toStdString();
  // Blanks around the whole text are trimmed and a single line end is added; the blank line inside
  // stays.
  EXPECT_EQ(fileText(storage() + "/" + name), "# Pasted\n\nFrom somewhere.\n");
  ASSERT_EQ(documents.tabs().size(), 1);
  EXPECT_EQ(documents.activeTab()->docType, "markdown");
  EXPECT_EQ(documents.currentDocumentSource(), storage() + "/" + name);

  // A document folder that cannot be made: a file stands where it should be.
  writeFile("Blocked", "a file\n");
  settings.setDocumentStorageDirectory(path("Blocked/Inside"));
  QCoro::waitFor(controller.createMarkdownDocumentFromClipboard(runtime()));
  EXPECT_TRUE(status.current().startsWith("Could not create document: ")) << status.current().toStdString();
}

TEST_F(DocumentFilesTest, TheOpenPanelHandsEveryChoiceToOpenTarget) {
  // A folder is handed on just like a file. None of these paths needs to exist, as the targets are
  // only recorded.
  panels.toOpen = {path("Folder"), path("a.md"), path("b.pdf")};
  QCoro::waitFor(controller.presentOpenPanel(panelRuntime()));
  EXPECT_EQ(openedTargets, panels.toOpen);
  ASSERT_EQ(panels.openRequests.size(), 1);
  // Looks only for these endings, so the dialog may offer others as well.
  for (const char* kind : {"pdf", "epub", "html", "htm", "md", "markdown", "txt", "csv", "docx", "py"}) {
    EXPECT_TRUE(panels.openRequests[0].extensions.contains(kind)) << kind;
  }

  panels.toOpen.clear();
  QCoro::waitFor(controller.presentOpenPanel(panelRuntime()));
  // The three targets are those of the first call; the cancelled one added none.
  EXPECT_EQ(openedTargets.size(), 3) << "a cancelled dialog opens nothing";
}
