#pragma once

#include <QObject>

class QSocketNotifier;

// The signals that ask the process to end (SIGTERM at a logout, SIGINT, SIGHUP) delivered as a Qt
// signal on the main thread, so that the application can keep what must be kept before it ends.
// Each handler is used once: the same signal again ends the process at once, as it would have
// without this, should the orderly end hang. One per process; main thread only.
class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; a second instance while one lives installs nothing and never signals.
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  bool installed() const { return notifier_ != nullptr; }

 signals:
  // The process was asked to end by this signal number.
  void received(int signalNumber);

 private:
  void readPending();

  QSocketNotifier* notifier_ = nullptr;
};
