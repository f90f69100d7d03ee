#pragma once

#include "documents/DocumentEditingSession.h"

#include <memory>

// The least editing session: the whole file as one text, saved back in one atomic write. The
// document store opens one unless it is given a session factory of its own.
class PlainTextEditingSession : public DocumentEditingSession {
 public:
  // Reads the file; fails with the reason when it cannot be read.
  static Result<std::shared_ptr<PlainTextEditingSession>> open(const QUrl& fileURL, DocumentEditingKind kind);

  QUrl fileURL() const override { return fileURL_; }
  DocumentEditingKind kind() const override { return kind_; }
  bool hasUnsavedChanges() const override { return text_ != savedText_; }
  // Written as UTF-8 through a temporary file that replaces the file only once complete.
  Result<void> save() override;

  const QString& text() const { return text_; }
  void setText(const QString& text) { text_ = text; }
  // Drops the edits: the text is the saved one again.
  void revert() { text_ = savedText_; }

 private:
  PlainTextEditingSession(const QUrl& fileURL, DocumentEditingKind kind, const QString& text);

  QUrl fileURL_;
  DocumentEditingKind kind_;
  QString text_;
  QString savedText_;
};
