#pragma once

#include "app/state/SidePanelTab.h"
#include "base/AnchoredPointer.h"
#include "flashcards/FlashcardRuntime.h"
#include "narration/VoiceRuntime.h"
#include "quiz/engine/QuizRuntime.h"
#include "speed_reader/SpeedReaderRuntime.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class FlashcardController;
class QuizController;
class SpeedReaderController;
class StatusStore;
class UIStore;
class VoiceController;

// What one command line works with, built by the application state for every submitted command
// and dropped after it. The pointers do not own and read as null once their object is gone; the
// callbacks hold the application state weakly and do nothing once it is gone. Every callback has
// a default that does nothing, so a bundle missing one never crashes. Main thread only.
struct CommandRuntime {
  // The window UI state: modal, side panel, tabs, comments rail.
  QPointer<UIStore> ui;
  // The status channel; every message of command execution goes here.
  QPointer<StatusStore> status;
  // The two window actions of the UI controller that commands use, reached through the application
  // state (the controller sits above the commands).
  struct UIControllerCalls {
    // The theme toggle, with the application's UI and status stores.
    std::function<void()> toggleDarkMode = [] {};
    // The study panel shown on a tab.
    std::function<void(SidePanelTab)> showAgentPanelTab = [](SidePanelTab) {};
  } uiController;
  AnchoredPointer<SpeedReaderController> speedReaderController;
  AnchoredPointer<QuizController> quizController;
  QPointer<VoiceController> voiceController;
  AnchoredPointer<FlashcardController> flashcardController;
  std::function<FlashcardRuntime()> flashcardRuntime = [] { return FlashcardRuntime{}; };
  // Rewrites the page and zoom labels after a viewport change.
  std::function<void()> refreshViewportStatus = [] {};
  std::function<void()> jumpBackToPreviousLocation = [] {};
  // Keeps where the reader is as a place Back returns to, before a page jump.
  std::function<void()> recordJump = [] {};
  std::function<void()> openWithDialog = [] {};
  // A typed path, URL or app URL.
  std::function<void(const QString&)> openTarget = [](const QString&) {};
  std::function<void()> createMarkdownDocumentFromClipboard = [] {};
  std::function<void()> saveAsWorkspace = [] {};
  std::function<void()> refreshCurrentDocument = [] {};
  std::function<void()> openRecentLibraryModal = [] {};
  // The n-th recent document, as typed.
  std::function<void(qint64)> openRecentDocument = [](qint64) {};
  std::function<SpeedReaderRuntime()> speedReaderRuntime = [] { return SpeedReaderRuntime{}; };
  std::function<QuizRuntime()> quizRuntime = [] { return QuizRuntime{}; };
  std::function<VoiceRuntime()> voiceRuntime = [] { return VoiceRuntime{}; };
  // The page selection text of the command, unchanged.
  std::function<void(const QString&)> exportMarkdownArtifact = [](const QString&) {};
  std::function<void(const QString&)> exportPDFSliceArtifact = [](const QString&) {};
  std::function<void(const QString&)> createStudyArtifact = [](const QString&) {};
  std::function<void()> openStudyArtifacts = [] {};
  std::function<void(const QString&)> clearAudio = [](const QString&) {};
  std::function<void()> listAudio = [] {};
  // Rereads the settings file.
  std::function<void()> loadSettingsFromDotEnv = [] {};
  std::function<void(const std::optional<QString>&)> openFind = [](const std::optional<QString>&) {};
  // Pages per minute, or none for the reader's own speed.
  std::function<void(std::optional<double>)> openAutoScroll = [](std::optional<double>) {};
  std::function<void()> closeAutoScroll = [] {};
  std::function<void()> clearAllStateFromCommand = [] {};
  std::function<void()> clearAgentPanel = [] {};
  // A comment on the selected passage.
  std::function<void(const QString&)> addComment = [](const QString&) {};
  // A passage-thread comment anchored by the model.
  std::function<void(const QString&)> addThreadCommentWithAIAnchor = [](const QString&) {};
  std::function<void()> injectProofDemo = [] {};
  std::function<void(const QString&)> searchComments = [](const QString&) {};
  // A non-empty text selection exists in the document.
  std::function<bool()> hasActiveTextSelection = [] { return false; };
  std::function<void()> exportComments = [] {};
  std::function<void()> revealCurrentDocumentInFinder = [] {};
  std::function<void()> copyCurrentDocumentPath = [] {};
  std::function<void()> startVisualRegionSelection = [] {};
  std::function<void()> copySelectedRegionImage = [] {};
  // Carried for the region actions; no command word calls them.
  std::function<void()> copyOCRTextForSelectedRegion = [] {};
  std::function<void()> speakOCRTextForSelectedRegion = [] {};
  std::function<void(const QString&)> runOCRCommand = [](const QString&) {};
  std::function<void(const QString&)> addTextNote = [](const QString&) {};
  std::function<void(const QString&)> liveModeCommand = [](const QString&) {};
  // X-Ray, optionally looking a term up.
  std::function<void(const std::optional<QString>&)> runXRay = [](const std::optional<QString>&) {};
  std::function<void()> beginEditing = [] {};
  std::function<void()> saveEdits = [] {};
  std::function<void()> showEditPreview = [] {};
  std::function<void(const QString&)> csvAction = [](const QString&) {};
  std::function<void(const QString&)> codeAction = [](const QString&) {};
};
