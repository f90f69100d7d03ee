#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The process's queue of launch targets: what the command line, the environment or another start
// of the program asked to open, waiting for the application state to route it. Main thread only.
class LaunchRouter : public QObject {
  Q_OBJECT
 public:
  static LaunchRouter& shared();

  // Trims the text; an empty result is dropped without notice. Otherwise it is queued and
  // launchTargetEnqueued() is emitted before this returns, so a connected router drains it at once.
  void enqueue(const QString& target);
  const QStringList& pendingTargets() const { return pendingTargets_; }
  // Every queued target, oldest first; the queue is empty afterwards.
  QStringList takePendingTargets();

 signals:
  void launchTargetEnqueued();

 private:
  QStringList pendingTargets_;
};
