#include "app/DismissibleSurfaces.h"

void DismissibleSurfaces::registerSurface(const QString& name, std::function<bool()> isActive,
                                          std::function<void()> dismiss) {
  surfaces_.append(Surface{name, std::move(isActive), std::move(dismiss), std::nullopt});
}

void DismissibleSurfaces::noteKeyDown() {
  for (Surface& surface : surfaces_) {
    if (!surface.isActive()) {
      surface.stamp.reset();
    } else if (!surface.stamp) {
      surface.stamp = ++stampCounter_;
    }
  }
}

std::optional<QString> DismissibleSurfaces::dismissLatest() {
  noteKeyDown();
  Surface* latest = nullptr;
  for (Surface& surface : surfaces_) {
    if (surface.stamp && (!latest || *surface.stamp > *latest->stamp)) latest = &surface;
  }
  if (!latest) return std::nullopt;
  // A surface still open after its dismissal keeps its stamp and is offered again next time.
  const QString name = latest->name;
  latest->dismiss();
  return name;
}
