#pragma once

#include "assistant/records/AgentWalkthroughStep.h"
#include "base/AnchoredPointer.h"
#include "documents/text/PDFPageImage.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class AgentClient;
class AgentStore;
class DocumentStore;
class ProgressStore;
class SettingsStore;
class StatusStore;
class UIStore;
class VoiceNarrator;
class VoiceStore;

// The document viewer as the assistant sees it, read at the moment of each call. A default
// answers "no viewer": no page, no selection, no layout, no images, nothing highlighted.
struct AgentViewport {
  // The 1-based page in view; none without a view.
  std::function<std::optional<int>()> currentPageNumber = [] { return std::optional<int>(); };
  // The selected text, trimmed.
  std::function<QString()> selectedText = [] { return QString(); };
  // The visible PDF's layout as the model is told it; "" without one.
  std::function<QString()> layoutText = [] { return QString(); };
  // The figures placed on the visible pages.
  std::function<QList<PDFPageImage>()> pageImages = [] { return QList<PDFPageImage>(); };
  // Highlights every match of each term in the document, showing the first when asked; each term
  // with its number of matches.
  std::function<QList<std::pair<QString, int>>(const QStringList& terms, bool reveal)> highlightTerms =
      [](const QStringList& terms, bool) {
        QList<std::pair<QString, int>> none;
        for (const QString& term : terms) none.append({term, 0});
        return none;
      };
  // Shows a 0-based page.
  std::function<void(int pageIndex)> goToPage = [](int) {};
  // Ends find in the document, its highlighted matches with it.
  std::function<void()> clearFind = [] {};
};

// What a quiz command did: whether a quiz started (its questions may still be on their way), and
// what the quiz engine reported last.
struct AgentQuizOutcome {
  bool started = false;
  QString message;

  bool operator==(const AgentQuizOutcome&) const = default;
};

// The quiz engine's two commands as the document tools start them. The engine's folder sits above
// the assistant's, so they come as function values; each runs the engine's command with a quiz
// bundle built for that call and dropped after it. Empty: no quiz starts.
struct AgentQuizCommands {
  // `:quiz` arguments.
  std::function<AgentQuizOutcome(const QString& arguments)> runQuizCommand;
  // `:fastquiz` arguments.
  std::function<AgentQuizOutcome(const QString& arguments)> runFastQuizCommand;
};

// What an AgentController operation works with, built afresh by the application state for every
// call and copied into the tasks a turn starts; never kept beyond them. The pointers do not own
// and read as null once their object is gone. The callbacks hold the application state weakly;
// each is called through its helper below, which answers the documented fallback when the
// callback is empty or the state is gone: nothing for those without a result, an empty key for
// the two keys, and appStateUnavailableJson() for the two reading reports. Main thread only.
struct AgentRuntime {
  QPointer<DocumentStore> documents;
  QPointer<UIStore> ui;
  QPointer<AgentStore> agent;
  QPointer<VoiceStore> voiceStore;
  QPointer<SettingsStore> settings;
  QPointer<VoiceNarrator> voice;
  QPointer<ProgressStore> progress;
  QPointer<StatusStore> status;
  AnchoredPointer<AgentClient> agentClient;
  // The quiz controller with a fresh quiz bundle per call.
  AgentQuizCommands quizController;

  // The Google key in effect (the Gemini key setting) and the ElevenLabs key; "" when none.
  std::function<QString()> resolvedGoogleAPIKey;
  std::function<QString()> resolvedElevenLabsAPIKey;
  // Restarts push-to-talk listening after a spoken reply, once the audio is free.
  std::function<void()> resumeAgentVoiceInput;
  // Brings the viewer's page and zoom labels up to date.
  std::function<void()> refreshViewportStatus;
  // Keeps where the reader is before the assistant moves the view, unless a place is kept already.
  std::function<void()> captureVisualReturnLocation;
  // Frees the audio path before the assistant speaks.
  std::function<void()> prepareAudioOutput;
  // Starts show mode on a reply's steps.
  std::function<void(const QList<AgentWalkthroughStep>& steps)> startWalkthrough;
  // Takes the reading checkpoint at the start of a turn.
  std::function<void()> prepareReadingCheckpointForAgentCall;
  // The JSON texts of the reading-progress report and of the reading since the previous turn.
  std::function<QString()> getReadingProgress;
  std::function<QString()> getPagesSinceLastAgentCall;

  AgentViewport viewport;

  QString callResolvedGoogleAPIKey() const;
  QString callResolvedElevenLabsAPIKey() const;
  void callResumeAgentVoiceInput() const;
  void callRefreshViewportStatus() const;
  void callCaptureVisualReturnLocation() const;
  void callPrepareAudioOutput() const;
  void callStartWalkthrough(const QList<AgentWalkthroughStep>& steps) const;
  void callPrepareReadingCheckpointForAgentCall() const;
  QString callGetReadingProgress() const;
  QString callGetPagesSinceLastAgentCall() const;
  // A quiz command's outcome; not started, with no message, when the command is not there.
  AgentQuizOutcome callRunQuizCommand(const QString& arguments) const;
  AgentQuizOutcome callRunFastQuizCommand(const QString& arguments) const;
};
