#pragma once

#include <QUrl>

// A loopback port that is bound and never listens: a connection to it is refused at once, and no
// other program can take the port while the object lives. For "no server answers" without a race.
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort();
  ~ClosedLoopbackPort();
  ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
  ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

  int port() const { return port_; }
  // http://127.0.0.1:<port>
  QUrl url() const;

 private:
  int socket_ = -1;
  int port_ = 0;
};
