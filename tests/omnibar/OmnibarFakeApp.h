/*
 * Supplies the omnibar model with callbacks over one struct, so a test can set what the model
 * reads and then check what it asked for. Reads return the field's value at the moment of the
 * call, which lets a test change a field between two steps. Most requests add a line to `calls` in
 * the order they arrive, so order can be checked as well as content.
 */
#pragma once

#include "omnibar/OmnibarModel.h"

#include <QStringList>

// The application as the omnibar reads it, held in plain fields, with every action it asks for
// written to `calls`.
struct OmnibarFakeApp {
  QString text;
  int pages = 0;
  QList<Section> sections;
  QList<DocumentSearchResult> searchResults;
  QList<XRayEntry> entries;
  QStringList tabSources;
  QList<WorkspaceFileItem> files;
  QList<LibraryItem> library;  // the recent documents, newest first
  QList<QUrl> libraryFolders;
  QList<LiveSessionSummary> liveSessions;
  QStringList calls;

  // The callbacks hold this struct's address: it must outlive the model and stay where it is, and
  // those given to one copy keep reading that copy.
  OmnibarRuntime runtime() {
    OmnibarRuntime runtime;
    runtime.commandText = [this] { return text; };
    runtime.pageCount = [this] { return pages; };
    runtime.documentSections = [this] { return sections; };
    runtime.search = [this](const QString& query) { calls.append("search " + query); };
    runtime.searchResults = [this] { return searchResults; };
    runtime.xrayEntries = [this] { return entries; };
    runtime.openTabSources = [this] { return tabSources; };
    runtime.workspaceFiles = [this] { return files; };
    runtime.libraryFolders = [this] { return libraryFolders; };
    // The limit is neither applied nor recorded, so a test sees the whole list come back.
    runtime.recentLiveSessions = [this](int) {
      calls.append("live sessions");
      return liveSessions;
    };
    runtime.loadRecentLibraryItems = [this](int limit, int offset) {
      calls.append(QStringLiteral("recents %1 %2").arg(limit).arg(offset));
      // A page of the list: with five items, limit 2 and offset 4 give the last one, and an offset
      // past the end gives none.
      return library.mid(offset, limit);
    };
    // The new text is what `commandText` returns next, and it leaves no line in `calls`.
    runtime.setCommandText = [this](const QString& value) { text = value; };
    runtime.submitCommand = [this] { calls.append("submit " + text); };
    runtime.openTarget = [this](const QString& target) { calls.append("open " + target); };
    runtime.goToPage = [this](int page) { calls.append(QStringLiteral("page %1").arg(page)); };
    runtime.showConcept = [this](const XRayEntry& entry) { calls.append("concept " + entry.id); };
    runtime.playVoiceSession = [this](const PersistedVoiceSession& session) { calls.append("play " + session.id); };
    runtime.replayLiveSession = [this](const QString& folder) { calls.append("replay " + folder); };
    runtime.hideOmnibar = [this] { calls.append("hide"); };
    runtime.requestFieldFocus = [this] { calls.append("focus"); };
    return runtime;
  }
};

inline WorkspaceFileItem omnibarWorkspaceFile(const QString& relativePath, WorkspaceFileItem::Kind kind) {
  WorkspaceFileItem item;
  item.relativePath = relativePath;
  item.id = relativePath;
  // The part after the last slash, so a folder is passed without a trailing one, which would leave
  // the name empty.
  item.name = relativePath.section(u'/', -1);
  item.url = QUrl::fromLocalFile("/work/space/" + relativePath);
  item.kind = kind;
  return item;
}
