#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "editing/DocumentEditingSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The copy of one file's unsaved edits that the recovery folder keeps.
struct RecoveredEdit {
  // The edited file, absolute and cleaned.
  QString path;
  DocumentEditingSession::Kind kind = DocumentEditingSession::Kind::markdown;
  // What saving the edits would have written.
  QString content;
  // Lower-case hex SHA-256 of the file's text (as UTF-8) that the edits began from: a file that
  // no longer holds it was changed since.
  QString baseSha256;
  QDateTime writtenAt;

  QJsonObject toJson() const;
  // None for anything that is not a whole copy.
  static std::optional<RecoveredEdit> fromJson(const QJsonObject& json);
  bool operator==(const RecoveredEdit&) const = default;
};

// Keeps a copy of every watched session's unsaved edits in the recovery folder, so that a
// session that ends without asking (a logout's SIGTERM, a crash, a kill) loses nothing. A copy is
// written atomically `writeDelay` after the last change (on the clock seam), at once by
// writeAllNow(), and removed as soon as its session is clean again (saved, reverted, or edited
// back) or its edits are discarded. A copy is only ever read back when asked for: nothing here
// touches the edited file itself. One copy per file, named by the SHA-256 of its path; the
// folder is private to the user (0700, copies 0600). Main thread only.
class EditRecovery : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds writeDelay{2};
  // Writes one copy whole or not at all; tests replace it to make a write fail.
  using Writer = std::function<Result<void>(const QString& path, const QByteArray& bytes)>;
  // Told once per session when its copy could not be written, with a sentence for the user.
  using FailureReporter = std::function<void(const QString& sentence)>;

  EditRecovery(QString folder, Clock& clock, QObject* parent = nullptr);
  ~EditRecovery() override;

  // The folder "Recovery" of the application's data folder (of the temporary folder when there
  // is no data folder).
  static QString defaultFolder();
  const QString& folder() const { return folder_; }
  // Where the copy of the file at `filePath` is kept.
  QString copyPath(const QString& filePath) const;

  void setWriter(Writer writer);
  void setFailureReporter(FailureReporter reporter) { report_ = std::move(reporter); }

  // Mirrors the session from now until it ends or is discarded (watching it again changes nothing).
  void watch(const std::shared_ptr<DocumentEditingSession>& session);
  bool watches(const DocumentEditingSession& session) const { return watched_.contains(&session); }
  // Whether a copy of the session's edits is due and not yet written.
  bool hasPendingWrite(const DocumentEditingSession& session) const;
  // The session's edits are given up: its copy is removed and it is mirrored no more.
  void discard(const DocumentEditingSession& session);
  // Writes the copy of every watched session with unsaved edits now (an editor's keys not yet in
  // its session included): the process is about to end without asking.
  void writeAllNow();

  // The copy kept for the file, if there is a readable one.
  std::optional<RecoveredEdit> find(const QString& filePath) const;
  // Removes the copy kept for the file, if any.
  void remove(const QString& filePath);

 private:
  struct Watched {
    std::weak_ptr<DocumentEditingSession> session;
    QString path;
    // The ticket of the write that is due; 0 for none.
    quint64 due = 0;
    // A copy of this session's edits was written or is due; a copy from before it (not taken
    // into it) is left alone until the session has edits of its own.
    bool copyMayExist = false;
    bool failureReported = false;
  };
  static QString cleanPath(const QString& path);
  void sessionChanged(const DocumentEditingSession* session);
  void writeCopy(Watched& watched);

  QString folder_;
  Clock& clock_;
  Writer writer_;
  FailureReporter report_;
  QHash<const DocumentEditingSession*, Watched> watched_;
  quint64 lastTicket_ = 0;
};
