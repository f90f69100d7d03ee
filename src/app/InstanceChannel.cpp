#include "app/InstanceChannel.h"

#include "model_service/ModelServicePaths.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr char acknowledgement = 'k';
constexpr qsizetype headerBytes = 4;

// Waits for the socket to become ready for `events`; false on timeout or error.
bool waitFor(int fd, short events) {
  pollfd wait{fd, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&wait, 1, int(InstanceChannel::exchangeTimeout.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (wait.revents & events);
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype written = 0;
  while (written < bytes.size()) {
    if (!waitFor(fd, POLLOUT)) return false;
    const ssize_t sent = ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    written += sent;
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

QByteArray lengthHeader(qsizetype length) {
  const auto value = quint32(length);
  QByteArray header(headerBytes, '\0');
  for (int i = 0; i < headerBytes; ++i) header[i] = char(value >> (8 * (headerBytes - 1 - i)));
  return header;
}

// Connects to the socket at the path; -1 when nobody listens there.
int connectTo(const QByteArray& native) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

quint32 readLength(const QByteArray& bytes) {
  const auto byte = [&](int i) { return quint32(quint8(bytes[i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}
}  // namespace

Result<QString> InstanceChannel::socketPath() {
  const auto folder = ModelServicePaths::runtimeFolder();
  if (!folder) return fail(folder.error().message);
  const QString path = *folder + QStringLiteral("/tarnwick-instance.sock");
  if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
    return fail(QStringLiteral("The instance socket path is too long: %1").arg(path));
  }
  return path;
}

QByteArray InstanceChannel::encode(const QStringList& targets) { return targets.join(QChar(0)).toUtf8(); }

std::optional<QStringList> InstanceChannel::decode(const QByteArray& payload) {
  if (payload.size() > maxMessageBytes) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(payload);
  if (decoder.hasError()) return std::nullopt;
  if (text.isEmpty()) return QStringList{};
  return text.split(QChar(0));
}

InstanceChannel::HandOver InstanceChannel::handOver(const QString& path, const QStringList& targets,
                                                    const PeerCredentials::UidReader& uidReader) {
  const QByteArray native = QFile::encodeName(path);
  if (native.size() >= qsizetype(sizeof(sockaddr_un::sun_path))) return HandOver::noInstance;
  const QByteArray payload = encode(targets);
  // A message the receiver would refuse is not sent; this start then runs on its own.
  if (payload.size() > maxMessageBytes) return HandOver::refused;

  const Descriptor fd(connectTo(native));
  if (fd.get() < 0) return HandOver::noInstance;
  // Never hand a path to a listener of another user.
  if (!PeerCredentials::isSameUser(fd.get(), uidReader)) return HandOver::refused;
  if (!writeAll(fd.get(), lengthHeader(payload.size()) + payload)) return HandOver::refused;
  char answer = 0;
  if (!waitFor(fd.get(), POLLIN)) return HandOver::refused;
  const ssize_t received = ::recv(fd.get(), &answer, 1, 0);
  return received == 1 && answer == acknowledgement ? HandOver::delivered : HandOver::refused;
}

InstanceServer::InstanceServer(PeerCredentials::UidReader uidReader, QObject* parent)
    : QObject(parent), uidReader_(std::move(uidReader)) {}

InstanceServer::~InstanceServer() {
  if (server_ && server_->isListening()) {
    server_->close();
    QFile::remove(path_);
  }
}

Result<void> InstanceServer::listen(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat existing {};
  if (::lstat(native.constData(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::getuid()) {
      return fail(QStringLiteral("Another file is in the way of the instance socket: %1").arg(path));
    }
    // A program that started at the same moment may listen there by now: it stays the one.
    if (const Descriptor alive(connectTo(native)); alive.get() >= 0) {
      return fail(QStringLiteral("Another Tarnwick listens at %1").arg(path));
    }
    // Ours, and nobody answers on it: left by a program that is gone.
    ::unlink(native.constData());
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Created 0600 from the start; the folder around it is private as well.
  const mode_t previousMask = ::umask(0177);
  const bool listening = server_->listen(path);
  ::umask(previousMask);
  if (!listening) return fail(QStringLiteral("Cannot listen at %1: %2").arg(path, server_->errorString()));
  ::chmod(native.constData(), 0600);
  path_ = path;
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
  return {};
}

void InstanceServer::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!PeerCredentials::isSameUser(int(socket->socketDescriptor()), uidReader_)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    buffers_.insert(socket, {});
    // A peer that never finishes its message is dropped.
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
    timer->start(InstanceChannel::exchangeTimeout);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      buffers_.remove(socket);
      socket->deleteLater();
    });
    readFrom(socket);
  }
}

void InstanceServer::readFrom(QLocalSocket* socket) {
  const auto found = buffers_.find(socket);
  if (found == buffers_.end()) return;
  QByteArray& buffer = *found;
  buffer += socket->read(headerBytes + InstanceChannel::maxMessageBytes + 1 - buffer.size());
  if (buffer.size() < headerBytes) return;
  const quint32 length = readLength(buffer);
  if (length > quint32(InstanceChannel::maxMessageBytes) || buffer.size() > headerBytes + qsizetype(length)) {
    buffers_.erase(found);
    socket->abort();
    return;
  }
  if (buffer.size() < headerBytes + qsizetype(length)) return;
  const std::optional<QStringList> targets = InstanceChannel::decode(buffer.mid(headerBytes));
  buffers_.erase(found);
  if (!targets) {
    socket->abort();
    return;
  }
  socket->write(&acknowledgement, 1);
  socket->flush();
  socket->disconnectFromServer();
  emit targetsReceived(*targets);
}
