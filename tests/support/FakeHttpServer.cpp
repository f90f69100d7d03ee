/*
 * Runs an httplib server on a loopback port and answers it from queues the test fills. The
 * handler, on a server thread, records the request, takes the next scripted reply, waits if that
 * reply is held, and then sends it. One mutex guards the queues, the record and the release flag
 * between those threads and the test. The destructor releases held replies before it stops the
 * server and joins the thread.
 */
#include "support/FakeHttpServer.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct FakeHttpServer::State {
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> listenReturned = false;
  // Written before the listening thread starts and not changed after, so it is read without the
  // lock.
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable releasedChanged;
  bool released = false;
  std::deque<ScriptedReply> anyPath;
  QMap<QString, std::deque<ScriptedReply>> byPath;
  QList<RecordedRequest> requests;

  // With one reply queued for "/a" and one for any path, three requests to "/a" get the first,
  // then the second, then the 599. Takes the mutex itself, so the caller must not hold it.
  ScriptedReply next(const QString& path) {
    std::lock_guard lock(mutex);
    if (auto found = byPath.find(path); found != byPath.end() && !found->empty()) {
      ScriptedReply reply = found->front();
      found->pop_front();
      return reply;
    }
    if (!anyPath.empty()) {
      ScriptedReply reply = anyPath.front();
      anyPath.pop_front();
      return reply;
    }
    return ScriptedReply{599, "no scripted reply", "text/plain"};
  }
};

FakeHttpServer::FakeHttpServer() : state_(std::make_shared<State>()) {
  State* state = state_.get();
  const auto handler = [state](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = QByteArray::fromStdString(request.method);
    recorded.target = QString::fromStdString(request.target);
    recorded.path = QString::fromStdString(request.path);
    for (const auto& [name, value] : request.headers) {
      // insert() replaces, so of a header sent twice one value is kept.
      recorded.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
    }
    recorded.body = QByteArray::fromStdString(request.body);
    {
      // Recorded before any wait, so a test can see that a request arrived while its reply is
      // still held.
      std::lock_guard lock(state->mutex);
      state->requests.append(recorded);
    }
    const ScriptedReply reply = state->next(recorded.path);
    if (reply.held) {
      std::unique_lock lock(state->mutex);
      // The predicate also covers a release that came before the wait: `released` is never set
      // back, so such a reply goes straight out.
      state->releasedChanged.wait(lock, [state] { return state->released; });
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name.toStdString(), value.toStdString());
    response.set_content(reply.body.toStdString(), reply.contentType.toStdString());
  };
  // Method handlers run after the body is read (a pre-routing handler would run before).
  state->server.Get(".*", handler);
  state->server.Post(".*", handler);
  state->server.Put(".*", handler);
  state->server.Patch(".*", handler);
  state->server.Delete(".*", handler);
  state->port = state->server.bind_to_any_port("127.0.0.1");
  // The socket already listens, so requests queue up until the accept loop runs.
  state->thread = std::thread([state] {
    state->server.listen_after_bind();
    // Also set when listening fails at once, which keeps the destructor's wait from spinning
    // forever.
    state->listenReturned = true;
  });
}

FakeHttpServer::~FakeHttpServer() {
  // A handler still waiting on a held reply would keep the server from finishing, and the join
  // below would hang.
  release();
  // stop() only reaches a loop that runs, so wait for it to start (or to have given up).
  while (!state_->server.is_running() && !state_->listenReturned) std::this_thread::yield();
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

QUrl FakeHttpServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(state_->port)); }

void FakeHttpServer::enqueue(ScriptedReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->anyPath.push_back(std::move(reply));
}

void FakeHttpServer::enqueue(const QString& path, ScriptedReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->byPath[path].push_back(std::move(reply));
}

QList<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

int FakeHttpServer::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return int(state_->requests.size());
}

void FakeHttpServer::release() {
  {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
  }
  // Several replies may be held at once, so all the waiting handlers are woken.
  state_->releasedChanged.notify_all();
}
