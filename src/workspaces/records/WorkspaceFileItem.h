#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One node of a scanned workspace folder: an openable document, a live-session recording, or a
// folder that holds at least one of them. Plain value, built on the scan's worker thread.
struct WorkspaceFileItem {
  enum class Kind { folder, pdf, markdown, html, text, code, csv, liveSession };

  // The same text as relativePath: unique within one scan.
  QString id;
  QString name;
  // As the folder listing gave it (not standardized).
  QUrl url;
  // Below the workspace folder, "/" between components, no leading or trailing "/".
  QString relativePath;
  Kind kind = Kind::text;
  // Only for a folder, and then never empty.
  QList<WorkspaceFileItem> children;

  // Every field, children element by element (so the whole subtree). Declared rather than
  // defaulted: a defaulted one would need the list's comparison before the type is complete.
  bool operator==(const WorkspaceFileItem& other) const;

  // The kind a file opens as, by its extension in any case; none for a file that is not listed.
  // Never folder or liveSession: the scan gives those to folders.
  static std::optional<Kind> kindForFile(const QString& path);
  // "folder", "pdf", ..., "liveSession".
  static QString kindName(Kind kind);
};
