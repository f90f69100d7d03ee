#pragma once

#include "base/Store.h"
#include "workspaces/records/WorkspaceFileItem.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The open workspace as the views see it. Written by the workspace coordinator; one instance
// for the life of the process. Main thread only.
class WorkspaceStore : public Store {
  Q_OBJECT
 public:
  explicit WorkspaceStore(QObject* parent = nullptr) : Store(parent) {}

  // The standardized workspace folder; none until a folder is opened, and never cleared after.
  const std::optional<QUrl>& rootURL() const { return rootURL_; }
  void setRootURL(const std::optional<QUrl>& value) { assign(rootURL_, value); }
  bool hasWorkspace() const { return rootURL_.has_value(); }
  // The folder's name, the workspace's title.
  const QString& rootName() const { return rootName_; }
  void setRootName(const QString& value) { assign(rootName_, value); }
  // The top level of the scanned tree, in scan order.
  const QList<WorkspaceFileItem>& files() const { return files_; }
  void setFiles(const QList<WorkspaceFileItem>& value) { assign(files_, value); }
  // From opening a folder until its first scan has ended.
  bool isScanning() const { return isScanning_; }
  void setScanning(bool value) { assign(isScanning_, value); }
  // Why the last opening scan failed; none otherwise.
  const std::optional<QString>& scanError() const { return scanError_; }
  void setScanError(const std::optional<QString>& value) { assign(scanError_, value); }

 private:
  std::optional<QUrl> rootURL_;
  QString rootName_;
  QList<WorkspaceFileItem> files_;
  bool isScanning_ = false;
  std::optional<QString> scanError_;
};
