/*
 * Checks the life of an editing session from opening to saving and reverting, for Markdown text
 * and CSV tables. The tests write a file, open a session on it, change it and compare what the
 * session holds, what it takes for the saved version and what is on disk. Failed saves come from a
 * writer put in place for a block or from a file changed behind the session's back. Whether there
 * are unsaved changes goes by comparing content, not by counting edits.
 */
#include "EditingTestSupport.h"
#include "support/ScopedEditedFileWriter.h"

#include <QDateTime>
#include <QSignalSpy>

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace EditingTest {
using SessionKind = DocumentEditingSession::Kind;
using Layout = DocumentEditingSession::MarkdownLayout;
using Rows = QList<QStringList>;

TEST(DocumentEditingSession, BytesThatAreNotUtf8RefuseTheFileAndNoSessionOpens) {
  // 0xFF occurs nowhere in UTF-8, 0xC3 needs a second byte, and 0xC0 0xAF spells a slash in two
  // bytes where one is the rule. That literal is split before "b", which would otherwise be read
  // as part of the hex escape. The UTF-16 bytes need their length of 6 given, since the
  // constructor would stop at the first zero byte.
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"a byte that starts no character", QByteArray("caf\xFF,x\n")},
      {"a sequence cut off at the end", QByteArray("caf\xC3")},
      {"an overlong slash", QByteArray("a\xC0\xAF"
                                       "b\n")},
      {"UTF-16 with its byte-order mark", QByteArray("\xFF\xFEh\0i\0", 6)},
  };
  for (const auto& c : cases) {
    const Result<std::shared_ptr<DocumentEditingSession>> session =
        tryOpen(write(QStringLiteral("bad.csv"), c.bytes), SessionKind::csv);
    ASSERT_FALSE(session) << c.name;
    EXPECT_EQ(session.error().message, "bad.csv is not UTF-8 text") << c.name;
  }
  const Result<std::shared_ptr<DocumentEditingSession>> missing = tryOpen(path("absent.md"), SessionKind::markdown);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.startsWith("Could not read absent.md: "))
      << missing.error().message.toStdString();
}

TEST(DocumentEditingSession, OpensInSplitWithNothingSelectedAndTheFileAsBothSavedAndEdited) {
  auto notes = open("notes.md", "# Notes\n", SessionKind::markdown);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->markdownLayout(), Layout::split);
  EXPECT_EQ(notes->text(), "# Notes\n");
  EXPECT_EQ(notes->savedText(), "# Notes\n");
  EXPECT_TRUE(notes->rows().isEmpty()) << "only a CSV session has a table";
  EXPECT_FALSE(notes->selectedRange());
  EXPECT_FALSE(notes->lastError());
  EXPECT_FALSE(notes->hasUnsavedChanges());
  notes->setMarkdownLayout(Layout::preview);

  // A new session starts in split whatever the last one showed.
  auto again = open("notes.md", "# Notes\n", SessionKind::markdown);
  EXPECT_EQ(again->markdownLayout(), Layout::split);

  auto empty = openCSV("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->rows().isEmpty());
  EXPECT_FALSE(empty->hasUnsavedChanges());
  EXPECT_EQ(empty->serializedContent(), "");
}

TEST(DocumentEditingSession, LayoutsGoByTheirExactTitles) {
  EXPECT_EQ(DocumentEditingSession::allMarkdownLayouts(),
            (QList<Layout>{Layout::source, Layout::split, Layout::preview}));
  for (const Layout layout : DocumentEditingSession::allMarkdownLayouts()) {
    EXPECT_EQ(DocumentEditingSession::markdownLayoutFromRaw(DocumentEditingSession::rawValue(layout)), layout);
  }
  EXPECT_EQ(DocumentEditingSession::rawValue(Layout::preview), "Preview");
  for (const char* other : {"split", "SPLIT", " Split", ""}) {
    EXPECT_EQ(DocumentEditingSession::markdownLayoutFromRaw(QString::fromLatin1(other)), std::nullopt) << other;
  }
}

