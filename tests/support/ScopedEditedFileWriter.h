#pragma once

#include "editing/DocumentEditingSession.h"

// Puts another file writer into the editing sessions for the life of the object, so a test can
// make a save fail (tests run as root: a read-only file or folder never refuses a write).
class ScopedEditedFileWriter {
 public:
  explicit ScopedEditedFileWriter(DocumentEditingSession::FileWriter writer)
      : previous_(DocumentEditingSession::exchangeFileWriter(std::move(writer))) {}
  ~ScopedEditedFileWriter() { DocumentEditingSession::exchangeFileWriter(std::move(previous_)); }
  ScopedEditedFileWriter(const ScopedEditedFileWriter&) = delete;
  ScopedEditedFileWriter& operator=(const ScopedEditedFileWriter&) = delete;

  // A writer that refuses every file with this reason.
  static DocumentEditingSession::FileWriter failing(const QString& reason) {
    return [reason](const QString&, const QByteArray&) -> Result<void> { return fail(reason); };
  }

 private:
  DocumentEditingSession::FileWriter previous_;
};
