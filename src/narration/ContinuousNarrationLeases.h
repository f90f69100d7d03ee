#pragma once

#include <memory>

// Tells the local model service that continuous narration with an engine begins or ends, so it
// keeps that engine ready between pages. Fire and forget: the outcome is never looked at.
class ContinuousNarrationLeases {
 public:
  virtual ~ContinuousNarrationLeases() = default;
  virtual void setKokoroActive(bool active) = 0;
  virtual void setSupertonicActive(bool active) = 0;

  // The shared model service client, each notice sent from a task of its own on the main thread.
  static std::unique_ptr<ContinuousNarrationLeases> modelService();
};
