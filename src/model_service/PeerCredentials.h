#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

// Both ends of the model-service socket talk only to a process of the same user.
namespace PeerCredentials {

// Reads the user id of the process at the other end of a connected Unix socket.
using UidReader = std::function<std::optional<uid_t>(int fd)>;

// The kernel's answer (SO_PEERCRED); nothing when it cannot be read.
std::optional<uid_t> readPeerUid(int fd);

// True only when the peer's user id is known and equals this process's real user id.
bool isSameUser(int fd, const UidReader& reader = readPeerUid);

}  // namespace PeerCredentials
