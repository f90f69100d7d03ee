#pragma once

#include "assistant/LiveVoiceSessionRuntime.h"
#include "base/AnchoredPointer.h"
#include "quiz/records/PersistedQuizSession.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AgentClient;
class Database;
class DocumentStore;
class LiveModeStore;
class LiveVoiceSessionController;
class ProgressStore;
class QuizStore;
class SettingsStore;
class StatusStore;
class UIStore;
class WorkspaceStore;

// The shared document viewer, as far as the quiz reaches it. The viewer sits above the quiz, so
// the application state hands in these calls; the default-made ones see no viewer.
struct QuizViewport {
  // The 1-based page in the middle of the viewer; none without a viewer.
  std::function<std::optional<int>()> currentPageNumber = [] { return std::optional<int>(); };
  // Shows a 1-based page (clamped to the document) and refreshes the page labels.
  std::function<void(int)> goToPage = [](int) {};
  // Scrolls the code view to a 1-based line.
  std::function<void(int)> scrollToCodeLine = [](int) {};
};

// What a QuizController operation works with, built afresh for every call
// (AppState::quizRuntime()) and carried by the tasks the operation starts, never kept longer. Two
// bundles built at different moments reach the same stores. The pointers do not own and read as
// null once their object is gone; the callbacks then answer their fallbacks (nothing done, an
// empty key or list, false), as the default-made ones do.
struct QuizRuntime {
  // The open document, its driver, page count, id and source.
  QPointer<DocumentStore> documents;
  QPointer<QuizStore> quiz;
  // The quiz modal, the study panel and its tab.
  QPointer<UIStore> ui;
  // Recent pages, pages visited and comments.
  QPointer<ProgressStore> progress;
  QPointer<StatusStore> status;
  QPointer<SettingsStore> settings;
  // Model-written questions.
  AnchoredPointer<AgentClient> agentClient;
  // The live session's transcript and the session under review.
  QPointer<LiveModeStore> liveMode;
  // The workspace's documents as a quiz source.
  QPointer<WorkspaceStore> workspace;
  // The shared on-device listening session used for spoken answers.
  QPointer<LiveVoiceSessionController> liveVoiceSession;
  std::function<LiveVoiceSessionRuntime()> liveVoiceSessionRuntime = [] { return LiveVoiceSessionRuntime{}; };
  // The Google key in effect (the Gemini key), read at the moment of the call; possibly empty.
  std::function<QString()> resolvedGoogleAPIKey = [] { return QString(); };
  // The open document's stored sessions among the `limit` newest of all documents, newest first.
  std::function<QList<PersistedQuizSession>(int limit)> quizHistoryForCurrentDocument = [](int) {
    return QList<PersistedQuizSession>();
  };
  // Records a status event (message, optional detail).
  std::function<void(const QString&, const std::optional<QString>&)> pushAgentStatus =
      [](const QString&, const std::optional<QString>&) {};
  // Frees the microphone before quiz audio plays: no listener is left and no speech-input owner.
  std::function<void()> prepareAudioOutput = [] {};
  // True only while no narration is loading, generating or playing and no question audio plays.
  std::function<bool()> canStartAudioInput = [] { return false; };
  // The database of sessions, the question bank and its attempts.
  AnchoredPointer<Database> database;
  QuizViewport viewport;
};
