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

// One running program per user: a later start hands what it was asked to open to the running one
// over a Unix socket in the user's private runtime folder, and ends. The socket is 0600, both ends
// check that the other is a process of the same user, and each connection carries one message of
// bounded length: a 4-byte big-endian length, then the targets in UTF-8, separated by NUL bytes.
// The receiver answers one byte once it has taken them.
namespace InstanceChannel {

inline constexpr qsizetype maxMessageBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds exchangeTimeout{5000};

// <private runtime folder>/tarnwick-instance.sock.
Result<QString> socketPath();

QByteArray encode(const QStringList& targets);
// None for a message that is too long or not UTF-8.
std::optional<QStringList> decode(const QByteArray& payload);

enum class HandOver {
  // The running program took the targets.
  delivered,
  // Nobody listens: this process is the first.
  noInstance,
  // Something listens but is not a program of this user that took the message.
  refused,
};

// Blocking, with exchangeTimeout on each step; safe before the application object exists.
HandOver handOver(const QString& path, const QStringList& targets,
                  const PeerCredentials::UidReader& uidReader = PeerCredentials::readPeerUid);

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

  PeerCredentials::UidReader uidReader_;
  QLocalServer* server_ = nullptr;
  QString path_;
  QHash<QLocalSocket*, QByteArray> buffers_;
};
