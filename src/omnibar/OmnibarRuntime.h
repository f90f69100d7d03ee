#pragma once

#include "live/records/LiveSessionSummary.h"
#include "narration/records/PersistedVoiceSession.h"
#include "workspaces/records/WorkspaceFileItem.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What the omnibar reads of the application while it is shown (AppState::omnibarRuntime()). Every
// callback holds the state weakly and answers its fallback (nothing, empty) once the state is
// gone; a default-made one does the same.
struct OmnibarRuntime {
  // AppState::commandText, the text the omnibar's field edits.
  std::function<QString()> commandText = [] { return QString(); };
  // The library folders of the settings, in their order (standardized file URLs).
  std::function<QList<QUrl>()> libraryFolders = [] { return QList<QUrl>(); };
  // The open workspace's folder; none without a workspace.
  std::function<std::optional<QUrl>()> workspaceRoot = [] { return std::optional<QUrl>(); };
  // The open workspace's file tree, as stored.
  std::function<QList<WorkspaceFileItem>()> workspaceFiles = [] { return QList<WorkspaceFileItem>(); };
  // The shown document's source and id; empty without one.
  std::function<QString()> currentDocumentSource = [] { return QString(); };
  std::function<QString()> currentDocumentId = [] { return QString(); };
  // The newest saved live sessions, at most `limit`.
  std::function<QList<LiveSessionSummary>(int limit)> recentLiveSessions = [](int) {
    return QList<LiveSessionSummary>();
  };
  // The document's saved narrations, at most `limit`, by first page, last page, then newest.
  std::function<QList<PersistedVoiceSession>(const QString& documentId, int limit)> voiceSessions =
      [](const QString&, int) { return QList<PersistedVoiceSession>(); };
};
