#include "app/views/TarnwickApp.h"

#include "app/AppState.h"
#include "app/AppStateMenuTarget.h"
#include "app/CommandLine.h"
#include "app/InstanceChannel.h"
#include "app/LaunchTarget.h"
#include "app/ProactiveShellAdapter.h"
#include "app/StartupTrace.h"
#include "app/UIController.h"
#include "app/WindowScene.h"
#include "app/XRayShellAdapter.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/AppDelegate.h"
#include "app/views/AppMenuCommands.h"
#include "app/views/KeyRouting.h"
#include "app/views/MainWindow.h"
#include "app/views/RootViewSlots.h"
#include "app/views/RootWindowEventsSetup.h"
#include "app/views/Theme.h"
#include "app/views/WindowChromeInstaller.h"
#include "base/FreedMemory.h"
#include "base/HopJitter.h"
#include "base/StoredPreference.h"
#include "commands/KeymapRegistry.h"
#include "commands/views/TextInputFocus.h"
#include "documents/AppURL.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/views/EditingQuestionDialogs.h"
#include "documents/views/FileDialogPanels.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "live/LiveModeStore.h"
#include "narration/VoiceStore.h"
#include "persistence/DatabaseOpenAhead.h"
#include "platform/BundledResources.h"
#include "platform/desktop/BackingStoreAhead.h"
#include "platform/desktop/TerminationSignals.h"
#include "platform/pdf/PdfOpenAhead.h"
#include "platform/pdf/views/PdfView.h"
#include "platform/web/WebEngineModule.h"
#include "quiz/QuizStore.h"
#include "shell/views/LocalDefinitionPopoverManager.h"
#include "shell/views/LocalDefinitionPopoverView.h"
#include "shell/views/NoteEditorPopoverManager.h"
#include "shell/views/PopoverLayer.h"
#include "shell/views/RecentHomeView.h"
#include "shell/views/RootView.h"
#include "shell/views/SelectionActionPopoverView.h"
#include "shell/views/ViewSlots.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/DocumentViewportWebLink.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/DocumentStackView.h"
#include "viewer/views/PdfDocumentHostView.h"
#include "workspaces/views/WebCaptureBrowserPresenter.h"
#include "xray/XRayStore.h"

#include <QApplication>
#include <QBackingStore>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFuture>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

