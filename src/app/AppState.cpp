#include "app/AppState.h"

#include "ai/AgentClient.h"
#include "ai/LocalModel.h"
#include "ai/LocalServerModel.h"
#include "app/AppStateHolder.h"
#include "app/ModifierFlagsMonitor.h"
#include "app/StartupTrace.h"
#include "app/UIController.h"
#include "app/WorkspaceRestorer.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/ArtifactController.h"
#include "artifacts/StudyArtifactController.h"
#include "assistant/AgentController.h"
#include "assistant/AgentStore.h"
#include "assistant/AgentVoiceInputController.h"
#include "assistant/LiveVoiceSessionController.h"
#include "base/FileWriting.h"
#include "base/StoredPreference.h"
#include "commands/CommandRouter.h"
#include "commands/HotkeyController.h"
#include "commands/KeymapRegistry.h"
#include "documents/TabStudyFields.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/tabs/EditingQuestions.h"
#include "documents/tabs/FilePanels.h"
#include "documents/text/PageSignals.h"
#include "editing/EditRecovery.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "narration/VoiceController.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceStore.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "progress/ProactiveTileStore.h"
#include "progress/ProgressController.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "speed_reader/AutoScrollStore.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderStore.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerDocumentViewport.h"
#include "workspaces/WebArticleCaptureService.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/records/WorkspaceStore.h"
#include "xray/XRayStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>

#include <utility>

namespace {
void startBackgroundWarmUp() {
  // Dropping a task leaves it running to its end.
  QCoro::Task<> embedding = PageSignals::warmUpEmbedding();
}

// Launch reaches the saved workspace through the coordinator.
class CoordinatorRestorer final : public WorkspaceRestorer {
 public:
  explicit CoordinatorRestorer(WorkspaceCoordinator& coordinator) : coordinator_(&coordinator) {}

  void resetRestoreState(const WorkspaceTabsContext& context, std::function<void()> then) override {
    if (coordinator_) {
      coordinator_->resetRestoreState(context, then);
    } else if (then) {
      then();
    }
  }
  void restoreWorkspaceRoot(const WorkspaceTabsContext& context) override {
    if (coordinator_) coordinator_->restoreWorkspaceRoot(context);
  }
  void restoreWorkspaceTabs(const WorkspaceTabsContext& context) override {
    if (coordinator_) coordinator_->restoreWorkspaceTabs(context);
  }

 private:
  QPointer<WorkspaceCoordinator> coordinator_;
};

AppState::BackgroundWarmUp& backgroundWarmUp() {
  static AppState::BackgroundWarmUp warmUp;
  return warmUp;
}

// The questions about edits are modal: a modifier let go while one shows never reaches the
// window, so the modifiers are read afresh once it is answered (or a hint for Ctrl stays up).
class ModifierSettlingQuestions final : public EditingQuestions {
 public:
  ModifierSettlingQuestions(std::unique_ptr<EditingQuestions> asked, AppState& state)
      : asked_(std::move(asked)), state_(&state) {}

  UnsavedEditsChoice askAboutUnsavedEdits(const UnsavedEditsQuestion& question) override {
    const UnsavedEditsChoice choice = asked_->askAboutUnsavedEdits(question);
    settleModifiers();
    return choice;
  }
  RecoveredEditsChoice offerRecoveredEdits(const RecoveredEditsOffer& offer) override {
    const RecoveredEditsChoice choice = asked_->offerRecoveredEdits(offer);
    settleModifiers();
    return choice;
  }

 private:
  void settleModifiers() {
    if (state_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      state_->handleModifierFlags(QGuiApplication::queryKeyboardModifiers());
    }
  }

  std::unique_ptr<EditingQuestions> asked_;
  QPointer<AppState> state_;
};

// The per-document fields a tab keeps, taken from and put into the stores.
class StudyStores final : public TabStudyStores {
 public:
  StudyStores(QuizStore& quiz, ProgressStore& progress) : quiz_(quiz), progress_(progress) {}

