/*
 * Runs CSV editing actions by their typed word and checks what they leave behind: the posted
 * message, the table's rows and the selection. A test opens a session, sets a selection, calls the
 * fixture's run and then reads the session. Actions work from the session's current selection, so
 * it must be set before the run, and a second run in the same test starts from the rows and
 * selection the first one left.
 */
#include "EditingTestSupport.h"
#include "app/state/StatusStore.h"
#include "base/Clock.h"
#include "editing/CSVActions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace EditingTest {
using Rows = QList<QStringList>;

namespace {
class CSVActionsTest : public ::testing::Test {
 protected:
  // Runs the action on a fresh status channel and answers what it posted, oldest first.
  QStringList run(const QString& action, DocumentEditingSession* session) {
    // Replacing the store drops the messages of earlier runs, so the answer holds this action's
    // alone. The store stays in the member afterwards for tests that also look at the toast.
    status = std::make_unique<StatusStore>(clock);
    CSVActions::run(action, session, *status);
    QStringList posted;
    // The store lists the newest event first; prepending turns that into the order of posting.
    for (const StatusEvent& event : status->events()) posted.prepend(event.message);
    return posted;
  }

  // Declared before the store that is built on it, so it is destroyed after it.
  ManualClock clock;
  std::unique_ptr<StatusStore> status;
};
}  // namespace

TEST_F(CSVActionsTest, WithoutACsvSessionEveryWordAsksForOne) {
  auto notes = open("notes.md", "# Notes\n", DocumentEditingSession::Kind::markdown);
  for (DocumentEditingSession* session : {static_cast<DocumentEditingSession*>(nullptr), notes.get()}) {
    EXPECT_EQ(run("undo", session), QStringList{"Open a CSV file first"});
  }
}

TEST_F(CSVActionsTest, EveryOfferedWordRunsAndIsEchoedAsTyped) {
  // A word added or removed has to be matched by a new count here.
  ASSERT_EQ(CSVActions::words().size(), 11);
  for (const CSVActions::Word& word : CSVActions::words()) {
    // A new table for each word keeps one action's edits from affecting the next. The selection
    // matters too: delete-row, for one, refuses to run without it.
    auto table = openCSV("a,b\nc,d\n");
    table->setSelectedRange(cells(0, 0));
    EXPECT_EQ(run(word.word, table.get()), QStringList{"CSV: " + word.word}) << word.word.toStdString();
    EXPECT_FALSE(word.description.isEmpty()) << word.word.toStdString();
  }

  auto table = openCSV("stra\u00dfe,b\nc,d\n");
  table->setSelectedRange(cells(0, 0, 1, 0));
  EXPECT_EQ(run("UPPERCASE", table.get()), QStringList{"CSV: UPPERCASE"}) << "the action as typed";
  EXPECT_EQ(table->rows(), (Rows{{"STRASSE", "b"}, {"C", "d"}}));
  EXPECT_EQ(run("Undo", table.get()), QStringList{"CSV: Undo"});
  EXPECT_EQ(table->rows()[0][0], "stra\u00dfe");
}

TEST_F(CSVActionsTest, AnUnknownWordIsOnlyAskedAbout) {
  auto table = openCSV("a\n");
  // The last entry starts with a real action, which shows that the whole text must match, not just
  // its beginning.
  for (const char* word : {"sort", "", "undo please"}) {
    EXPECT_EQ(run(QString::fromLatin1(word), table.get()), QStringList{"Choose a CSV action"}) << word;
  }
  EXPECT_EQ(table->rows(), (Rows{{"a"}}));
}

TEST_F(CSVActionsTest, AddRowGoesBelowTheActiveCellAndHandsTheGridTheKeyboard) {
  auto table = openCSV("a,b\nc,d\ne,f\n");
  QSignalSpy focus(table.get(), &DocumentEditingSession::focusGridRequested);
  // The selection runs from row 2 up to row 0, and row 0, its moving end, is the active one. The
  // new row therefore lands at index 1, and the selection shrinks to that row's first column.
  table->setSelectedRange(cells(2, 1, 0, 1));
  run("add-row", table.get());
  EXPECT_EQ(table->rows(), (Rows{{"a", "b"}, {"", ""}, {"c", "d"}, {"e", "f"}})) << "below the extent's row";
  EXPECT_EQ(table->selectedRange(), cells(1, 0));
  EXPECT_EQ(focus.count(), 1);

  table->setSelectedRange(std::nullopt);
  run("add-row", table.get());
  EXPECT_EQ(table->rows().size(), 5);
  EXPECT_EQ(table->selectedRange(), cells(4, 0)) << "no selection: after the last row";
}

TEST_F(CSVActionsTest, DeleteRowNeedsASelectionAndKeepsOneWithinTheTable) {
  auto table = openCSV("a\nb\nc\n");
  EXPECT_EQ(run("delete-row", table.get()), QStringList{"Select a row first"});
  EXPECT_EQ(table->rows().size(), 3);

  // The range reaches column 3 of a one-column table and is still accepted. Row 2 is gone
  // afterwards, so the selection moves up to row 1.
  table->setSelectedRange(cells(2, 0, 2, 3));
  EXPECT_EQ(run("delete-row", table.get()), QStringList{"CSV: delete-row"});
  EXPECT_EQ(table->rows(), (Rows{{"a"}, {"b"}}));
  EXPECT_EQ(table->selectedRange(), cells(1, 0)) << "the new last row";

  table->setSelectedRange(cells(0, 0));
  run("delete-row", table.get());
  EXPECT_EQ(table->selectedRange(), cells(0, 0));
  // Deleting the only row leaves a single empty cell, not a table without rows, so the selection
  // still has a cell to rest on.
  run("delete-row", table.get());
  EXPECT_EQ(table->rows(), (Rows{{""}}));
  EXPECT_EQ(table->selectedRange(), cells(0, 0));
}

TEST_F(CSVActionsTest, AMarkdownCopyThatFailsIsToastedWithoutAnEcho) {
  // A known text on the clipboard lets the last check tell an untouched clipboard from one that
  // was cleared.
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  auto table = openCSV("");
  EXPECT_EQ(run("copy-markdown", table.get()), QStringList{"Could not write Markdown to the clipboard"});
  ASSERT_TRUE(status->hotkeyToast());
  EXPECT_EQ(status->hotkeyToast()->message, "Could not write Markdown to the clipboard");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

}  // namespace EditingTest
