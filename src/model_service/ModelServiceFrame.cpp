#include "model_service/ModelServiceFrame.h"

#include "model_service/TarnwickModelServiceProtocol.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

QString errnoText(int error) {
  char buffer[256];
  return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

namespace {
using TarnwickModelServiceProtocol::maxBinaryBytes;
using TarnwickModelServiceProtocol::maxJsonBytes;

// A signal landing on this thread (a child process ending, say) interrupts socket calls that have
// a timeout even under SA_RESTART, so an interrupted call is simply made again. MSG_NOSIGNAL keeps
// a closed peer from killing the process with SIGPIPE.
ClientResult<void> writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return clientFailure(QStringLiteral("write failed: ") + errnoText(written == 0 ? EPIPE : errno));
    data += written;
    size -= static_cast<size_t>(written);
  }
  return {};
}

ClientResult<void> readAll(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    // A peer that hangs up mid-frame leaves no error number of its own: name it as a reset.
    if (got <= 0) return clientFailure(QStringLiteral("read failed: ") + errnoText(got == 0 ? ECONNRESET : errno));
    data += got;
    size -= static_cast<size_t>(got);
  }
  return {};
}
}  // namespace

ClientResult<void> writeFrame(int fd, const QByteArray& json, const QByteArray& binary) {
  if (static_cast<quint64>(json.size()) > maxJsonBytes || static_cast<quint64>(binary.size()) > maxBinaryBytes) {
    return clientFailure(QStringLiteral("Model-service frame is too large"));
  }
  const quint32 jsonLength = qToBigEndian(static_cast<quint32>(json.size()));
  const quint32 binaryLength = qToBigEndian(static_cast<quint32>(binary.size()));
  if (auto ok = writeAll(fd, reinterpret_cast<const char*>(&jsonLength), 4); !ok) return ok;
  if (auto ok = writeAll(fd, reinterpret_cast<const char*>(&binaryLength), 4); !ok) return ok;
  if (auto ok = writeAll(fd, json.constData(), static_cast<size_t>(json.size())); !ok) return ok;
  if (!binary.isEmpty()) return writeAll(fd, binary.constData(), static_cast<size_t>(binary.size()));
  return {};
}

ClientResult<ModelServiceFrame> readFrame(int fd) {
  unsigned char header[8];
  if (auto ok = readAll(fd, reinterpret_cast<char*>(header), sizeof header); !ok) return std::unexpected(ok.error());
  const quint32 jsonLength = qFromBigEndian<quint32>(header);
  const quint32 binaryLength = qFromBigEndian<quint32>(header + 4);
  if (jsonLength > maxJsonBytes || binaryLength > maxBinaryBytes) {
    return clientFailure(QStringLiteral("Invalid model-service frame size"));
  }
  ModelServiceFrame frame;
  if (jsonLength > 0) {
    frame.json.resize(jsonLength);
    if (auto ok = readAll(fd, frame.json.data(), jsonLength); !ok) return std::unexpected(ok.error());
  }
  if (binaryLength > 0) {
    frame.binary.resize(binaryLength);
    if (auto ok = readAll(fd, frame.binary.data(), binaryLength); !ok) return std::unexpected(ok.error());
  }
  return frame;
}