  TabQuizFields quizFields() const override {
    const bool loading = quiz_.loadingDeeperQuestions();
    return {quiz_.title(),
            quiz_.rangeLabel(),
            quiz_.questions(),
            quiz_.index(),
            quiz_.feedback(),
            quiz_.hintText(),
            quiz_.showSource(),
            quiz_.sessionId(),
            quiz_.statusLine(),
            loading,
            loading ? quiz_.deeperQuestionsGeneration : std::nullopt};
  }
  // In this order, so the session id's observer stamps the start of a restored session.
  void setQuizFields(const TabQuizFields& fields) override {
    // Another tab's quiz: work begun for the quiz shown until now is dropped when it lands (its
    // deeper questions go to that quiz's tab), so nothing is being prepared for the quiz swapped
    // in but the deeper questions of its own that are still on their way.
    quiz_.startNewQuizGeneration();
    quiz_.setContinuousGenerating(false);
    quiz_.setTitle(fields.title);
    quiz_.setRangeLabel(fields.rangeLabel);
    quiz_.setQuestions(fields.questions);
    quiz_.setIndex(fields.index);
    quiz_.setFeedback(fields.feedback);
    quiz_.setHintText(fields.hintText);
    quiz_.setShowSource(fields.showSource);
    quiz_.setSessionId(fields.sessionId);
    quiz_.setStatusLine(fields.statusLine);
    const bool loading = fields.loadingDeeperQuestions && fields.deeperQuestionsGeneration;
    quiz_.deeperQuestionsGeneration = loading ? fields.deeperQuestionsGeneration : std::nullopt;
    quiz_.setLoadingDeeperQuestions(loading);
  }
  TabProgressFields progressFields() const override {
    return {progress_.pageTimings(), progress_.pageRevisits(), progress_.pagesVisited, progress_.recentPageHistory,
            progress_.recentPageHistoryTotal};
  }
  void setProgressFields(const TabProgressFields& fields) override {
    progress_.setPageTimings(fields.pageTimings);
    progress_.setPageRevisits(fields.pageRevisits);
    progress_.pagesVisited = fields.pagesVisited;
    progress_.recentPageHistory = fields.recentPageHistory;
    progress_.recentPageHistoryTotal = fields.recentPageHistoryTotal;
  }
  void startTrackingPage(int page, const QDateTime& enteredAt) override {
    progress_.trackedPage = page;
    progress_.pageEnteredAt = enteredAt;
    progress_.trackedPageVisitSeconds = 0;
  }

 private:
  QuizStore& quiz_;
  ProgressStore& progress_;
};
}  // namespace

AppState::BackgroundWarmUp AppState::replaceBackgroundWarmUp(BackgroundWarmUp warmUp) {
  return std::exchange(backgroundWarmUp(), std::move(warmUp));
}

