#pragma once

#include "app/AppState.h"
#include "app/AppStateMenuTarget.h"
#include "app/ProactiveShellAdapter.h"
#include "app/UIController.h"
#include "app/XRayShellAdapter.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/AppMenuCommands.h"
#include "app/views/KeyRouting.h"
#include "app/views/MainWindow.h"
#include "app/views/RootViewSlots.h"
#include "app/views/RootWindowEventsSetup.h"
#include "app/views/Theme.h"
#include "assistant/AgentStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "quiz/QuizStore.h"
#include "shell/SelectionActionPopoverManager.h"
#include "shell/views/RootView.h"
#include "shell/views/RootWindowEvents.h"
#include "shell/views/SelectionActionPopoverView.h"
#include "shell/views/ViewSlots.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/DocumentViewportWebLink.h"
#include "viewer/views/DocumentStackView.h"
#include "xray/XRayStore.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

// The window as the application composes it, with every part the reader meets: the document stack
// with its editor slot, the root view with the margin threads, the entity panel, the question
// chips and the selection strip, the key routing, the menus. 1180 by 800, dark, as it starts. Keys
// go in through the window's platform window, the way the desktop delivers them, so the routing,
// the menus' shortcuts and the focused widget see them as they see a keyboard.
class WholeWindowTest : public ManualClockTest {
 protected:
  static inline const QString octaveManual = QStringLiteral("/usr/share/doc/octave/octave.pdf");

  void SetUp() override {
    ManualClockTest::SetUp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    Theme::apply(*app, Appearance::dark);
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    // The theme toggle repaints the whole window, as in the application.
    state->uiController->setAppearanceHandler([app](Appearance appearance) { Theme::apply(*app, appearance); });
    registerRootViews(viewSlots, *state);
    xrayShell = std::make_unique<XRayShellAdapter>(*state);
    proactiveShell = std::make_unique<ProactiveShellAdapter>(*state);
    window = std::make_unique<MainWindow>(*state->statusStore);
    DocumentHostEnvironment hosts;
    hosts.viewport = &DocumentViewportController::shared();
    hosts.documents = state->documents.get();
    if (showsWebPages()) {
      // As the application gives its hosts: web pages, the saved places put back, links followed.
      hosts.webLink = &webLink;
      hosts.settings = state->settings.get();
      AppState* shown = state.get();
      hosts.applyPendingViewportRestore = [shown] {
        shown->documentController->applyPendingViewportRestore(shown->documentRuntime());
      };
      hosts.followLink = [shown](const QString& href, const QUrl& base, bool newTab) {
        shown->followDocumentLink(href, base, newTab);
      };
      hosts.recordJump = [shown] { shown->recordJump(); };
    }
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
    environment.currentPage = [] { return DocumentViewportController::shared().currentPageNumber(); };
    environment.live = state->liveMode.get();
    environment.agent = state->agent.get();
    environment.quiz = state->quiz.get();
    AppState* shown = state.get();
    environment.assistantModes = [shown] { return shown->assistantModes(); };
    environment.xray = xrayShell.get();
    environment.xrayChanges = state->xray.get();
    environment.proactive = proactiveShell.get();
    connectPassageThreads(environment, *state);
    root = new RootView(environment, window.get());
    window->setDocumentView(root);
    installSelectionActionPanel(SelectionActionPopoverManager::shared(), window.get());
    new RootWindowEvents(root, rootWindowEventsEnvironment(*state));
    setUpKeyRouting(*state);
    state->installHotkeyMonitors();
    menus = std::make_unique<AppMenuCommands>(
        std::make_unique<AppStateMenuTarget>(*state, &DocumentViewportController::shared()), *window->menuBar());
    window->resize(1180, 800);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), hangBoundMs));
  }
  void TearDown() override {
    SelectionActionPopoverManager::shared().hide();
    menus.reset();
    window.reset();
    proactiveShell.reset();
    xrayShell.reset();
    DocumentViewportController::shared().stopKeyboardScroll();
    state.reset();
    Theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()), Appearance::dark);
    ManualClockTest::TearDown();
  }

  // The manual, opened and on screen; false when octave-doc is not installed.
  bool openManual() {
    if (!QFile::exists(octaveManual)) return false;
    open(octaveManual);
    return true;
  }
  void open(const QString& path) {
    state->openTarget(path);
    // The document is read off the main thread.
    ASSERT_TRUE(waitUntil([&] { return state->documents->currentDocumentSource() == path; }))
        << state->statusStore->current().toStdString();
    stack->sync();
    QCoreApplication::processEvents();
    state->refreshViewportStatus();
  }

  // Whether the document hosts show web documents (in the web engine) as the application does;
  // without, a web document shows nothing.
  virtual bool showsWebPages() const { return false; }

  QWindow* handle() const { return window->windowHandle(); }
  // One key, as the keyboard sends it to the window.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    QTest::keyClick(handle(), key, modifiers);
  }
  // Printable text, a key for each character.
  void type(const QString& text) const {
    for (const QChar c : text) {
      const char ascii = c.toLatin1();
      const bool shifted = c.isUpper() || QStringLiteral("?:@#>\"").contains(c);
      QTest::keyClick(handle(), ascii, shifted ? Qt::ShiftModifier : Qt::NoModifier);
    }
  }
  // The widget with the keyboard, once `done` says the focus is where it should be.
  QWidget* focusWhen(const std::function<bool(QWidget*)>& done) const {
    const bool settled = waitUntil([&] { return done(QApplication::focusWidget()); });
    return settled ? QApplication::focusWidget() : nullptr;
  }

  // The window as drawn, saved when the gallery asks for it: TARNWICK_GALLERY_SCREENSHOT names
  // "x.png", the picture goes to "x-<name>-<light|dark>.png".
  void picture(const char* name) const {
    const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
    if (screenshot.isEmpty()) return;
    // Lets the pages draw; only for the picture.
    QTest::qWait(600);
    const QString appearance = state->ui->isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
    QString path = screenshot;
    path.replace(QStringLiteral(".png"), QStringLiteral("-%1-%2.png").arg(QString::fromLatin1(name), appearance));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
  // The same in both appearances, the current one first.
  void pictures(const char* name) const {
    if (qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT").isEmpty()) return;
    picture(name);
    state->uiController->toggleDarkMode(*state->ui, *state->statusStore);
    picture(name);
    state->uiController->toggleDarkMode(*state->ui, *state->statusStore);
  }

  std::unique_ptr<AppState> state;
  DocumentViewportWebLink webLink{DocumentViewportController::shared()};
  ViewSlots viewSlots;
  std::unique_ptr<XRayShellAdapter> xrayShell;
  std::unique_ptr<ProactiveShellAdapter> proactiveShell;
  std::unique_ptr<MainWindow> window;
  DocumentStackView* stack = nullptr;
  RootView* root = nullptr;
  std::unique_ptr<AppMenuCommands> menus;
};
