#pragma once

#include <QUrl>

// An open editing session over the current document's file, as the document store and the tab
// controls see it: they only ask whether edits are unsaved before the document goes away.
class DocumentEditingSession {
 public:
  virtual ~DocumentEditingSession() = default;

  virtual QUrl fileURL() const = 0;
  virtual bool hasUnsavedChanges() const = 0;
};
