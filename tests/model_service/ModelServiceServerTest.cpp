/*
 * Runs ModelServiceServer on a thread of its own and tests two hard moments of its loop: accepting
 * when no descriptor is free, and stopping while a request is being handled. A raw client socket
 * sends its request before the critical moment and reads the answer afterwards. Atomics carry
 * progress between the threads, and both tests stop and join the server before checking results.
 */
#include "model_service/ModelServiceFrame.h"
#include "model_service/ModelServiceRequest.h"
#include "model_service/ModelServiceServer.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using Operation = ModelServiceRequest::Operation;

namespace {

// A connected client socket that gives up reading after a few seconds instead of hanging the test.
int connectPeerTo(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  // The zeroed address ends the copied path with a null byte, provided the path is shorter than
  // sun_path.
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  timeval patience{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  return fd;
}

QString socketPath() { return TestEnvironment::home() + QStringLiteral("/service.sock"); }

}  // namespace

TEST(ModelServiceServerTest, OutOfDescriptorsTheAcceptLoopBacksOffAndServesOnceOneIsFree) {
  ModelServiceServer server(
      [](const ModelServiceRequest&, const QByteArray&) { return ModelServiceResponse::succeeded(); });
  ASSERT_TRUE(server.listen(socketPath()));
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  std::atomic<int> backoffs{0};
  std::atomic<long long> asked{0};
  // Replaces the server's wait, so the test spends no real time on it. The limit is restored in
  // the third call, so accept fails three times and succeeds on the next attempt.
  server.setBackoff([&](std::chrono::milliseconds delay) {
    asked = delay.count();
    if (++backoffs == 3) ::setrlimit(RLIMIT_NOFILE, &original);
  });

  // The client must connect before the limit drops, because its own socket needs a descriptor.
  // Until run starts, the connection waits in the listening queue.
  const int client = connectPeerTo(socketPath());
  ASSERT_TRUE(writeFrame(client, ModelServiceRequest(Operation::ping).encode()));
  // No descriptor number the accept could take is within the limit.
  const int lowestFree = ::dup(0);
  ::close(lowestFree);
  rlimit low = original;
  // The limit is one above the highest number allowed. If the lowest free descriptor is 7, a limit
  // of 7 leaves 0 to 6 usable and accept, which needs 7, fails. The hard limit stays as it was, so
  // the soft one can be raised again.
  low.rlim_cur = rlim_t(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::thread runner([&] { server.run(); });

  const auto answer = readFrame(client);
  ::setrlimit(RLIMIT_NOFILE, &original);
  // Stop and join come before the assertions, because a failed ASSERT returns at once and
  // destroying a joinable thread would end the process.
  server.stop();
  runner.join();
  ::close(client);
  ASSERT_TRUE(answer) << "served once a descriptor was free";
  EXPECT_EQ(backoffs, 3);
  EXPECT_EQ(asked, 100);
}

TEST(ModelServiceServerTest, StoppingWaitsForTheRequestBeingServed) {
  std::atomic<bool> entered{false}, stopAsked{false}, handlerDone{false};
  ModelServiceServer server([&](const ModelServiceRequest&, const QByteArray&) {
    entered = true;
    while (!stopAsked) std::this_thread::yield();
    // Work that goes on after the stop, as a long synthesis would.
    for (int k = 0; k < 5000; ++k) std::this_thread::yield();
    handlerDone = true;
    return ModelServiceResponse::succeeded();
  });
  ASSERT_TRUE(server.listen(socketPath()));
  bool doneWhenRunReturned = false;
  std::thread runner([&] {
    server.run();
    // Captured the moment run returns, before anything else could let the handler finish. The join
    // below makes this plain bool readable from the test's thread.
    doneWhenRunReturned = handlerDone;
  });

  const int client = connectPeerTo(socketPath());
  ASSERT_TRUE(writeFrame(client, ModelServiceRequest(Operation::ping).encode()));
  while (!entered) std::this_thread::yield();
  // Set before stop is called, since the handler spins until it sees this flag and a stop that
  // waited for it would never return.
  stopAsked = true;
  server.stop();
  runner.join();
  EXPECT_TRUE(doneWhenRunReturned);
  EXPECT_TRUE(readFrame(client)) << "the held request still gets its answer";
  ::close(client);
}
