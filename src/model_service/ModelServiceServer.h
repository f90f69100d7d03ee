#pragma once

#include "base/Error.h"
#include "model_service/ModelServiceRequest.h"
#include "model_service/ModelServiceResponse.h"
#include "model_service/PeerCredentials.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

// The service's end of the socket: listens, checks each peer, reads one request per connection,
// hands it to the handler and writes exactly one answer. The handler is called from a thread per
// connection, so it must be safe to call concurrently.
class ModelServiceServer {
 public:
  using Handler = std::function<ModelServiceResponse(const ModelServiceRequest& request, const QByteArray& payload)>;
  using LogSink = std::function<void(const QString& line)>;

  // Waits before accepting again when the process ran out of descriptors or memory; returns early
  // when stop() wakes it. A seam for tests.
  using Backoff = std::function<void(std::chrono::milliseconds delay)>;
  static constexpr std::chrono::milliseconds acceptBackoff{100};

  explicit ModelServiceServer(Handler handler, LogSink log = {}, PeerCredentials::UidReader uidReader = {});
  ~ModelServiceServer();
  ModelServiceServer(const ModelServiceServer&) = delete;
  ModelServiceServer& operator=(const ModelServiceServer&) = delete;

  // Binds and listens at path, socket file mode 0600. A stale socket of this user at the path is
  // replaced; any other file there is left alone and refused.
  Result<void> listen(const QString& path);
  // Accepts connections until stop(); each one is served on a thread of its own. Returns once
  // every connection it accepted has been served, so the server can go right after.
  void run();
  void setBackoff(Backoff backoff) { backoff_ = std::move(backoff); }
  // Makes run() return; safe from another thread.
  void stop();

  // Serves one accepted connection and closes it. A peer of another user, or a frame over the
  // limits, is dropped without an answer; an unreadable request gets a failure answer. After
  // answering "shutdown" the server stops.
  void serveConnection(int fd);

 private:
  Handler handler_;
  LogSink log_;
  PeerCredentials::UidReader uidReader_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  Backoff backoff_;
  // The connections being served, and those that finished and wait to be joined.
  std::mutex connectionsMutex_;
  std::list<std::thread> connections_;
  std::list<std::thread::id> finishedConnections_;
  void joinFinishedConnections();
  void waitBeforeAccepting(std::chrono::milliseconds delay);
};
