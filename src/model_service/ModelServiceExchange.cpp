/*
 * Sends one request to the model service over a Unix socket and turns the answer into a response
 * or a ClientError. performExchange() finds the path, opens and connects the socket, then hands it
 * to exchangeOnSocket(), which checks the peer before sending anything and the answer before
 * returning it. A peer of another user and a failure the service itself reports are marked not
 * retryable; connection and version failures keep the retryable default.
 */
#include "model_service/ModelServiceExchange.h"

#include "model_service/ModelServiceFrame.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceProtocol.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
struct SocketCloser {
  int fd;
  ~SocketCloser() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

ClientResult<ModelServiceResponse> exchangeOnSocket(int fd, const ModelServiceRequest& request,
                                                    const QByteArray& payload,
                                                    const PeerCredentials::UidReader& uidReader) {
  // Whoever holds the socket path gets to hear our text and decide our audio: only our own user.
  if (!PeerCredentials::isSameUser(fd, uidReader)) {
    return clientFailure(QStringLiteral("The model service socket belongs to another user"), false);
  }
  if (auto written = writeFrame(fd, request.encode(), payload); !written) return std::unexpected(written.error());
  // Only the JSON part is used below; binary bytes in the answer are read and dropped.
  const auto frame = readFrame(fd);
  if (!frame) return std::unexpected(frame.error());

  auto response = ModelServiceResponse::decode(frame->json);
  if (!response) {
    return clientFailure(QStringLiteral("Model service sent an unreadable answer: ") + response.error().message);
  }
  // Compared before the success flag, so an answer of another version is not read for its outcome.
  if (response->version != TarnwickModelServiceProtocol::version) {
    return clientFailure(QStringLiteral("Model service protocol version mismatch"));
  }
  if (!response->success) {
    return clientFailure(response->message.value_or(QStringLiteral("Model service failed")), false,
                         response->errorCode);
  }
  return std::move(*response);
}

ClientResult<ModelServiceResponse> performExchange(const ModelServiceRequest& request, const QByteArray& payload) {
  const auto path = ModelServicePaths::socketPath();
  if (!path) return std::unexpected(path.error());

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return clientFailure(QStringLiteral("socket failed: ") + errnoText(errno));
  // Covers every return from here on, as exchangeOnSocket() leaves the descriptor open.
  SocketCloser closer{fd};

  timeval timeout{TarnwickModelServiceProtocol::ioTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  // The zeroed address supplies the ending NUL: socketPath() lets through at most one byte less
  // than sun_path holds.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(*path);
  std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));  // length checked above
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return clientFailure(QStringLiteral("connect failed: ") + errnoText(errno));
  }

  return exchangeOnSocket(fd, request, payload);
}
