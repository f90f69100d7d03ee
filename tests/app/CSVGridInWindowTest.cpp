/*
 * Drives the CSV grid editor inside the real window, from opening a file through to key presses on
 * the grid. Both tests write a table, begin editing, take the CSVGridEditor out of the document's
 * editor view and wait for the grid to have focus before sending keys. The first checks that the
 * window's shortcuts leave those keys to the grid, the second that a copied block is described
 * correctly.
 */
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/views/CSVGridEditor.h"
#include "editing/views/CSVOverlayTextField.h"
#include "editing/views/DocumentEditorView.h"
#include "editing/views/NativeCSVGridCanvas.h"
#include "narration/VoiceStore.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"

#include <QLabel>
#include <QLineEdit>

namespace {
using CSVGridInWindowTest = InWindowTest;
}  // namespace

TEST_F(CSVGridInWindowTest, EditOnATableShowsTheGridEditorAndTheGridKeepsItsKeysFromTheWindow) {
  open(write(QStringLiteral("fruit.csv"), "name,qty\napple,3\npear,5\n"));
  EXPECT_FALSE(stack->editButton()->isVisible()) << "tables are edited with :edit, not the button";
  auto* view = qobject_cast<DocumentEditorView*>(beginEditing());
  // A null view from the failed cast gives a null editor, so the assertion below reports it
  // instead of a crash.
  CSVGridEditor* editor = view ? view->csvEditor() : nullptr;
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(window->isAncestorOf(editor));
  EXPECT_EQ(editor->valueField()->placeholderText(), "Select a cell");
  EXPECT_EQ(editor->summaryLabel()->text(), "Click to select · Shift-click or drag for a range · Double-click to edit");
  NativeCSVGridCanvas* grid = editor->grid();
  ASSERT_TRUE(waitUntil([&] { return grid->hasFocus(); }));
  EXPECT_GT(grid->viewport()->width(), 600) << "the grid fills the document area";

  // The reading keys and the menu's bare keys leave a focused grid its arrows and letters.
  state->documents->editingSession()->setSelectedRange(CSVCellRange{{0, 0}, {0, 0}});
  // Cells are zero-based row and column pairs: from {0, 0}, Right moves the selection to {0, 1},
  // the second column of the same row.
  QTest::keyClick(grid, Qt::Key_Right);
  EXPECT_EQ(state->documents->editingSession()->selectedRange(), (CSVCellRange{{0, 1}, {0, 1}}));
  // A letter typed on a selected cell opens the cell's text field with that letter as its content.
  QTest::keyClick(grid, Qt::Key_V);
  ASSERT_TRUE(grid->editor() && grid->editor()->isVisible());
  EXPECT_EQ(grid->editor()->text(), "v");
  EXPECT_FALSE(state->voiceStore->visible()) << "no voice panel";
}

TEST_F(CSVGridInWindowTest, DebiansReleaseTableInTheGridWithACopiedRange) {
  QFile releases(QStringLiteral("/usr/share/distro-info/debian.csv"));
  if (!releases.open(QIODevice::ReadOnly)) GTEST_SKIP() << "distro-info-data is not installed";
  // The editor works on a copy of the table, not on the installed file.
  open(write(QStringLiteral("debian.csv"), releases.readAll()));
  auto* view = qobject_cast<DocumentEditorView*>(beginEditing());
  CSVGridEditor* editor = view ? view->csvEditor() : nullptr;
  ASSERT_TRUE(editor);
  NativeCSVGridCanvas* grid = editor->grid();
  ASSERT_TRUE(waitUntil([&] { return grid->hasFocus(); }));
  // Rows 2 to 5 and columns 1 to 3, both ends included, are 4 × 3 = 12 cells. The address shows
  // letters for columns and counts rows from one, so {2, 1} reads B3 and {5, 3} reads D6.
  grid->select({2, 1}, {5, 3});
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(grid->copiedRange(), (CSVCellRange{{2, 1}, {5, 3}}));
  advance(0.24);
  EXPECT_EQ(editor->addressLabel()->text(), "B3:D6");
  EXPECT_TRUE(editor->summaryLabel()->text().startsWith("4 × 3 · 12 cells"))
      << editor->summaryLabel()->text().toStdString();
  // With TARNWICK_GALLERY_SCREENSHOT naming a file, the window is saved there.
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    EXPECT_TRUE(window->grab().save(screenshot)) << screenshot.toStdString();
  }
}
