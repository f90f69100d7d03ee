#pragma once

#include "app/state/VisualRegionSelection.h"

#include <functional>

// A view over the document that reports each finished region drag. The root view hands it where
// the drags go when it places the view from its slot.
class RegionSelectionReporter {
 public:
  using Handler = std::function<void(const VisualRegionSelection&)>;

  virtual ~RegionSelectionReporter() = default;
  virtual void setOnSelection(Handler handler) = 0;
};
