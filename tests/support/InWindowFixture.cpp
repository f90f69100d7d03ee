/*
 * Composes the application's window over a real application state for a test, drives it, and takes
 * it down again. Setting up applies the environment, builds the state, then the views and menus
 * that refer to it, and then opens the test's documents. Closing runs the other way, because the
 * views hold plain pointers into the state. The viewport, the selection popover, the state holder
 * and the heatmap store are shared by the whole process, so closing also detaches or settles them
 * for the next test.
 */
#include "support/InWindowFixture.h"

#include "app/AppStateHolder.h"
#include "app/AppStateMenuTarget.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/KeyRouting.h"
#include "app/views/RootViewSlots.h"
#include "app/views/RootWindowEventsSetup.h"
#include "app/views/Theme.h"
#include "assistant/AgentStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "progress/HeatmapStore.h"
#include "progress/ProactiveTileStore.h"
#include "progress/ProgressController.h"
#include "quiz/QuizStore.h"
#include "shell/RootLayout.h"
#include "shell/SelectionActionPopoverManager.h"
#include "shell/views/RootWindowEvents.h"
#include "shell/views/SelectionActionPopoverView.h"
#include "speed_reader/AutoScrollStore.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "xray/XRayStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
// Needs the test program to have made a QApplication already.
QApplication& application() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }
}  // namespace

void InWindowTest::SetUp() {
  ManualClockTest::SetUp();
  // Asked here, not in a constructor, where a derived test's override would not be reached yet.
  // Keeping the result lets a later openWindow() build the same parts.
  parts_ = parts();
  for (const auto& [name, value] : parts_.environment) {
    if (value) {
      environment.set(name, *value);
    } else {
      environment.unset(name);
    }
  }
  openWindow();
  // A failed ASSERT only returns from the function it stands in. Without this check the documents
  // would be opened in a window that never came up.
  if (testing::Test::HasFatalFailure()) return;
  for (const QString& document : parts_.documents) {
    open(document);
    if (testing::Test::HasFatalFailure()) return;
  }
}

void InWindowTest::TearDown() {
  closeWindow();
  // The appearance is the application object's: the next test starts dark again.
  Theme::apply(application(), Appearance::dark);
  ManualClockTest::TearDown();
}