TEST(DocumentEditingSession, AByteOrderMarkIsDroppedOnReadingAndNeverWritten) {
  // Left in, the three bytes would become an invisible first character of "name", and the first
  // header would not match.
  auto table = openCSV("\xEF\xBB\xBFname,size\nA,1\n");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows(), (Rows{{"name", "size"}, {"A", "1"}}));
  table->setCell(1, 1, "2", true);
  ASSERT_TRUE(table->save());
  EXPECT_EQ(read(path("table.csv")), "name,size\nA,2\n");
}

TEST(DocumentEditingSession, ContentBroughtBackToTheSavedStateIsClean) {
  auto table = openCSV("a,b\nc,d\n");
  table->setCell(0, 1, "B", true);
  EXPECT_TRUE(table->hasUnsavedChanges());
  // The history now holds steps, yet the session is clean, because the table again equals the
  // saved one.
  table->setCell(0, 1, "b", true);
  EXPECT_FALSE(table->hasUnsavedChanges()) << "edited back by hand";
  table->setCell(1, 0, "C", true);
  table->undo();
  EXPECT_FALSE(table->hasUnsavedChanges()) << "undone";

  // Canonically equivalent texts are the same text: "e" and a combining acute accent is "é".
  const QString composed = QStringLiteral("caf\u00e9");
  // The two spellings differ in code points and bytes, so a plain string comparison would call
  // them different and record a step.
  const QString decomposed = QStringLiteral("cafe\u0301");
  auto words = open("cafe.csv", composed.toUtf8() + ",x\n", SessionKind::csv);
  words->setCell(0, 0, decomposed, true);
  EXPECT_FALSE(words->hasUnsavedChanges());
  EXPECT_TRUE(words->csvUndoStack().isEmpty()) << "no step for the same text";
  auto notes = open("cafe.md", composed.toUtf8() + "\n", SessionKind::markdown);
  notes->setText(decomposed + "\n");
  EXPECT_FALSE(notes->hasUnsavedChanges());
  notes->setText(decomposed + "s\n");
  EXPECT_TRUE(notes->hasUnsavedChanges());
}

TEST(DocumentEditingSession, SavingACsvWritesTheWritersFormAndLeavesTheSessionClean) {
  auto table = openCSV("a,\"b\"\r\nc,\"d,e\"\r\n");
  EXPECT_EQ(table->rows(), (Rows{{"a", "b"}, {"c", "d,e"}}));
  // Saving without an edit still rewrites the file: the CR LF line ends and the quotes around "b"
  // go, those around "d,e" stay because of the comma.
  ASSERT_TRUE(table->save());
  EXPECT_EQ(read(path("table.csv")), "a,b\nc,\"d,e\"\n") << "LF line ends, quotes only where needed";
  EXPECT_EQ(table->savedText(), "a,b\nc,\"d,e\"\n");
  EXPECT_EQ(table->text(), "a,\"b\"\r\nc,\"d,e\"\r\n") << "a CSV session keeps the opened text";
  EXPECT_FALSE(table->hasUnsavedChanges());
}

TEST(DocumentEditingSession, AFailedSaveKeepsTheEditsAndTheErrorUntilAGoodSave) {
  auto notes = open("notes.md", "first\n", SessionKind::markdown);
  notes->setText("second\n");
  {
    // The failing writer stands in only until the end of the block, so the save further down
    // reaches the disk again. The error has to outlive the block.
    ScopedEditedFileWriter refusing(ScopedEditedFileWriter::failing("Could not write notes.md: Disk full"));
    const Result<void> saved = notes->save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Could not write notes.md: Disk full");
  }
  EXPECT_EQ(notes->lastError(), "Could not write notes.md: Disk full");
  EXPECT_TRUE(notes->hasUnsavedChanges());
  EXPECT_EQ(notes->savedText(), "first\n");
  EXPECT_EQ(read(path("notes.md")), "first\n");

  ASSERT_TRUE(notes->save());
  EXPECT_EQ(notes->lastError(), std::nullopt);
  EXPECT_FALSE(notes->hasUnsavedChanges());
  EXPECT_EQ(read(path("notes.md")), "second\n");
}

