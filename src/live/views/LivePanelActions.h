#pragma once

#include "live/LiveModeStore.h"
#include "live/records/LiveAnnotationDraft.h"
#include "retrieval/LiveSourceSuggestion.h"

#include <QString>
#include <QUrl>

#include <functional>

class AppState;

// What the live panel's pieces call, each at the click: the live engine's operations and the
// thread made from a recording's passage. The application's reach its state weakly; tests
// record them. An action left empty does nothing, and a piece hides a control whose action is
// absent rather than offer a button that cannot act.
struct LivePanelActions {
  std::function<void()> suggestPassagesNow;
  std::function<void(const LiveSourceSuggestion&)> jumpToSuggestion;
  // Writes the session's name and goals as the store holds them.
  std::function<void()> saveIntent;
  std::function<void()> suggestSessionIntent;
  std::function<void(const LiveAnnotationDraft&)> createPassageThread;

  // The replay of a saved session and the overlay's header.
  std::function<void()> toggleReplayPlayback;
  std::function<void(qint64 ms)> seekReplay;
  std::function<void(const QUrl& sessionFolder)> retranscribeSession;
  std::function<void()> start;
  // Stops the running session; the panel gives no message of its own.
  std::function<void()> stop;
  std::function<void()> revealSessionsFolder;
  std::function<void(const QString& name)> renameReplaySession;
  // The study panel's live block and its list of recent sessions.
  std::function<void(LiveModeStore::CaptureSource source)> toggleCaptureSource;
  std::function<void()> copySessionFolderPath;
  std::function<void(const QUrl& sessionFolder)> replay;

  // The live engine and the passage threads of the application state.
  static LivePanelActions forState(AppState& state);
};
