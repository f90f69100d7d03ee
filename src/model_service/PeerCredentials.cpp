/*
 * Asks the kernel who is at the other end of a socket and compares that with this process's user.
 */
#include "model_service/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

std::optional<uid_t> PeerCredentials::readPeerUid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

bool PeerCredentials::isSameUser(int fd, const UidReader& reader) {
  // An empty reader, the server's default, falls back to the kernel's answer.
  const auto uid = reader ? reader(fd) : readPeerUid(fd);
  return uid && *uid == ::getuid();
}