TEST(DocumentEditingSession, AFileChangedOnDiskIsNotOverwrittenByTheFirstSave) {
  const QString message = QStringLiteral("The file changed on disk since editing began; save again to overwrite it");
  auto notes = open("notes.md", "mine\n", SessionKind::markdown);
  notes->setText("mine, edited\n");
  // The new content is 15 bytes against 5, so the size alone gives the change away even if both
  // writes share one time stamp.
  write("notes.md", "theirs, longer\n");
  const Result<void> first = notes->save();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, message);
  EXPECT_EQ(notes->lastError(), message);
  EXPECT_TRUE(notes->hasUnsavedChanges());
  EXPECT_EQ(read(path("notes.md")), "theirs, longer\n");
  ASSERT_TRUE(notes->save()) << "the second save overwrites on purpose";
  EXPECT_EQ(read(path("notes.md")), "mine, edited\n");
  EXPECT_FALSE(notes->lastError());

  // Our own save is no change on disk; a change of the same size is one, by its time.
  notes->setText("mine, again\n");
  ASSERT_TRUE(notes->save());
  // Both texts are 12 bytes long, so the size says nothing here and the modification time has to
  // tell them apart.
  write("notes.md", "them, again\n");
  QFile touched(path("notes.md"));
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  // The time goes an hour back, so a check for a newer time would miss it: a different time is
  // enough. The file must be open for this, and ReadWrite keeps its content.
  ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  touched.close();
  notes->setText("mine, third\n");
  // The overwrite allowed earlier covers that one change; a later change on disk is refused anew.
  EXPECT_FALSE(notes->save());
  EXPECT_EQ(read(path("notes.md")), "them, again\n");
}

TEST(DocumentEditingSession, RevertGoesBackToTheLastSaveAndForgetsTheHistory) {
  auto table = openCSV("a,b\n");
  table->setCell(0, 0, "saved", true);
  ASSERT_TRUE(table->save());
  table->setCell(0, 1, "unsaved", true);
  table->undo();
  table->setSelectedRange(cells(0, 0, 5, 5));
  {
    // The failed save gives revert an error to clear, and the write before it a step to forget.
    ScopedEditedFileWriter refusing(ScopedEditedFileWriter::failing("Could not write table.csv: Disk full"));
    table->setCell(0, 1, "unsaved", true);
    EXPECT_FALSE(table->save());
  }
  ASSERT_FALSE(table->csvUndoStack().isEmpty());

  table->revert();
  EXPECT_EQ(table->rows(), (Rows{{"saved", "b"}})) << "the saved version, not the one first opened";
  EXPECT_FALSE(table->hasUnsavedChanges());
  EXPECT_TRUE(table->csvUndoStack().isEmpty());
  EXPECT_TRUE(table->csvRedoStack().isEmpty());
  EXPECT_FALSE(table->lastError());
  EXPECT_EQ(table->selectedRange(), cells(0, 0, 5, 5)) << "the selection stays";
  table->undo();
  table->redo();
  EXPECT_EQ(table->rows(), (Rows{{"saved", "b"}}));

  auto notes = open("notes.md", "one\n", SessionKind::markdown);
  notes->setText("two\n");
  ASSERT_TRUE(notes->save());
  notes->setText("three\n");
  notes->revert();
  EXPECT_EQ(notes->text(), "two\n");
}

TEST(DocumentEditingSession, EveryPublishedChangeIsAnnouncedAndNothingElse) {
  auto table = openCSV("a,b\n");
  QSignalSpy changed(table.get(), &DocumentEditingSession::changed);
  // Each call asks for what is already so: split is the starting layout, nothing is selected, the
  // cell holds "a" and there is no step to undo.
  table->setMarkdownLayout(Layout::split);
  table->setSelectedRange(std::nullopt);
  table->setCell(0, 0, "a", true);
  table->undo();
  EXPECT_EQ(changed.count(), 0) << "no change, no announcement";

  // Selection, cell, undo, layout and text make five announcements, so an undo that restores both
  // rows and selection counts once.
  table->setSelectedRange(cells(0, 0));
  table->setCell(0, 0, "x", true);
  table->undo();
  table->setMarkdownLayout(Layout::source);
  table->setText("other");
  EXPECT_EQ(changed.count(), 5);
}

}  // namespace EditingTest