void InWindowTest::openWindow() {
  using DocumentArea = WindowParts::DocumentArea;
  QApplication& app = application();
  Theme::apply(app, Appearance::dark);
  state = std::make_unique<AppState>(clock, [this](const QString& line) { traced << line; });
  // The viewport is the process's: a pace an earlier test left there is not this test's start.
  state->autoScroll->setPagesPerMinute(1.0);
  // The theme toggle repaints the whole window, as in the application.
  state->uiController->setAppearanceHandler([&app](Appearance appearance) { Theme::apply(app, appearance); });
  registerRootViews(viewSlots, *state);
  xrayShell = std::make_unique<XRayShellAdapter>(*state);
  // Without chips this stays null, and the root view is given a null pointer for it.
  if (parts_.chips) proactiveShell = std::make_unique<ProactiveShellAdapter>(*state);
  window = std::make_unique<MainWindow>(*state->statusStore);
  // The callbacks below capture this plain pointer, not the fixture's unique_ptr. It stays valid
  // for them because closeWindow() destroys the window before the state.
  AppState* shown = state.get();

  QWidget* documentArea = nullptr;
  switch (parts_.documentArea) {
    case DocumentArea::stack:
    case DocumentArea::stackWithWebPages: {
      DocumentHostEnvironment hosts;
      hosts.viewport = &DocumentViewportController::shared();
      hosts.documents = state->documents.get();
      // A PDF's links are followed as the application follows them.
      hosts.followLink = [shown](const QString& href, const QUrl& base, bool newTab) {
        shown->followDocumentLink(href, base, newTab);
      };
      hosts.recordJump = [shown] { shown->recordJump(); };
      // Both stack areas share the setup above; this one adds what web documents need.
      if (parts_.documentArea == DocumentArea::stackWithWebPages) {
        hosts.webLink = &webLink;
        hosts.settings = state->settings.get();
        hosts.applyPendingViewportRestore = [shown] {
          shown->documentController->applyPendingViewportRestore(shown->documentRuntime());
        };
      }
      stack = new DocumentStackView(*state->documents, *state->ui, hosts, window.get());
      stack->setEditing(&viewSlots, state->statusStore.get());
      documentArea = stack;
      break;
    }
    case DocumentArea::pdfView:
      pdfView = new PdfView;
      documentArea = pdfView;
      break;
    case DocumentArea::empty: documentArea = new QWidget; break;
  }

  RootViewEnvironment rootEnvironment;
  rootEnvironment.ui = state->ui.get();
  rootEnvironment.documents = state->documents.get();
  rootEnvironment.status = state->statusStore.get();
  rootEnvironment.settings = state->settings.get();
  rootEnvironment.viewSlots = &viewSlots;
  rootEnvironment.documentStack = documentArea;
  rootEnvironment.activityActions.ui = state->ui.get();
  rootEnvironment.activityActions.status = state->statusStore.get();
  // Read at the time of the call, so the views get the present page and not the one at start.
  rootEnvironment.currentPage = [] { return DocumentViewportController::shared().currentPageNumber(); };
  rootEnvironment.live = state->liveMode.get();
  rootEnvironment.agent = state->agent.get();
  rootEnvironment.quiz = state->quiz.get();
  rootEnvironment.assistantModes = [shown] { return shown->assistantModes(); };
  rootEnvironment.xray = xrayShell.get();
  rootEnvironment.xrayChanges = state->xray.get();
  rootEnvironment.proactive = proactiveShell.get();
  rootEnvironment.completeVisualRegionSelection = [shown](const VisualRegionSelection& selection) {
    shown->completeVisualRegionSelection(selection);
  };
  connectPassageThreads(rootEnvironment, *state);
  root = new RootView(rootEnvironment, window.get());
  window->setDocumentView(root);
  installSelectionActionPanel(SelectionActionPopoverManager::shared(), window.get());
  new RootWindowEvents(root, rootWindowEventsEnvironment(*state));
  setUpKeyRouting(*state);
  state->installHotkeyMonitors();
  menus = std::make_unique<AppMenuCommands>(
      std::make_unique<AppStateMenuTarget>(*state, &DocumentViewportController::shared()), *window->menuBar());
  window->resize(parts_.size);
  window->show();
  if (parts_.active) {
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), hangBoundMs));
  } else {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), hangBoundMs));
  }
}

// A test may close the window itself, and TearDown() then closes it once more: the second pass
// finds null pointers and skips what needs the state.
void InWindowTest::closeWindow() {
  SelectionActionPopoverManager::shared().hide();
  DocumentViewportController& viewport = DocumentViewportController::shared();
  // The shared viewport outlives the view, so it has to let go of it before the window goes.
  if (pdfView) viewport.setPdfView(nullptr);
  // The commands were built on the window's menu bar and their target on the state, so they go
  // before both.
  menus.reset();
  // The views hold plain pointers to the shell adapters and the state: the window goes first, then
  // the adapters, then the state.
  window.reset();
  // These three pointed into the window. open() tests the first two to learn which document area
  // there is, so they must not be left dangling.
  stack = nullptr;
  pdfView = nullptr;
  root = nullptr;
  proactiveShell.reset();
  xrayShell.reset();
  viewport.stopKeyboardScroll();
  // The comment files a quiz or a reading left being written.
  if (state) state->progressController->waitForCommentFiles();
  // Cleared before the state is destroyed, so the holder never points to a state that is gone.
  AppStateHolder::setAppState(nullptr);
  state.reset();
  // What the state handed the shared reading-progress worker ends with it.
  HeatmapStore::shared().executor().waitForDone();
}

// The path has to be spelled as the store reports its current source, or the wait below runs out.
// The failure message then carries the status line.
void InWindowTest::open(const QString& path) {
  state->openTarget(path);
  // A document is read off the main thread.
  ASSERT_TRUE(waitUntil([&] {
    // The driver alone proves nothing when another document was open before; the source has to
    // match too.
    return state->documents->driver() && state->documents->currentDocumentSource() == path;
  })) << state->statusStore->current().toStdString();
  if (stack) stack->sync();
  if (pdfView) {
    // The lone view shows what the stack's host would.
    PdfDocument* document = state->documents->driver()->pdfDocument();
    ASSERT_TRUE(document) << path.toStdString() << " is not a PDF";
    pdfView->setDocument(*document);
    DocumentViewportController::shared().setPdfView(pdfView);
  }
  // Queued events run first, so the status is taken after whatever they change in the viewport.
  QCoreApplication::processEvents();
  state->refreshViewportStatus();
}

