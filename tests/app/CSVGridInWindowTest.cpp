#include "app/AppState.h"
#include "app/AppStateMenuTarget.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/AppMenuCommands.h"
#include "app/views/KeyRouting.h"
#include "app/views/MainWindow.h"
#include "app/views/RootViewSlots.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/views/CSVGridEditor.h"
#include "editing/views/CSVOverlayTextField.h"
#include "editing/views/NativeCSVGridCanvas.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "shell/RootLayout.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentStackView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The window as the application composes it: the document stack with its editor slot inside the
// root view, the reading keys and the menus, over the real application state and views.
class CSVGridInWindowTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    registerRootViews(viewSlots, *state);
    window = std::make_unique<MainWindow>(*state->statusStore);
    DocumentHostEnvironment hosts;
    hosts.viewport = &DocumentViewportController::shared();
    hosts.documents = state->documents.get();
    stack = new DocumentStackView(*state->documents, *state->ui, hosts, window.get());
    stack->setEditing(&viewSlots, state->statusStore.get());
    RootViewEnvironment environment;
    environment.ui = state->ui.get();
    environment.documents = state->documents.get();
    environment.status = state->statusStore.get();
    environment.settings = state->settings.get();
    environment.viewSlots = &viewSlots;
    environment.documentStack = stack;
    environment.activityActions.ui = state->ui.get();
    environment.activityActions.status = state->statusStore.get();
    window->setDocumentView(new RootView(environment, window.get()));
    setUpKeyRouting(*state);
    state->installHotkeyMonitors();
    menus = std::make_unique<AppMenuCommands>(
        std::make_unique<AppStateMenuTarget>(*state, &DocumentViewportController::shared()), *window->menuBar());
    window->resize(1200, 800);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), hangBoundMs));
  }
  void TearDown() override {
    menus.reset();
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  void open(const QString& path) {
    state->openTarget(path);
    // The document is read off the main thread.
    ASSERT_TRUE(waitUntil([&] { return state->documents->currentDocumentSource() == path; }))
        << state->statusStore->current().toStdString();
    stack->sync();
  }
  // The Edit action that ":edit" runs, and the editor the stack then shows.
  QWidget* beginEditing() {
    RootLayout::beginEditingCurrentDocument(*state->documents, *state->statusStore);
    stack->sync();
    return stack->editor();
  }

  QTemporaryDir folder;
  std::unique_ptr<AppState> state;
  ViewSlots viewSlots;
  std::unique_ptr<MainWindow> window;
  DocumentStackView* stack = nullptr;
  std::unique_ptr<AppMenuCommands> menus;
};
}  // namespace

TEST_F(CSVGridInWindowTest, EditOnATableShowsTheGridEditorAndTheGridKeepsItsKeysFromTheWindow) {
  open(write(QStringLiteral("fruit.csv"), "name,qty\napple,3\npear,5\n"));
  EXPECT_FALSE(stack->editButton()->isVisible()) << "tables are edited with :edit, not the button";
  auto* editor = qobject_cast<CSVGridEditor*>(beginEditing());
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
  QTest::keyClick(grid, Qt::Key_Right);
  EXPECT_EQ(state->documents->editingSession()->selectedRange(), (CSVCellRange{{0, 1}, {0, 1}}));
  QTest::keyClick(grid, Qt::Key_V);
  ASSERT_TRUE(grid->editor() && grid->editor()->isVisible());
  EXPECT_EQ(grid->editor()->text(), "v");
  EXPECT_FALSE(state->voiceStore->visible()) << "no voice panel";
}

TEST_F(CSVGridInWindowTest, TextShowsTheEditButtonAndItsStandInClosesTheSession) {
  open(write(QStringLiteral("notes.md"), "# Notes\n"));
  EXPECT_TRUE(stack->editButton()->isVisible());
  stack->editButton()->click();
  stack->sync();
  QWidget* editor = stack->editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->objectName(), "unavailablePanel") << "until the text editor is there";
  editor->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
  EXPECT_FALSE(state->documents->editingSession());
}

TEST_F(CSVGridInWindowTest, DebiansReleaseTableInTheGridWithACopiedRange) {
  QFile releases(QStringLiteral("/usr/share/distro-info/debian.csv"));
  if (!releases.open(QIODevice::ReadOnly)) GTEST_SKIP() << "distro-info-data is not installed";
  open(write(QStringLiteral("debian.csv"), releases.readAll()));
  auto* editor = qobject_cast<CSVGridEditor*>(beginEditing());
  ASSERT_TRUE(editor);
  NativeCSVGridCanvas* grid = editor->grid();
  ASSERT_TRUE(waitUntil([&] { return grid->hasFocus(); }));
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
