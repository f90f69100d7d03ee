/*
 * Exercises the client's half of the protocol through performExchange and exchangeOnSocket,
 * checking whether the caller gets the answer itself or a ClientError with its message, retryable
 * flag and optional code. Most tests go through the socket path the client computes, with an
 * InProcessServer answering from another thread where an answer is wanted. The last test uses
 * socket pairs instead, so that it can supply its own reader of the peer's user id to both client
 * and server.
 */
#include "ModelServiceTestSupport.h"
#include "model_service/ModelServiceExchange.h"
#include "model_service/ModelServiceFrame.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using Operation = ModelServiceRequest::Operation;

TEST(ModelServiceExchangeTest, AnswersAreCheckedForVersionThenSuccess) {
  struct Case {
    const char* name;
    ModelServiceResponse answer;
    std::optional<ClientError> error;
  };
  // oldFailure is both outdated and failed, so its expected error tells which check runs first:
  // the version mismatch must win over "boom". The mismatch is retryable, while a failure reported
  // by the service is not.
  ModelServiceResponse oldVersion = ModelServiceResponse::succeeded();
  oldVersion.version = 15;
  ModelServiceResponse oldFailure = ModelServiceResponse::failed("boom");
  oldFailure.version = 15;
  ModelServiceResponse transcript = ModelServiceResponse::succeeded();
  transcript.transcript = "hello";
  transcript.timings = {{"hello", 0.0, 0.5}};
  const Case cases[] = {
      {"other version", oldVersion, ClientError{"Model service protocol version mismatch", true, {}}},
      {"version before success", oldFailure, ClientError{"Model service protocol version mismatch", true, {}}},
      {"failure without message",
       ModelServiceResponse{.success = false, .errorCode = ModelServiceErrorCode::liveSessionSuperseded},
       ClientError{"Model service failed", false, ModelServiceErrorCode::liveSessionSuperseded}},
      {"failure with message", ModelServiceResponse::failed("No such voice"), ClientError{"No such voice", false, {}}},
      {"success", transcript, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<ModelServiceRequest> seen;
    // The handler runs off the test's thread. Reading seen after performExchange returns is in
    // order, because the answer leaves only once the handler has finished.
    InProcessServer server([&](const ModelServiceRequest& request, const QByteArray&) {
      seen = request;
      return c.answer;
    });
    // Each pass makes its own server on the same path, and the previous one has been stopped and
    // joined at the end of its pass.
    ASSERT_TRUE(server.listening());
    ModelServiceRequest request(Operation::finishParakeet);
    request.sessionID = QUuid::createUuid();
    const auto result = performExchange(request);
    EXPECT_EQ(seen, request) << c.name;
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(result) << c.name;
      EXPECT_EQ(*result, c.answer) << c.name;
    }
  }
}

TEST(ModelServiceExchangeTest, PayloadTravelsAsTheBinaryPart) {
  QByteArray received;
  InProcessServer server([&](const ModelServiceRequest&, const QByteArray& payload) {
    received = payload;
    return ModelServiceResponse::succeeded();
  });
  const QByteArray samples(48000 * 4, '\x11');
  ASSERT_TRUE(performExchange(ModelServiceRequest(Operation::processParakeet), samples));
  EXPECT_EQ(received, samples);
}

TEST(ModelServiceExchangeTest, NoServiceListeningIsARetryableConnectFailure) {
  // No server is started, so the socket file is absent and connect reports ENOENT. A leftover file
  // without a listener would give ECONNREFUSED and a different message.
  const auto result = performExchange(ModelServiceRequest(Operation::ping));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (ClientError{QStringLiteral("connect failed: ") + errnoText(ENOENT), true, {}}));
}

TEST(ModelServiceExchangeTest, ASocketPathTooLongForAnAddressIsRefused) {
  QString deep = TestEnvironment::runtimeDir();
  while (deep.size() < 120) deep += QStringLiteral("/deeper-folder");
  // A Unix socket address holds about 108 bytes of path on Linux, so a folder of 120 or more
  // characters cannot fit even before the file name is added.
  ASSERT_TRUE(QDir().mkpath(deep));
  // The folder must be private to its owner, otherwise the runtime folder falls back to a shorter
  // one under the temporary folder and the length error is never reached.
  QFile::setPermissions(deep, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", deep);
  const auto result = performExchange(ModelServiceRequest(Operation::ping));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.startsWith("The model service's socket path is too long"))
      << result.error().message.toStdString();
  EXPECT_FALSE(result.error().retryable);
}

TEST(ModelServiceExchangeTest, PeersOfAnotherUserAreRefusedOnBothSides) {
  const uid_t me = ::getuid();
  struct Case {
    const char* name;
    PeerCredentials::UidReader reader;
    bool accepted;
  };
  // An id that differs and an id that cannot be read are both refusals. The last case asks the
  // kernel, which reports our own user because this process made both ends of the pair.
  const Case cases[] = {
      {"another user", [me](int) { return std::optional<uid_t>(me + 1); }, false},
      {"unknown user", [](int) { return std::optional<uid_t>(); }, false},
      {"the kernel's answer", PeerCredentials::readPeerUid, true},
  };
  for (const auto& c : cases) {
    // The client's side: nothing is sent to a peer that is not us.
    {
      int fds[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      ::shutdown(fds[1], SHUT_WR);  // an accepted peer then fails reading, after the request went out
      const auto result = exchangeOnSocket(fds[0], ModelServiceRequest(Operation::ping), {}, c.reader);
      char byte;
      // MSG_DONTWAIT keeps the refused cases from blocking here: no byte was sent and fds[0] is
      // still open, so a plain recv would wait.
      const bool requestSent = ::recv(fds[1], &byte, 1, MSG_DONTWAIT) == 1;
      EXPECT_EQ(requestSent, c.accepted) << c.name;
      // The accepted peer fails too, since its closed write side gives the client end of file in
      // place of an answer. Only the refused cases have a fixed error to compare.
      ASSERT_FALSE(result);
      if (!c.accepted) {
        EXPECT_EQ(result.error(), (ClientError{"The model service socket belongs to another user", false, {}}))
            << c.name;
      }
      ::close(fds[0]);
      ::close(fds[1]);
    }
    // The service's side: a stranger's request gets no answer and reaches no handler.
    {
      int fds[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      bool handled = false;
      ModelServiceServer server(
          [&](const ModelServiceRequest&, const QByteArray&) {
            handled = true;
            return ModelServiceResponse::succeeded();
          },
          {}, c.reader);
      // The small request waits in the socket's buffer, so writing, serving and reading can follow
      // one another on a single thread.
      ASSERT_TRUE(writeFrame(fds[0], ModelServiceRequest(Operation::ping).encode()));
      // The test leaves fds[1] to serveConnection and closes only fds[0]. The refused cases rely
      // on that end being closed, as readFrame would otherwise wait for an answer.
      server.serveConnection(fds[1]);
      const auto answer = readFrame(fds[0]);
      EXPECT_EQ(answer.has_value(), c.accepted) << c.name;
      EXPECT_EQ(handled, c.accepted) << c.name;
      ::close(fds[0]);
    }
  }
}
