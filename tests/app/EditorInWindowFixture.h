/*
 * Builds the main window by hand around a document stack that can show an editor, for tests that
 * edit documents in a live window. The state comes first, then the slots filled from it, then the
 * window, stack and root view that read both, and last the keys and menus. Tests write a file,
 * open it and begin editing; both of the latter steps sync the stack, so that it follows the
 * document store before a test looks at it.
 */
#pragma once

#include "app/AppState.h"
#include "app/AppStateMenuTarget.h"
#include "app/state/StatusStore.h"
#include "app/views/AppMenuCommands.h"
#include "app/views/KeyRouting.h"
#include "app/views/MainWindow.h"
#include "app/views/RootViewSlots.h"
#include "app/views/Theme.h"
#include "documents/tabs/DocumentStore.h"
#include "shell/RootLayout.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentStackView.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The window as the application composes it: the document stack with its editor slot inside the
// root view, the reading keys and the menus, over the real application state and views.
class EditorInWindowTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // The window starts dark, as the application does.
    Theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()), Appearance::dark);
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
    // A failure here is fatal in SetUp, so the test body does not run against a window that cannot
    // take the keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), hangBoundMs));
  }
  // Takes things down in reverse order of use: the menus act on the state and sit in the window's
  // menu bar, and the window's views hold pointers into the state. The stack belongs to the
  // window's widgets, so its pointer is not valid after this.
  void TearDown() override {
    menus.reset();
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  // Uses EXPECT because the fatal checks cannot be used in a function that returns a value. The
  // file is closed, and its bytes flushed, when it goes out of scope.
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