AppState::AppState(Clock& clock, TraceMark trace, QObject* parent)
    : Store(parent),
      clock_(clock),
      workspaceRestorer_(std::make_unique<WorkspaceRestorer>()),
      voice(std::make_unique<VoiceNarrator>(nullptr, &clock)),
      artifacts(std::make_unique<ArtifactController>(
          [] { return DocumentViewportController::shared().currentPageNumber(); }, clock)),
      // Reads pages through the state's reader, whatever it is when a generation starts.
      studyArtifactController(std::make_unique<StudyArtifactController>(
          clock, [] { return DocumentViewportController::shared().currentPageNumber(); },
          [this](QString documentId, DocumentDriverPtr driver) {
            return pageTextsReader_(std::move(documentId), std::move(driver));
          })),
      agentController(std::make_unique<AgentController>()),
      quizController(std::make_unique<QuizController>(QuizSpeechServices{.clock = &clock})),
      liveVoiceSessionController(std::make_unique<LiveVoiceSessionController>()),
      agentVoiceInputController(std::make_unique<AgentVoiceInputController>(nullptr, &clock)),
      // Told of a comments folder that fell back to the temporary folder, once the status exists.
      progressController(std::make_unique<ProgressController>(
          clock, [this](const StatusSentence& sentence) { statusReporter(statusStore.get())(sentence); })),
      speedReaderController(std::make_unique<SpeedReaderController>()),
      voiceController(std::make_unique<VoiceController>()),
      uiController(std::make_unique<UIController>(clock)),
      documentController(std::make_unique<DocumentController>()),
      agent(std::make_unique<AgentStore>()),
      autoScroll(std::make_unique<AutoScrollStore>()),
      speedReader(std::make_unique<SpeedReaderStore>()),
      quiz(std::make_unique<QuizStore>(clock)),
      voiceStore(std::make_unique<VoiceStore>()),
      progress(std::make_unique<ProgressStore>()),
      documents(std::make_unique<DocumentStore>()),
      statusStore(std::make_unique<StatusStore>(clock)),
      settings(std::make_unique<SettingsStore>()),
      ui(std::make_unique<UIStore>()),
      xray(std::make_unique<XRayStore>()),
      proactive(std::make_unique<ProactiveTileStore>(clock, LocalModel::system())),
      flashcardStore(std::make_unique<FlashcardStore>()),
      flashcardController(std::make_unique<FlashcardController>(clock)),
      liveMode(std::make_unique<LiveModeStore>()),
      liveModeController(std::make_unique<LiveModeController>(LiveModeController::systemParts(), clock)),
      documentViewport(std::make_unique<ViewerDocumentViewport>(DocumentViewportController::shared())),
      httpClient(std::make_unique<HttpClient>(&clock)),
      agentClient(std::make_unique<AgentClient>(*httpClient)),
      workspaceStore(std::make_unique<WorkspaceStore>()),
      workspaceCoordinator(std::make_unique<WorkspaceCoordinator>(workspaceStore.get(), clock)),
      webArticleCapture(std::make_unique<WebArticleCaptureService>(httpClient.get(), &clock)),
      keymap(std::make_unique<KeymapRegistry>()),
      commandRouter(std::make_unique<CommandRouter>()),
      passageThreads(std::make_unique<PassageThreadStore>()),
      passageThreadController(std::make_unique<PassageThreadController>(clock)),
      hotkeyController(std::make_unique<HotkeyController>(clock, [this] { return keymap->isTextInputFocused(); })) {
  if (!trace) trace = startupMark;
  trace_ = trace;
  setPageTextsReader({});
  trace(QStringLiteral("AppState.init begin"));
  // A narration that cannot go on as asked says why, on screen.
  voice->onStatusMessage = [status = QPointer<StatusStore>(statusStore.get())](const QString& message) {
    if (status) status->reportFailure(message);
  };
  // The player shows what the narrator publishes; the store goes before the narrator. A narration
  // that failed says so on screen once, when its error first appears.
  voice->onUpdate = [store = QPointer<VoiceStore>(voiceStore.get()), status = QPointer<StatusStore>(statusStore.get()),
                     shownError = std::make_shared<QString>()](const VoicePlaybackSnapshot& snapshot) {
    if (store) store->applySnapshot(snapshot);
    const QString error = snapshot.error.value_or(QString()).trimmed();
    if (error == *shownError) return;
    *shownError = error;
    if (!error.isEmpty() && status) status->reportFailure(error);
  };

  // Question audio from the cloud goes through the application's one HTTP client.
  quizController->setHttpClient(httpClient.get());

  liveModeController->setStore(liveMode.get());
  liveModeController->setDocuments(documents.get());
  liveModeController->setStatus(statusStore.get());
  liveModeController->setSettings(settings.get());
  liveModeController->setTraceMark(trace);
  liveModeController->setHighlightTerms([](const QStringList& terms, int pageIndex) {
    DocumentViewportController::shared().highlightTerms(terms, pageIndex);
  });
  liveModeController->setFilePanels([this] { return filePanels_.get(); });
  LiveInsightsController& insights = liveModeController->insights();
  insights.setStore(liveMode.get());
  insights.setAgentClient(agentClient.get());
  installThreadToolExecutor();
  installThreadReplyRequest();
  insights.setModelProvider([weakSettings = QPointer<SettingsStore>(settings.get())] {
    return LiveModeController::insightsModel(weakSettings.data());
  });

  // What the settings file holds that cannot be used is said on screen, once.
  settings->setFailureReporter(statusReporter(statusStore.get()));
  settings->load();
  setUpLocalModel();
  workspaceCoordinator->setNoticeReporter(statusReporter(statusStore.get()));
  // The workspace reopens the last session's folder and tabs at launch and saves the tabs.
  setWorkspaceRestorer(std::make_unique<CoordinatorRestorer>(*workspaceCoordinator));
  connect(this, &AppState::workspaceTabsSaveDue, this,
          [this] { workspaceCoordinator->saveWorkspaceTabs(workspaceTabsContext()); });

  // Sessions a crash left saying "recording" are interrupted ones. After the settings, which name
  // the sessions folder, and before any session can start, so no running session is touched.
  LiveSessionStore::markInterruptedSessions();

  // The database is opened here, on its first use, so that the phase below measures it. It cannot
  // fail construction: an unreadable database reads as empty and says so on the status line.
  database_ = Database::openDefault(statusReporter(statusStore.get()), clock_);
  documents->setDatabase(database_.get());
  // Unsaved edits are mirrored from the first session on.
  const QString recoveryFolder = EditRecovery::defaultFolder();
  // A run killed in the middle of a save left its temporary copy in one of the program's folders.
  for (const QString& folder : {SettingsStore::settingsFolderPath(), QFileInfo(QSettings().fileName()).absolutePath(),
                                QFileInfo(recoveryFolder).absolutePath(), recoveryFolder}) {
    FileWriting::removeLeftTemporariesIn(folder);
  }
  editRecovery_ = std::make_unique<EditRecovery>(recoveryFolder, clock_);
  editRecovery_->setFailureReporter(
      [status = QPointer<StatusStore>(statusStore.get())](const StatusSentence& sentence) {
        if (status) status->reportFailure(sentence);
      });
  documents->setEditRecovery(editRecovery_.get());
  passageThreadController->setDatabase(database_.get());
  // Opening a thread shows the margin rail once the window is up; before that there is no rail.
  passageThreadController->setWindowUI([]() -> UIStore* {
    AppState* shown = AppStateHolder::appState();
    return shown ? shown->ui.get() : nullptr;
  });
  documentController->loadLibrary(*documents, *database_);
  trace(QStringLiteral("library loaded from DB"));

  quiz->setHistoryRows(database_->recentQuizSessions(QuizStore::historyLimit));
  voiceStore->setHistoryRows(database_->recentVoiceSessions(VoiceStore::historyLimit));
  trace(QStringLiteral("quiz/voice history loaded"));

  documents->setOnDriverChanged([self = QPointer<AppState>(this)](const DocumentDriverPtr& driver) {
    if (self) self->handleDriverChange(driver);
  });

  // The status area's page and zoom follow the viewer.
  connect(&DocumentViewportController::shared(), &DocumentViewportController::viewportChanged, this,
          &AppState::refreshViewportStatus);
  connect(documents.get(), &DocumentStore::driverChanged, this, &AppState::refreshViewportStatus);
  // Queued: an open sets its document before the place it opens at.
  connect(documents.get(), &Store::changed, this, &AppState::findIfPlaced, Qt::QueuedConnection);
  // The auto-scroll store mirrors the viewport's timer, whatever starts or stops it (the end of
  // the document, a new view), from its state now on. A stop reports the pace the scroll ran at:
  // only a running scroll's pace is taken, so a pace chosen while paused is not undone by it.
  DocumentViewportController& viewport = DocumentViewportController::shared();
  viewport.setAutoScrollStateHandler([store = QPointer<AutoScrollStore>(autoScroll.get())](bool running, double pace) {
    if (!store) return;
    store->setPlaying(running);
    if (running) store->setPagesPerMinute(pace);
  });
  autoScroll->setPlaying(viewport.isAutoScrolling());
  autoScroll->setPagesPerMinute(viewport.autoScrollPagesPerMinute());
  studyStores_ = std::make_unique<StudyStores>(*quiz, *progress);
  connect(this, &AppState::progressSnapshotDue, this, &AppState::snapshotCurrentPageTime);
  connect(ui.get(), &UIStore::changed, this, &AppState::followDocumentCover);
  connect(quiz.get(), &QuizStore::changed, this, &AppState::followDocumentCover);
  connect(liveMode.get(), &LiveModeStore::changed, this, &AppState::followDocumentCover);
  if (QCoreApplication* application = QCoreApplication::instance()) {
    connect(application, &QCoreApplication::aboutToQuit, this, &AppState::handleWillTerminate);
  }

  // Never stopped while the state lives; the context makes a tick after its end impossible.
  progressSnapshotTimer_ =
      clock_.startRepeating(progressSnapshotInterval, this, [this] { emit progressSnapshotDue(); });

  setRegionImaging({});
  setUpSettingsWindow();
  // A failure's toast may offer what fixes it ("Open Settings").
  connect(statusStore.get(), &StatusStore::actionRequested, this, &AppState::runStatusAction);

  modifierFlagsMonitor_ =
      std::make_unique<ModifierFlagsMonitor>([this](Qt::KeyboardModifiers held) { handleModifierFlags(held); });

  // Speech is prepared for at its first sign: the player bar or the study panel's Audio tab shown.
  connect(voiceStore.get(), &Store::changed, this, [this] {
    if (voiceStore->visible()) anticipateSpeech();
  });
  connect(ui.get(), &Store::changed, this, [this] {
    if (ui->showAgentPanel() && ui->sidePanelTab() == SidePanelTab::audio) anticipateSpeech();
  });

  // Warmed up for the first document, not at launch: the word embedding alone is tens of
  // megabytes, and a start that opens nothing needs none of it. Not at once either: the first
  // pages are drawn first.
  auto firstDocument = std::make_shared<QMetaObject::Connection>();
  *firstDocument =
      connect(documents.get(), &DocumentStore::driverChanged, this, [this, firstDocument, warmUp = backgroundWarmUp()] {
        if (!documents->driver()) return;
        disconnect(*firstDocument);
        clock_.schedule(warmUpDelayAfterFirstDocument, this, [warmUp] {
          if (warmUp) {
            warmUp();
          } else {
            startBackgroundWarmUp();
          }
        });
      });

  FlashcardController::refreshCounts(*flashcardStore, *database_);
  // What the preferences file holds that the stores could not use, said once.
  QString refusedHeadline;
  if (const QString refused = StoredPreference::takeRefusals(&refusedHeadline); !refused.isEmpty()) {
    statusStore->reportFailure({refused, refusedHeadline});
  }
  trace(QStringLiteral("AppState.init end"));
}

