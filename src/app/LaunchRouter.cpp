#include "app/LaunchRouter.h"

#include <utility>

LaunchRouter& LaunchRouter::shared() {
  static LaunchRouter router;
  return router;
}

void LaunchRouter::enqueue(const QString& target) {
  const QString trimmed = target.trimmed();
  if (trimmed.isEmpty()) return;
  pendingTargets_.append(trimmed);
  emit launchTargetEnqueued();
}

QStringList LaunchRouter::takePendingTargets() { return std::exchange(pendingTargets_, {}); }
