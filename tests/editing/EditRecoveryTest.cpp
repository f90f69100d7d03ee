/*
 * Checks the recovery copies kept of unsaved edits: when a copy is written, when it goes away,
 * which copies are accepted on lookup and what happens when writing fails. The recovery object
 * watches a session, the test changes that session and moves a manual clock, so the delay before a
 * write passes without waiting. Lookup goes by the path of the edited file. The last test restores
 * kept edits into a session directly, without the recovery object.
 */
#include "EditingTestSupport.h"
#include "documents/DocumentIdentity.h"
#include "editing/EditRecovery.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <chrono>

namespace EditingTest {
using SessionKind = DocumentEditingSession::Kind;

namespace {
using namespace std::chrono_literals;

// A recovery folder of the test's own, on a clock the test moves.
class EditRecoveryTest : public ::testing::Test {
 protected:
  // The recovery object is built from the folder and the clock, and members are initialised in the
  // order they are declared, so it has to come after both.
  QString folder = QDir(TestEnvironment::dataHome()).filePath("Recovery");
  ManualClock clock;
  EditRecovery recovery{folder, clock};
};
}  // namespace

TEST_F(EditRecoveryTest, ACopyIsWrittenAPauseAfterTheLastChangeAndGoesWithASaveOrARevert) {
  for (const char* ending : {"save", "revert", "edited back", "discard"}) {
    SCOPED_TRACE(ending);
    const std::shared_ptr<DocumentEditingSession> session = open("notes.md", "saved\n", SessionKind::markdown);
    const QString file = session->fileURL().toLocalFile();
    recovery.watch(session);
    session->setText("saved\none");
    clock.advance(1s);
    session->setText("saved\none two");
    // The second change, one second after the first, starts the delay again. One millisecond short
    // of it nothing is written yet, and the next millisecond brings the copy with the latest text.
    clock.advance(EditRecovery::writeDelay - 1ms);
    EXPECT_FALSE(recovery.find(file)) << "every change moves the copy on";
    EXPECT_TRUE(recovery.hasPendingWrite(*session));
    clock.advance(1ms);
    const std::optional<RecoveredEdit> kept = recovery.find(file);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->path, QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(kept->kind, SessionKind::markdown);
    EXPECT_EQ(kept->content, "saved\none two");
    // The hash is that of the saved content the edits started from, not of the edited text.
    EXPECT_EQ(kept->baseSha256, DocumentIdentity::sha256Hex("saved\n"));
    EXPECT_EQ(kept->writtenAt, clock.wallNow());
    EXPECT_EQ(read(file), "saved\n") << "the file itself is untouched";

    const QString ended = QString::fromLatin1(ending);
    if (ended == "save") {
      ASSERT_TRUE(session->save());
    }
    if (ended == "revert") session->revert();
    if (ended == "edited back") session->setText("saved\n");
    // Discarding is asked of the recovery object, the other endings of the session, whose return
    // to a clean state is enough to remove the copy.
    if (ended == "discard") recovery.discard(*session);
    EXPECT_FALSE(recovery.find(file));
    EXPECT_FALSE(QFileInfo::exists(recovery.copyPath(file)));
    clock.advance(EditRecovery::writeDelay);
    EXPECT_FALSE(recovery.find(file)) << "nothing comes back later";
  }
}

TEST_F(EditRecoveryTest, AnEndedSessionKeepsItsCopyAndTheEndOfTheProcessWritesAtOnce) {
  const QString table = write("table.csv", "a,b\n1,2\n");
  const QString notes = write("notes.md", "saved\n");
  {
    auto csv = *tryOpen(table, SessionKind::csv);
    recovery.watch(csv);
    csv->setCell(1, 1, "20", true);
    // The delay runs out while the session still lives; the block then lets it go with its edit
    // unsaved.
    clock.advance(EditRecovery::writeDelay);
  }
  // The CSV session is gone: its copy stays for the next run.
  const std::optional<RecoveredEdit> kept = recovery.find(table);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->kind, SessionKind::csv);
  EXPECT_EQ(kept->content, "a,b\n1,20\n") << "what saving would have written";

