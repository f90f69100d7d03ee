#include "model_service/BlockingWork.h"

#include <limits>

QThreadPool& BlockingWork::pool() {
  // Created on first use and never destroyed: work may still be blocked when the process exits.
  static QThreadPool* const blockingPool = [] {
    auto* created = new QThreadPool;
    created->setObjectName(QStringLiteral("tarnwick.blocking-work"));
    created->setMaxThreadCount(std::numeric_limits<int>::max());
    return created;
  }();
  return *blockingPool;
}