AppState::~AppState() {
  // First, so that no bundle reaches a member while the members are being destroyed.
  membersAnchor_.reset();
  // A live-insights request still out is cancelled: its end comes on a later turn, after the
  // state is gone, and reaches nothing (the request and its caller guard their own lifetimes).
  liveModeController->insights().setAgentClient(nullptr);
  // The on-device model outlives the state: it lets go of the state's client and its timers.
  LocalServerModel::system().detach();
  httpClient->cancelAll();
  // The database goes before the store: indexing must not write to it from here on.
  documents->setDatabase(nullptr);
  documents->setEditRecovery(nullptr);
}

void AppState::startWarmUps() {
  if (const BackgroundWarmUp& warmUp = backgroundWarmUp()) {
    warmUp();
  } else {
    startBackgroundWarmUp();
  }
}

void AppState::setFilePanels(std::unique_ptr<FilePanels> panels) { filePanels_ = std::move(panels); }

void AppState::setEditingQuestions(std::unique_ptr<EditingQuestions> questions) {
  editingQuestions_ = questions ? std::make_unique<ModifierSettlingQuestions>(std::move(questions), *this) : nullptr;
}

void AppState::setCaptureBrowser(std::unique_ptr<WebCaptureBrowser> browser) { captureBrowser_ = std::move(browser); }
