#include "app/InstanceChannel.h"

#include "base/FileWriting.h"
#include "model_service/ModelServicePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr char acknowledgement = 'k';
constexpr qsizetype headerBytes = 4;
// Set in the length of a message whose bytes are the path of a file that holds it.
constexpr quint32 inFileFlag = 0x80000000u;
constexpr const char* messageFilePrefix = "tarnwick-handover-";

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

QByteArray lengthHeader(qsizetype length, quint32 flags = 0) {
  const auto value = quint32(length) | flags;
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

std::optional<QStringList> InstanceChannel::decode(const QByteArray& payload, qsizetype limit) {
  if (payload.size() > limit) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(payload);
  if (decoder.hasError()) return std::nullopt;
  if (text.isEmpty()) return QStringList{};
  return text.split(QChar(0));
}

QString InstanceChannel::lockPath(const QString& socketPath) {
  return QFileInfo(socketPath).absolutePath() + QStringLiteral("/tarnwick-instance.lock");
}

namespace {
// A long message in a new file of the socket's folder, 0600 from the start; its path, or none.
std::optional<QByteArray> writeMessageFile(const QString& socketPath, const QByteArray& payload) {
  QByteArray name = QFile::encodeName(QFileInfo(socketPath).absolutePath()) + '/' + messageFilePrefix + "XXXXXX";
  const Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  if (FileWriting::writeAll(fd.get(), payload.constData(), size_t(payload.size())) != 0) {
    ::unlink(name.constData());
    return std::nullopt;
  }
  return name;
}
}  // namespace

InstanceChannel::HandOver InstanceChannel::handOver(const QString& path, const QStringList& targets,
                                                    const PeerCredentials::UidReader& uidReader) {
  const QByteArray native = QFile::encodeName(path);
  if (native.size() >= qsizetype(sizeof(sockaddr_un::sun_path))) return HandOver::noInstance;
  QByteArray payload = encode(targets);
  if (payload.size() > maxFileMessageBytes) return HandOver::refused;

  const Descriptor fd(connectTo(native));
  if (fd.get() < 0) return HandOver::noInstance;
  // Never hand a path to a listener of another user.
  if (!PeerCredentials::isSameUser(fd.get(), uidReader)) return HandOver::refused;
  // Too long to send: the receiver reads it from a file, and removes that file.
  quint32 flags = 0;
  std::optional<QByteArray> messageFile;
  if (payload.size() > maxMessageBytes) {
    messageFile = writeMessageFile(path, payload);
    if (!messageFile) return HandOver::refused;
    payload = *messageFile;
    flags = inFileFlag;
  }
  const auto taken = [&](HandOver outcome) {
    // A file the receiver did not take is not left behind.
    if (messageFile && outcome != HandOver::delivered) ::unlink(messageFile->constData());
    return outcome;
  };
  if (!writeAll(fd.get(), lengthHeader(payload.size(), flags) + payload)) return taken(HandOver::refused);
  char answer = 0;
  if (!waitFor(fd.get(), POLLIN)) return taken(HandOver::refused);
  const ssize_t received = ::recv(fd.get(), &answer, 1, 0);
  return taken(received == 1 && answer == acknowledgement ? HandOver::delivered : HandOver::refused);
}

InstanceChannel::Claim InstanceChannel::claim(const QString& socketPath, const QStringList& targets) {
  Claim claim;
  const QByteArray lock = QFile::encodeName(lockPath(socketPath));
  claim.lockDescriptor = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Without a lock (no file, or a file system without locks) there is nothing to decide by: the
  // first listener found is the one.
  const auto withoutLock = [&] {
    if (claim.lockDescriptor >= 0) ::close(std::exchange(claim.lockDescriptor, -1));
    if (handOver(socketPath, targets) == HandOver::delivered) claim.outcome = Claim::Outcome::handedOver;
    return claim;
  };
  if (claim.lockDescriptor < 0) return withoutLock();
  const auto deadline = std::chrono::steady_clock::now() + startWaitTimeout;
  while (::flock(claim.lockDescriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return withoutLock();
    // Held: the running program takes the targets once it listens, which a start takes a while to
    // do. A listener that took the message but did not answer is not sent it again.
    const HandOver handed = handOver(socketPath, targets);
    if (handed != HandOver::noInstance || std::chrono::steady_clock::now() > deadline) {
      ::close(std::exchange(claim.lockDescriptor, -1));
      claim.outcome = handed == HandOver::delivered ? Claim::Outcome::handedOver : Claim::Outcome::unanswered;
      return claim;
    }
    ::usleep(50 * 1000);
  }
  return claim;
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
  // Owner-only from the start; the folder around it is private as well. Not 0177: Qt binds the
  // socket inside a folder of its own first, which would then refuse its owner (root is never
  // refused, so only a real user's start would fail to listen).
  const mode_t previousMask = ::umask(0077);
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
  const quint32 header = readLength(buffer);
  const bool inFile = (header & inFileFlag) != 0;
  const quint32 length = header & ~inFileFlag;
  if (length > quint32(InstanceChannel::maxMessageBytes) || buffer.size() > headerBytes + qsizetype(length)) {
    buffers_.erase(found);
    socket->abort();
    return;
  }
  if (buffer.size() < headerBytes + qsizetype(length)) return;
  std::optional<QByteArray> message = buffer.mid(headerBytes);
  if (inFile) message = takeMessageFile(*message);
  const std::optional<QStringList> targets =
      message ? InstanceChannel::decode(
                    *message, inFile ? InstanceChannel::maxFileMessageBytes : InstanceChannel::maxMessageBytes)
              : std::nullopt;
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

std::optional<QByteArray> InstanceServer::takeMessageFile(const QByteArray& pathBytes) const {
  // Only a file this channel's sender makes: in the socket's own folder, by its name, this user's
  // alone, a plain file (never a link) of bounded size.
  const QString path = QFile::decodeName(pathBytes);
  const QFileInfo info(path);
  if (info.absolutePath() != QFileInfo(path_).absolutePath() ||
      !info.fileName().startsWith(QLatin1String(messageFilePrefix))) {
    return std::nullopt;
  }
  const Descriptor fd(::open(pathBytes.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  ::unlink(pathBytes.constData());
  struct stat status {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid() ||
      (status.st_mode & 077) != 0 || status.st_size > InstanceChannel::maxFileMessageBytes) {
    return std::nullopt;
  }
  QByteArray bytes(qsizetype(status.st_size), '\0');
  qsizetype read = 0;
  while (read < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + read, size_t(bytes.size() - read));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    read += got;
  }
  return bytes;
}
