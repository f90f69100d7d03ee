#include "platform/pdf/PdfRenderCookie.h"

#include "platform/pdf/PdfDocumentCore.h"

#include <algorithm>
#include <atomic>

PdfRenderCookie::PdfRenderCookie() : engine_(std::make_unique<Engine>()) {}

PdfRenderCookie::~PdfRenderCookie() = default;

// The engine reads `abort` as a plain int from the drawing thread; both sides go through
// atomic references so the store is seen there.
void PdfRenderCookie::cancel() const {
  std::atomic_ref<int>(engine_->cookie.abort).store(1, std::memory_order_relaxed);
  std::lock_guard lock(engine_->followersMutex);
  for (const PdfRenderCookie* follower : engine_->followers) follower->cancel();
}

bool PdfRenderCookie::isCancelled() const {
  return std::atomic_ref<int>(engine_->cookie.abort).load(std::memory_order_relaxed) != 0;
}

PdfRenderCookie::Link::Link(const PdfRenderCookie* leader, const PdfRenderCookie& follower)
    : leader_(leader), follower_(follower) {
  if (!leader_) return;
  {
    std::lock_guard lock(leader_->engine_->followersMutex);
    leader_->engine_->followers.push_back(&follower_);
  }
  if (leader_->isCancelled()) follower_.cancel();
}

PdfRenderCookie::Link::~Link() {
  if (!leader_) return;
  std::lock_guard lock(leader_->engine_->followersMutex);
  std::erase(leader_->engine_->followers, &follower_);
}
