/*
 * Reserves a loopback port by binding a socket that stays open, without listening, until the
 * object is destroyed.
 */
#include "support/ClosedLoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

ClosedLoopbackPort::ClosedLoopbackPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname then reads back which one, so it must
  // follow bind.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();  // a test machine without loopback cannot run these tests at all
  }
  port_ = ntohs(address.sin_port);
}

ClosedLoopbackPort::~ClosedLoopbackPort() {
  if (socket_ >= 0) ::close(socket_);
}

QUrl ClosedLoopbackPort::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
