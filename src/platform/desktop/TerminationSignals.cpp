#include "platform/desktop/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The pair's write end, for the handler; -1 while no instance is installed.
std::atomic<int> writeEnd{-1};
int readEnd = -1;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Async-signal-safe: one byte, the signal's number, into the pair; the main loop does the rest.
void handleSignal(int signalNumber) {
  const int fd = writeEnd.load();
  if (fd < 0) return;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}
}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (writeEnd.load() >= 0) return;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return;
  readEnd = pair[0];
  writeEnd.store(pair[1]);
  notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
  struct sigaction action {};
  action.sa_handler = handleSignal;
  sigemptyset(&action.sa_mask);
  // Once: a second request of the same kind ends the process the usual way.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (!notifier_) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (const int signalNumber : kSignals) ::sigaction(signalNumber, &fallback, nullptr);
  // The notifier goes before the socket it watches.
  delete notifier_;
  notifier_ = nullptr;
  const int fd = writeEnd.exchange(-1);
  ::close(fd);
  ::close(readEnd);
  readEnd = -1;
}

void TerminationSignals::readPending() {
  unsigned char byte = 0;
  while (::read(readEnd, &byte, 1) == 1) emit received(int(byte));
}
