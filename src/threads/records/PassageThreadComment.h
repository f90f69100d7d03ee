#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One comment of a passage thread, from the user or the assistant; one row of
// passage_thread_comment. The JSON payloads are made and read by their owners, not here.
struct PassageThreadComment {
  QString id;
  QString threadId;
  QString authorKind;  // the word naming the author, defined by the thread code
  QString text;
  std::optional<QString> citationsJSON;
  QDateTime createdAt;
  std::optional<QString> artifactJSON;  // a study artifact attached to the comment

  bool operator==(const PassageThreadComment&) const = default;
};
