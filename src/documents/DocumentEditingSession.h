#pragma once

#include "base/Error.h"

#include <QUrl>

// What kind of editor a document opens in: a table for CSV, a code editor for source files,
// and the Markdown editor for Markdown and plain text.
enum class DocumentEditingKind { markdown, csv, code };

// An open editing session over the current document's file, as the document store and the
// document controller see it: whether edits are unsaved, and saving them to the file.
class DocumentEditingSession {
 public:
  virtual ~DocumentEditingSession() = default;

  virtual QUrl fileURL() const = 0;
  virtual DocumentEditingKind kind() const = 0;
  virtual bool hasUnsavedChanges() const = 0;
  // Writes the edits to the file; on failure the file is as it was and the edits stay unsaved.
  virtual Result<void> save() = 0;
};
