#pragma once

#include "documents/LibraryItem.h"
#include "documents/Section.h"
#include "live/records/LiveSessionSummary.h"
#include "narration/records/PersistedVoiceSession.h"
#include "retrieval/DocumentSearchResult.h"
#include "workspaces/records/WorkspaceFileItem.h"
#include "xray/XRayEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// What the omnibar reads of the application while it is shown (AppState::omnibarRuntime()). Every
// callback holds the state weakly and answers its fallback (nothing, empty) once the state is
// gone; a default-made one does the same.
struct OmnibarRuntime {
  // AppState::commandText, the text the omnibar's field edits.
  std::function<QString()> commandText = [] { return QString(); };
  // AppState::commandSuggestion: an earlier text offered in the field, taken only with Tab.
  std::function<std::optional<QString>()> commandSuggestion = [] { return std::optional<QString>(); };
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

  // The shown document: its page count (0 without one), its outline sections as the document store
  // publishes them, its search (the store searches in the background and publishes the results)
  // and its X-Ray entries; the sources of the open tabs.
  std::function<int()> pageCount = [] { return 0; };
  std::function<QList<Section>()> documentSections = [] { return QList<Section>(); };
  std::function<void(const QString& query)> search = [](const QString&) {};
  std::function<QList<DocumentSearchResult>()> searchResults = [] { return QList<DocumentSearchResult>(); };
  std::function<QList<XRayEntry>()> xrayEntries = [] { return QList<XRayEntry>(); };
  std::function<QStringList()> openTabSources = [] { return QStringList(); };
  // A page of recent documents, newest first; an empty page on any failure.
  std::function<QList<LibraryItem>(int limit, int offset)> loadRecentLibraryItems = [](int, int) {
    return QList<LibraryItem>();
  };

  // What the rows do.
  std::function<void(const QString& text)> setCommandText = [](const QString&) {};
  // AppState::submitCommand(): the command text run as typed, the omnibar closed.
  std::function<void()> submitCommand = [] {};
  std::function<void(const QString& target)> openTarget = [](const QString&) {};
  // A 1-based page of the shown document, the viewport labels refreshed.
  std::function<void(int page)> goToPage = [](int) {};
  // The entry made the X-Ray store's active one and the active study artifact cleared.
  std::function<void(const XRayEntry& entry)> showConcept = [](const XRayEntry&) {};
  std::function<void(const PersistedVoiceSession& session)> playVoiceSession = [](const PersistedVoiceSession&) {};
  std::function<void(const QString& sessionFolder)> replayLiveSession = [](const QString&) {};
  // The omnibar hidden and the field asked to give up the focus; the command text stays.
  std::function<void()> hideOmnibar = [] {};
  // The field asked to take the focus again (UIStore::commandBarFocusRequest raised).
  std::function<void()> requestFieldFocus = [] {};
};
