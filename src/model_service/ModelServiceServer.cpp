/*
 * Serves requests over a Unix stream socket. listen() must succeed before run(), which polls the
 * listening socket together with a wake pipe and starts a thread for each accepted connection.
 * That thread checks the peer, reads a frame, calls the handler and writes the answer. stop() sets
 * a flag and writes to the pipe, so run() leaves its wait and joins the threads still working. The
 * two thread lists are shared between threads and guarded by connectionsMutex_.
 */
#include "model_service/ModelServiceServer.h"

#include "model_service/ModelServiceFrame.h"
#include "model_service/TarnwickModelServiceProtocol.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

ModelServiceServer::ModelServiceServer(Handler handler, LogSink log, PeerCredentials::UidReader uidReader)
    : handler_(std::move(handler)), log_(std::move(log)), uidReader_(std::move(uidReader)) {
  // Non-blocking, so stop() cannot hang on a full pipe.
  if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds_[0] = wakeFds_[1] = -1;
}

ModelServiceServer::~ModelServiceServer() {
  // run() must have returned by now, as it polls these descriptors. The socket file stays on disk;
  // the next listen() at that path removes it.
  if (listenFd_ >= 0) ::close(listenFd_);
  for (int fd : wakeFds_) {
    if (fd >= 0) ::close(fd);
  }
}

Result<void> ModelServiceServer::listen(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // Equal length is refused too, because the terminating zero needs a byte: with the 108 bytes of
  // Linux, a path may have 107.
  if (native.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
    return fail(QStringLiteral("The socket path is too long: %1").arg(path));
  }
  struct stat existing {};
  // lstat() looks at a symbolic link itself rather than its target, so a link at this path is
  // refused and never followed.
  if (::lstat(native.constData(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::getuid()) {
      return fail(QStringLiteral("Another file is in the way of the model service's socket: %1").arg(path));
    }
    // A socket of ours left by a service that is gone, or by one the application replaced.
    ::unlink(native.constData());
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(QStringLiteral("socket failed: ") + errnoText(errno));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
  // The file is created 0600 from the start; the folder around it is private as well.
  const mode_t previousMask = ::umask(0177);
  // The mask belongs to the whole process, so it is put back right after this call, whether or not
  // the bind worked.
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Kept at once, because close() may change errno before the message is built.
  const int bindError = errno;
  ::umask(previousMask);
  if (bound != 0) {
    ::close(fd);
    return fail(QStringLiteral("bind failed: ") + errnoText(bindError));
  }
  ::chmod(native.constData(), 0600);
  if (::listen(fd, SOMAXCONN) != 0) {
    const int listenError = errno;
    ::close(fd);
    return fail(QStringLiteral("listen failed: ") + errnoText(listenError));
  }
  listenFd_ = fd;
  return {};
}

void ModelServiceServer::run() {
  while (!stopping_) {
    pollfd waits[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The wake byte is never read, so the pipe stays readable. A stop() that arrives during a
    // backoff or between two polls is therefore still seen here.
    if (stopping_ || waits[1].revents) break;
    const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) {
      if (stopping_) break;
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The pending connection stays in the queue: trying again at once would only spin.
        if (backoff_) {
          backoff_(acceptBackoff);
        } else {
          waitBeforeAccepting(acceptBackoff);
        }
        continue;
      }
      if (log_) log_(QStringLiteral("accept failed: ") + errnoText(errno));
      break;
    }
    // Must come before the lock below: it takes the same mutex, which is not recursive.
    joinFinishedConnections();
    // Held until the thread is in the list. A very quick connection needs this mutex to report its
    // id, so the id cannot appear before the thread it names.
    const std::lock_guard lock(connectionsMutex_);
    connections_.emplace_back([this, connection] {
      serveConnection(connection);
      const std::lock_guard finished(connectionsMutex_);
      finishedConnections_.push_back(std::this_thread::get_id());
    });
  }
  // A request still being served uses the handler and this object: wait for it.
  std::list<std::thread> running;
  {
    // The lists are emptied under the lock but joined outside it: a finishing thread needs the
    // mutex for its last step, and joining while holding it would deadlock.
    const std::lock_guard lock(connectionsMutex_);
    running.swap(connections_);
    finishedConnections_.clear();
  }
  for (std::thread& thread : running) thread.join();
}

void ModelServiceServer::joinFinishedConnections() {
  std::list<std::thread> done;
  {
    const std::lock_guard lock(connectionsMutex_);
    for (const std::thread::id id : finishedConnections_) {
      const auto it = std::find_if(connections_.begin(), connections_.end(),
                                   [id](const std::thread& thread) { return thread.get_id() == id; });
      // Splicing moves the list node itself, which matters as a thread cannot be copied. The join
      // then happens after the lock is released.
      if (it != connections_.end()) done.splice(done.end(), connections_, it);
    }
    finishedConnections_.clear();
  }
  for (std::thread& thread : done) thread.join();
}

void ModelServiceServer::waitBeforeAccepting(std::chrono::milliseconds delay) {
  // Waits on the wake pipe instead of sleeping, so stop() cuts the delay short.
  pollfd wake{wakeFds_[0], POLLIN, 0};
  ::poll(&wake, 1, int(delay.count()));
}

void ModelServiceServer::stop() {
  // Set before the write, so the flag is already visible when run() wakes.
  stopping_ = true;
  const char wake = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakeFds_[1], &wake, 1);
}

void ModelServiceServer::serveConnection(int fd) {
  // Accepted without blocking (so a vanished peer cannot stall the accept loop); served blocking.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!PeerCredentials::isSameUser(fd, uidReader_)) {
    if (log_) log_(QStringLiteral("refused a connection from another user"));
    ::close(fd);
    return;
  }
  timeval timeout{TarnwickModelServiceProtocol::ioTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  // The timeouts set above limit each blocking receive or send, so a silent peer does not hold
  // this thread, and with it the end of run(), indefinitely.
  const auto frame = readFrame(fd);
  if (!frame) {
    if (log_) log_(QStringLiteral("dropped a connection: ") + frame.error().message);
    ::close(fd);
    return;
  }
  const auto request = ModelServiceRequest::decode(frame->json);
  ModelServiceResponse response;
  if (!request) {
    response =
        ModelServiceResponse::failed(QStringLiteral("Invalid model-service request: ") + request.error().message);
  } else if (request->version() != TarnwickModelServiceProtocol::version) {
    response = ModelServiceResponse::failed(QStringLiteral("Model service protocol version mismatch"));
  } else {
    response = handler_(*request, frame->binary);
  }
  if (auto written = writeFrame(fd, response.encode()); !written && log_) {
    log_(QStringLiteral("could not answer: ") + written.error().message);
  }
  ::close(fd);
  // The answer has been written and the connection closed before this. stop() only signals and
  // joins nothing, so a connection thread may call it without waiting for itself.
  if (request && request->operation == ModelServiceRequest::Operation::shutdown) stop();
}