  // An editor's keys not yet copied into its session are written too.
  auto markdown = *tryOpen(notes, SessionKind::markdown);
  recovery.watch(markdown);
  QObject editor;
  markdown->setPendingEditsFlush(&editor, [&] { markdown->setText("saved\ntyped just now"); });
  // No time has passed on the clock: this call runs the flush registered above first, and so the
  // copy holds text that was only in the editor.
  recovery.writeAllNow();
  ASSERT_TRUE(recovery.find(notes));
  EXPECT_EQ(recovery.find(notes)->content, "saved\ntyped just now");

  // Private to the user.
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  EXPECT_EQ(QFileInfo(recovery.copyPath(notes)).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(EditRecoveryTest, OnlyAWholeCopyOfThisVeryFileIsFound) {
  const QString file = write("notes.md", "saved\n");
  // The copies are put there by hand here, and QFile creates no folders.
  QDir().mkpath(folder);
  const auto put = [&](const QByteArray& bytes) {
    QFile copy(recovery.copyPath(file));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
  };
  RecoveredEdit other{path("other.md"), SessionKind::markdown, "x", "", clock.wallNow()};
  // Each entry breaks one condition: the path inside must be that of the file, the JSON must be
  // complete, the content must be present and the kind must be a known one.
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"a copy of another file under this name", QJsonDocument(other.toJson()).toJson()},
      {"cut off", QByteArray(R"({"path": ")")},
      {"no content",
       QJsonDocument(QJsonObject{{"path", QFileInfo(file).absoluteFilePath()}, {"kind", "markdown"}}).toJson()},
      {"an unknown kind",
       QJsonDocument(QJsonObject{{"path", QFileInfo(file).absoluteFilePath()}, {"kind", "pdf"}, {"content", "x"}})
           .toJson()},
  };
  for (const auto& c : cases) {
    put(c.bytes);
    EXPECT_FALSE(recovery.find(file)) << c.name;
  }
}

TEST_F(EditRecoveryTest, AFailedWriteIsToldOnceAndTheNextGoodOneWrites) {
  QStringList told;
  recovery.setFailureReporter([&told](const QString& sentence) { told << sentence; });
  recovery.setWriter([](const QString&, const QByteArray&) -> Result<void> { return fail("No space left"); });
  const std::shared_ptr<DocumentEditingSession> session = open("notes.md", "saved\n", SessionKind::markdown);
  recovery.watch(session);
  // Both writes fail, one after each delay, but a single sentence is reported.
  for (const char* text : {"one", "two"}) {
    session->setText(text);
    clock.advance(EditRecovery::writeDelay);
  }
  EXPECT_EQ(told, QStringList{"Could not keep a recovery copy of notes.md (No space left); save it to keep the edits"});
  // Null brings back the normal writer; the session is still watched, so its next change is enough
  // for a new attempt.
  recovery.setWriter(nullptr);
  session->setText("three");
  clock.advance(EditRecovery::writeDelay);
  ASSERT_TRUE(recovery.find(session->fileURL().toLocalFile()));
  EXPECT_EQ(recovery.find(session->fileURL().toLocalFile())->content, "three");
}

TEST(DocumentEditingSession, RestoredEditsAreUnsavedAndOneUndoStepOfATable) {
  auto notes = open("notes.md", "saved\n", SessionKind::markdown);
  const QDateTime keptAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  EXPECT_FALSE(notes->restoreEdits("saved\n", keptAt)) << "the saved text is nothing to restore";
  EXPECT_FALSE(notes->restoredEditsKeptAt());
  EXPECT_TRUE(notes->restoreEdits("kept\n", keptAt));
  EXPECT_EQ(notes->text(), "kept\n");
  EXPECT_TRUE(notes->hasUnsavedChanges());
  EXPECT_EQ(notes->restoredEditsKeptAt(), keptAt);

  auto table = openCSV("a,b\r\n1,2\r\n");
  // The opened bytes end their lines with CR LF, but the comparison uses the form saving would
  // write, so no difference is left and no step is recorded.
  EXPECT_FALSE(table->restoreEdits("a,b\n1,2\n", keptAt)) << "the same table in the writer's form";
  EXPECT_TRUE(table->csvUndoStack().isEmpty());
  EXPECT_TRUE(table->restoreEdits("a,b\n1,20\n", keptAt));
  EXPECT_EQ(table->cell(1, 1), "20");
  table->undo();
  EXPECT_FALSE(table->hasUnsavedChanges());
}
}  // namespace EditingTest
