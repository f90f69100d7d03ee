/*
 * Holds the published passage and the resolver as two independent slots, each tagged with the kind
 * that set it, and signals when they are assigned.
 */
#include "editing/NativePassageSelection.h"

NativePassageSelection& NativePassageSelection::shared() {
  static NativePassageSelection* const instance = new NativePassageSelection;
  return *instance;
}

void NativePassageSelection::setValue(std::optional<Value> value) {
  value_ = std::move(value);
  emit selectionChanged();
  emit viewportGeometryChanged();
}

void NativePassageSelection::setResolver(Kind kind, Resolver resolver) {
  resolverKind_ = kind;
  resolver_ = std::move(resolver);
  emit viewportGeometryChanged();
}

void NativePassageSelection::clearValue(Kind kind) {
  // With no value, or one of another kind, setValue() is not reached and no signal goes out.
  if (value_ && value_->kind == kind) setValue(std::nullopt);
}

void NativePassageSelection::unregister(Kind kind) {
  clearValue(kind);
  if (resolverKind_ == kind) {
    resolverKind_.reset();
    resolver_ = nullptr;
  }
}
