#include "platform/pdf/PdfRenderCookie.h"

#include "platform/pdf/PdfDocumentCore.h"

#include <atomic>

PdfRenderCookie::PdfRenderCookie() : engine_(std::make_unique<Engine>()) {}

PdfRenderCookie::~PdfRenderCookie() = default;

// The engine reads `abort` as a plain int from the drawing thread; both sides go through
// atomic references so the store is seen there.
void PdfRenderCookie::cancel() { std::atomic_ref<int>(engine_->cookie.abort).store(1, std::memory_order_relaxed); }

bool PdfRenderCookie::isCancelled() const {
  return std::atomic_ref<int>(engine_->cookie.abort).load(std::memory_order_relaxed) != 0;
}
