#include "platform/BundledResources.h"

#include <QtGlobal>

void ensureBundledResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(resources);
    return true;
  }();
  Q_UNUSED(registered);
}
