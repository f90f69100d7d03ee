#pragma once

#include "base/Error.h"
#include "workspaces/records/PersistedWorkspaceTab.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct DocumentRuntime;

// The workspace folder as opening documents sees it: whether one is open, opening or scanning
// a folder as the workspace, and the stable ids it keeps for its files. The workspace
// subsystem implements it; until one is given, no workspace is open.
class DocumentWorkspace {
 public:
  virtual ~DocumentWorkspace() = default;

  // The open workspace's folder; none while no workspace is open.
  virtual std::optional<QUrl> rootURL() const = 0;
  bool hasWorkspace() const { return rootURL().has_value(); }

  // Opens the folder as the workspace (scanning it again when it is the open one). Documents
  // it reopens are opened with `runtime`.
  virtual void openWorkspace(const QUrl& folder, const DocumentRuntime& runtime) = 0;
  // The workspace's stable id of a file inside `root`.
  virtual Result<QString> documentId(const QUrl& file, const QUrl& root) = 0;
  // Where the document now at `file` lay before inside `root`, newest first; what was kept under
  // those paths follows it there.
  virtual QStringList earlierPaths(const QUrl& file, const QUrl& root) {
    (void)file;
    (void)root;
    return {};
  }

  // While the saved tabs of the last session are being reopened: the source shown first, and
  // the saved place of each source. Nothing is being restored unless the workspace says so.
  virtual bool isRestoringWorkspaceTabs() const { return false; }
  virtual std::optional<QString> restoringPrimarySource() const { return std::nullopt; }
  virtual std::optional<PersistedWorkspaceTab> restoringSnapshot(const QString& source) const {
    (void)source;
    return std::nullopt;
  }
  // The 0-based place the source's tab had in the saved strip, which its reopened tab takes
  // whatever order the documents finish opening in.
  virtual std::optional<int> restoringPosition(const QString& source) const {
    (void)source;
    return std::nullopt;
  }
};