// Needs the lone PDF view as document area. Without a document the view is left as it is, so one
// shown earlier stays.
void InWindowTest::show(const std::optional<PdfDocument>& document) {
  if (document) pdfView->setDocument(*document);
  state->documents->setTabs({DocumentTabState{}});
  DocumentViewportController::shared().setPdfView(pdfView);
  QCoreApplication::processEvents();
}

// False has two causes: a missing manual, which records no failure and lets the test skip, and a
// fatal failure, which is already recorded.
bool InWindowTest::openManual() {
  if (!QFile::exists(octaveManual)) return false;
  open(octaveManual);
  return !testing::Test::HasFatalFailure();
}

QString InWindowTest::write(const QString& name, const QByteArray& bytes) {
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  QFile file(path);
  // EXPECT, since ASSERT cannot be used in a function that returns a value. An existing file of
  // that name is overwritten.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  // The file is flushed and closed when `file` goes out of scope, so the caller finds the bytes on
  // disk.
  file.write(bytes);
  return path;
}

QByteArray InWindowTest::contents(const QString& path) {
  QFile file(path);
  // An empty result therefore means either an empty file or an unreadable one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Needs one of the stack areas, as `stack` is null in the others. The sync makes the stack take up
// the edit before its editor is asked for.
QWidget* InWindowTest::beginEditing() {
  RootLayout::beginEditingCurrentDocument(*state->documents, *state->statusStore);
  stack->sync();
  return stack->editor();
}

QWindow* InWindowTest::handle() const { return window->windowHandle(); }

void InWindowTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers) const {
  // Sent to the window and not to a widget, so the key takes the path through focus and shortcuts
  // that a real one takes.
  QTest::keyClick(handle(), key, modifiers);
}

void InWindowTest::type(const QString& text) const {
  for (const QChar c : text) {
    const char ascii = c.toLatin1();
    // Typing "a:B" sends a plain "a", then ":" and "B" with Shift. Symbols are matched against
    // this list, so another one that needs Shift has to be added.
    const bool shifted = c.isUpper() || QStringLiteral("?:@#>\"").contains(c);
    QTest::keyClick(handle(), ascii, shifted ? Qt::ShiftModifier : Qt::NoModifier);
  }
}

// `done` is called with null while no widget has the focus, so it must accept that. Null comes
// back when the wait runs out.
QWidget* InWindowTest::focusWhen(const std::function<bool(QWidget*)>& done) const {
  const bool settled = waitUntil([&] { return done(QApplication::focusWidget()); });
  return settled ? QApplication::focusWidget() : nullptr;
}

QAction* InWindowTest::menuEntry(const QString& menuTitle, const QString& entry) const {
  if (QMenu* menu = menus->menu(menuTitle)) {
    for (QAction* action : menu->actions()) {
      // Compares the whole text as the action holds it, including any "&" that marks a mnemonic.
      // The first match wins.
      if (action->text() == entry) return action;
    }
  }
  return nullptr;
}

void InWindowTest::picture(const char* name) const {
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  // An ordinary run leaves here, before the wait below can slow it.
  if (screenshot.isEmpty()) return;
  // Lets the pages draw; only for the picture.
  QTest::qWait(600);
  const QString appearance = state->ui->isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
  QString path = screenshot;
  // The name and appearance go in at ".png". A path without it stays unchanged, and one picture
  // would overwrite the other.
  path.replace(QStringLiteral(".png"), QStringLiteral("-%1-%2.png").arg(QString::fromLatin1(name), appearance));
  EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

void InWindowTest::pictures(const char* name) const {
  // Checked here as well as in picture(), so that an ordinary run does not switch the appearance
  // at all.
  if (qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT").isEmpty()) return;
  picture(name);
  state->uiController->toggleDarkMode(*state->ui, *state->statusStore);
  picture(name);
  // The second toggle restores the appearance the test had, so the pictures do not alter what
  // follows.
  state->uiController->toggleDarkMode(*state->ui, *state->statusStore);
}
