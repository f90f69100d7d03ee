#pragma once

#include "persistence/FailureReporter.h"

#include <QString>

#include <mutex>
#include <optional>

// The folder in which page comments are kept as JSON files, outside the database:
// $XDG_DATA_HOME/Tarnwick/comments (the temporary folder's Tarnwick/comments when there is no
// data folder, which is logged and reported once). Callable from any thread.
class CommentStore {
 public:
  explicit CommentStore(FailureReporter report = {});

  // The folder, created when missing. Never fails: a folder that cannot be made is still returned.
  QString commentsDirectory();
  // The comment file of a document in that folder.
  QString commentsFilePath(const QString& documentId);

  // The file name (without ".json") for a document id. Ids come from workspace identity files,
  // so only a 64-digit lower-case hex id or a UUID is used as it stands; any other id is named
  // by its SHA-256, which can never leave the folder.
  static QString fileStem(const QString& documentId);

 private:
  FailureReporter report_;
  std::mutex lock_;
  std::optional<QString> directory_;
};