int TarnwickApp::run(int argc, char* argv[], const char* version) {
  startupMark(QStringLiteral("main begin"));
  // Answered before anything needs a display: a terminal without one gets its help or version.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  switch (const CommandLine line = CommandLine::parse(arguments); line.action) {
    case CommandLine::Action::showHelp: std::fputs(qPrintable(CommandLine::helpText()), stdout); return 0;
    case CommandLine::Action::showVersion:
      std::fputs(qPrintable(CommandLine::versionText(QString::fromLatin1(version))), stdout);
      return 0;
    case CommandLine::Action::refuse:
      std::fprintf(stderr, "%s\n", qPrintable(line.problem));
      return CommandLine::usageExitCode;
    case CommandLine::Action::run: break;
  }
  limitAllocatorArenas();
  // A reader running as root would otherwise lose the application on the first web or Markdown page.
  WebEngineModule::allowRootWithoutSandbox();
  WebEngineModule::shareRenderersBetweenDocuments();
  WebEngineModule::drawPagesInSoftwareWithoutGraphicsDevice();

  // One program per user, decided by a lock taken before anything else: a later start hands its
  // target to the running one and ends.
  const std::optional<QString> target = launchTarget(arguments);
  std::optional<QString> channelPath;
  if (const Result<QString> path = InstanceChannel::socketPath()) {
    const QStringList handed = target ? QStringList{absoluteLaunchTarget(*target)} : QStringList{};
    // The lock's descriptor stays open, and the lock held, until the process ends.
    switch (InstanceChannel::claim(*path, handed).outcome) {
      case InstanceChannel::Claim::Outcome::handedOver: return 0;
      case InstanceChannel::Claim::Outcome::unanswered:
        std::fprintf(stderr, "Tarnwick is already running but did not answer; try again once it responds.\n");
        return 1;
      case InstanceChannel::Claim::Outcome::first: channelPath = *path; break;
    }
  }

  // Named before anything looks for its folders, which are named after it.
  QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
  QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
  // Tarnwick.conf is kept line by line, its lines that cannot be read kept as they are.
  StoredPreference::install();
  // The database is opened while the window is made; the application state takes it.
  DatabaseOpenAhead databaseAhead;
  // A PDF given at launch is opened, and its first page's images decoded, while the window is
  // made.
  std::optional<PdfOpenAhead> openAhead;
  if (target) {
    const QString path = absoluteLaunchTarget(*target);
    const QFileInfo file(path);
    // Never a pipe or a device, which would keep the thread reading.
    if (!urlScheme(path) && path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) && file.isFile() &&
        file.size() > 0) {
      openAhead.emplace(path);
    }
  }

  // The web engine is loaded with the first web page (WebEngineModule), not here.
  QApplication app(argc, argv);
  WebEngineModule::keepWindowGLChoiceFromChildren();
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(version));
  QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
  startupMark(QStringLiteral("application object made"));
  if (openAhead) {
    int widest = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
      widest = std::max(widest, int(std::ceil(screen->geometry().width() * screen->devicePixelRatio())));
    }
    openAhead->setWidestDrawing(widest);
  }

  Theme::apply(app, Appearance::dark);
  // The font database is filled, and the interface font loaded, on a worker while the stores and
  // the window are made; the window's first measuring of text would otherwise do it (both are
  // safe from any thread).
  QThreadPool::globalInstance()->start([] {
    QFontDatabase::families();
    QFontMetricsF(QGuiApplication::font()).height();
    // The player bar's and the editors' fixed-pitch font, which the window's building measures.
    QFontMetricsF(FontToken::make(12, QFont::Normal, FontToken::Design::monospaced)).height();
  });
  ensureBundledResources();
  // Decoded on a worker while the window is made, and given to the window before it shows.
  QFuture<QImage> appIcon =
      QtConcurrent::run(HopJitter::around([] { return QImage(QStringLiteral(":/icons/AppIcon.png")); }));

  startupMark(QStringLiteral("theme applied"));
  // Made before the window, which reads its stores; both live until the process ends.
  AppState state;
  // Outlives the window and the web view in it, which detaches through it when it goes.
  DocumentViewportWebLink webLink(DocumentViewportController::shared());
  // The views the root view composes; made before the window, which asks it for views until it goes.
  ViewSlots viewSlots;
  registerRootViews(viewSlots, state);
  // What the root view reads of the X-Ray; made before the window, which reads it until it goes.
  XRayShellAdapter xrayShell(state);
  // The question chips' store as the root view's page hook tells it the page.
  ProactiveShellAdapter proactiveShell(state);
  MainWindow window(*state.statusStore);
  state.setFilePanels(std::make_unique<FileDialogPanels>(&window));
  state.setEditingQuestions(std::make_unique<EditingQuestionDialogs>(&window));
  // Closing the window ends the application: unsaved edits are settled first (asked once).
  window.setCloseGuard([&state] { return state.confirmQuit(); });
  // A logout's SIGTERM (or SIGINT, SIGHUP) asks no one: the edits go to their recovery copies.
  TerminationSignals terminationSignals;
  QObject::connect(&terminationSignals, &TerminationSignals::received, &state, [&state] { state.endWithoutAsking(); });
  state.setCaptureBrowser(std::make_unique<WebCaptureBrowserPresenter>(*state.webArticleCapture));
  DocumentViewportController& viewport = DocumentViewportController::shared();

  DocumentHostEnvironment environment;
  environment.viewport = &viewport;
  environment.webLink = &webLink;
  environment.documents = state.documents.get();
  environment.settings = state.settings.get();
  QPointer<AppState> weakState(&state);
  environment.applyPendingViewportRestore = [weakState] {
    if (weakState) weakState->documentController->applyPendingViewportRestore(weakState->documentRuntime());
  };
  environment.followLink = [weakState](const QString& href, const QUrl& base, bool newTab) {
    if (weakState) weakState->followDocumentLink(href, base, newTab);
  };
  environment.recordJump = [weakState] {
    if (weakState) weakState->recordJump();
  };
  NoteEditorPopoverManager::shared().setStatusStore(state.statusStore.get());
  state.setNoteEditorPresenter([&window](const PdfAnnotation& note, QPointF screenPoint) {
    NoteEditorPopoverManager::shared().show(note, screenPoint.toPoint(), &window);
  });
  installLocalDefinitionPopover(state, &window);
  auto* stack = new DocumentStackView(*state.documents, *state.ui, environment, &window);
  stack->setEditing(&viewSlots, state.statusStore.get());

  // Under the top bar: the root view with the document area (or the new-tab home in its place),
  // the side column and the activity bar.
  RootViewEnvironment root;
  root.ui = state.ui.get();
  root.documents = state.documents.get();
  root.status = state.statusStore.get();
  root.settings = state.settings.get();
  root.viewSlots = &viewSlots;
  root.documentStack = stack;
  root.makeHome = [&state, &window] {
    auto* home = new RecentHomeView(state, &window);
    // The menu's Open… answers Ctrl+O everywhere; a second owner of the keys would leave both
    // silent.
    home->openShortcut()->setKey(QKeySequence());
    return home;
  };
  root.workspaceRestoreInProgress = [weakState] { return weakState && weakState->workspaceRestoreInProgress(); };
  root.currentPage = [&viewport] { return viewport.currentPageNumber(); };
  root.live = state.liveMode.get();
  root.agent = state.agent.get();
  root.quiz = state.quiz.get();
  root.assistantModes = [weakState] { return weakState ? weakState->assistantModes() : RootLayout::AssistantModes{}; };
  root.liveRunning = [weakState] { return weakState && weakState->liveMode->isRunning(); };
  root.xray = &xrayShell;
  root.proactive = &proactiveShell;
  root.narration = [weakState] {
    if (!weakState) return RootLayout::NarrationActivity{};
    const VoiceStore& voice = *weakState->voiceStore;
    return RootLayout::NarrationActivity{voice.loading(), voice.generating(), voice.playing()};
  };
  root.xrayChanges = state.xray.get();
  connectPassageThreads(root, state);
  ActivityBar::Actions& bar = root.activityActions;
  bar.ui = state.ui.get();
  bar.status = state.statusStore.get();
  bar.hideSidebar = [weakState] {
    if (weakState) weakState->uiController->hideSidebar(*weakState->ui, *weakState->statusStore);
  };
  bar.startVisualRegionSelection = [weakState] {
    if (weakState) weakState->startVisualRegionSelection();
  };
  bar.startTextBoxPlacement = [weakState] {
    if (weakState) weakState->startTextBoxPlacement();
  };
  bar.clearSelectedRegion = [weakState] {
    if (weakState) weakState->clearSelectedRegion();
  };
  bar.openOmnibar = [weakState](const QString& text) {
    if (weakState) weakState->openOmnibar(text);
  };
  bar.anticipateSpeech = [weakState] {
    if (weakState) weakState->anticipateSpeech();
  };
  bar.refreshFlashcardCounts = [weakState] {
    if (weakState) FlashcardController::refreshCounts(*weakState->flashcardStore, weakState->database());
  };
  root.completeVisualRegionSelection = [weakState](const VisualRegionSelection& selection) {
    if (weakState) weakState->completeVisualRegionSelection(selection);
  };
  // A start with a document to open shows it, not the new-tab home, which is then not built for a
  // first painting that would not show it: the opening counts until the target has been routed.
  bool openingLaunchTarget = target.has_value();
  if (openingLaunchTarget) state.documents->beginOpeningDocument();
  auto* rootView = new RootView(std::move(root), &window);
  window.setDocumentView(rootView);
  // The strip over text selections, and the window's events that show it.
  installSelectionActionPanel(SelectionActionPopoverManager::shared(), &window);
  new RootWindowEvents(rootView, rootWindowEventsEnvironment(state));

  // The key routing asks the widgets; it is installed as the window first shows.
  setUpKeyRouting(state);

  // The controller flips the appearance; the widget layer repaints everything in it, and the
  // document stack follows the UI store's flag.
  state.uiController->setAppearanceHandler([&app](Appearance appearance) { Theme::apply(app, appearance); });

  // The start-up trace ends with the first document's first drawing: the painting that follows
  // its first complete set of tiles, once the window has been flushed. Queued: the stack has put
  // the document into a view by then.
  struct FirstDrawing : QObject {
    QMetaObject::Connection connection;
    bool watching = false;
    bool tilesComplete = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (tilesComplete && event->type() == QEvent::Paint) markAfterPainting(watched);
      return false;
    }
    // After this painting and the flush that ends it.
    void markAfterPainting(QObject* viewport) {
      viewport->removeEventFilter(this);
      QTimer::singleShot(0, this, [] { startupMark(QStringLiteral("first page on screen")); });
    }
  };
  auto firstDrawing = std::make_shared<FirstDrawing>();
  QObject::connect(
      state.documents.get(), &DocumentStore::driverChanged, stack,
      [stack, firstDrawing] {
        DocumentHostView* host = stack->activeHost();
        PdfDocumentHostView* pdfHost = host ? host->pdfHost() : nullptr;
        if (firstDrawing->watching || !pdfHost || !pdfHost->pdfView()->document()) return;
        firstDrawing->watching = true;
        PdfView* view = pdfHost->pdfView();
        view->viewport()->installEventFilter(firstDrawing.get());
        firstDrawing->connection = QObject::connect(view, &PdfView::renderingFinished, view, [firstDrawing, view] {
          firstDrawing->tilesComplete = true;
          QObject::disconnect(firstDrawing->connection);
          // Completed by the tiles a painting under way collected: that painting shows them.
          if (view->paintingCollectedTiles()) firstDrawing->markAfterPainting(view->viewport());
        });
      },
      Qt::QueuedConnection);

  // The appearance, and the top bar with the tab strip above the document area.
  state.setWindowChrome(windowChromeInstaller(state));
  state.configureWindowChrome();
  // The menu bar over the window's content.
  AppMenuCommands menus(std::make_unique<AppStateMenuTarget>(state, &viewport), *window.menuBar());

  // Launch: the target is queued before the content first shows, which routes it; every showing
  // of the content is told to the scene.
  WindowScene scene(state);
  AppDelegate delegate([&scene](const QString& url) { scene.openURL(url); });
  delegate.applicationDidFinishLaunching(target);
  struct ShowWatcher : QObject {
    std::function<void()> shown;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Show) shown();
      return false;
    }
  } showWatcher;
  // Once the views have their sizes, so that a page asked for at launch is shown in a laid-out
  // view; the document goes into its view before the window's first painting, so that its first
  // tiles are drawn while the window is.
  auto contentShown = [&scene, stack, &state, &openingLaunchTarget, &openAhead] {
    scene.contentShown();
    // The launch target has been opened (or has failed) by now.
    if (openAhead) openAhead->release();
    if (openingLaunchTarget) {
      openingLaunchTarget = false;
      state.documents->endOpeningDocument();
    }
    stack->sync();
  };
  showWatcher.shown = [&openingLaunchTarget, &openAhead, &scene, contentShown] {
    // A PDF opened ahead goes in during the showing itself, every view laid out by then: its
    // first tile is drawn while the window is mapped, often in time for its first painting.
    if (openingLaunchTarget && openAhead) {
      contentShown();
      return;
    }
    // Anything else on the turn after it.
    QMetaObject::invokeMethod(&scene, contentShown, Qt::QueuedConnection);
  };
  rootView->installEventFilter(&showWatcher);

  startupMark(QStringLiteral("window built"));
  if (const QImage icon = appIcon.result(); !icon.isNull()) QApplication::setWindowIcon(QPixmap::fromImage(icon));
  window.show();
  // The buffer the first painting draws into is mapped on a worker until that painting (a PDF
  // opened ahead is in its view by now, anything else goes in on the turn after).
  if (QBackingStore* store = window.backingStore()) prepareBackingStore(*store, window.size());
  startupMark(QStringLiteral("window shown"));
  state.refreshViewportStatus();

  InstanceServer instances;
  if (channelPath) {
    if (const Result<void> listening = instances.listen(*channelPath); !listening) {
      qWarning("%s", qPrintable(listening.error().message));
    }
  }
  QObject::connect(&instances, &InstanceServer::targetsReceived, &delegate,
                   [&delegate](const QStringList& targets) { delegate.openURLs(targets); });
  const int code = app.exec();
  rootView->removeEventFilter(&showWatcher);
  return code;
}
