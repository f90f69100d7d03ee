#pragma once

#include "base/Error.h"
#include "model_service/PeerCredentials.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalServer;
class QLocalSocket;
class QTimer;

// One running program per user: the first start takes an exclusive lock before anything else, and
// a later start, finding it held, hands what it was asked to open to the running one over a Unix
// socket in the user's private runtime folder, and ends. The socket is 0600, both ends check that
// the other is a process of the same user, and each connection carries one message of bounded
// length: a 4-byte big-endian length, then the targets in UTF-8, separated by NUL bytes. A message
// longer than that goes in a file of the runtime folder (0600) whose path is sent instead, the
// length's top bit set. The receiver answers one byte once it has taken them.
namespace InstanceChannel {

inline constexpr qsizetype maxMessageBytes = 64 * 1024;
// The most a message sent through a file may hold.
inline constexpr qsizetype maxFileMessageBytes = 16 * 1024 * 1024;
inline constexpr std::chrono::milliseconds exchangeTimeout{5000};
// How long a start waits for a running program that holds the lock to take its targets: one that
// is still starting listens only once its window is up.
inline constexpr std::chrono::milliseconds startWaitTimeout{30000};

// <private runtime folder>/tarnwick-instance.sock.
Result<QString> socketPath();
// The lock beside the socket: <private runtime folder>/tarnwick-instance.lock.
QString lockPath(const QString& socketPath);

QByteArray encode(const QStringList& targets);
// None for a message longer than `limit` or not UTF-8.
std::optional<QStringList> decode(const QByteArray& payload, qsizetype limit = maxMessageBytes);

enum class HandOver {
  // The running program took the targets.
  delivered,
  // Nobody listens.
  noInstance,
  // Something listens but is not a program of this user that took the message.
  refused,
};

// Blocking, with exchangeTimeout on each step; safe before the application object exists.
HandOver handOver(const QString& path, const QStringList& targets,
                  const PeerCredentials::UidReader& uidReader = PeerCredentials::readPeerUid);

// What a start is to do, decided before anything else.
struct Claim {
  enum class Outcome {
    // This process holds the lock (kept until it ends): it runs and listens.
    first,
    // The running program took the targets: this process ends.
    handedOver,
    // The lock is held but nobody took the targets in time: this process ends and says so.
    unanswered,
  };
  Outcome outcome = Outcome::first;
  // The held lock's descriptor for `first` (-1 when the lock file could not be had at all).
  int lockDescriptor = -1;
};
// Takes the lock at lockPath(socketPath) without waiting; when another process holds it, hands the
// targets over, trying again until startWaitTimeout while that one starts (or takes the lock if it
// ended meanwhile). Blocking; safe before the application object exists.
Claim claim(const QString& socketPath, const QStringList& targets);

}  // namespace InstanceChannel

// The running program's end of the channel. Main thread only.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit InstanceServer(PeerCredentials::UidReader uidReader = PeerCredentials::readPeerUid,
                          QObject* parent = nullptr);
  ~InstanceServer() override;

  // Listens at the path, replacing a socket of ours that nobody answers on; refuses any other file
  // in the way.
  Result<void> listen(const QString& path);

 signals:
  // A whole message from a process of this user; the list may be empty (just come forward).
  void targetsReceived(const QStringList& targets);

 private:
  void accept();
  void readFrom(QLocalSocket* socket);
  // The message in the file a long hand-over names, taken (and the file removed); none for a path
  // that is not such a file of this user's in the runtime folder.
  std::optional<QByteArray> takeMessageFile(const QByteArray& pathBytes) const;

  PeerCredentials::UidReader uidReader_;
  QLocalServer* server_ = nullptr;
  QString path_;
  QHash<QLocalSocket*, QByteArray> buffers_;
};
