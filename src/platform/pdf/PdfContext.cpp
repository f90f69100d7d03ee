#include "platform/pdf/PdfContext.h"

#include "platform/pdf/PdfGuard.h"
#include "platform/pdf/PdfWorkBudget.h"
#include "platform/pdf/PdfWorkerMemory.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mutex>

Q_LOGGING_CATEGORY(lcPdfEngine, "tarnwick.pdf.engine", QtWarningMsg)

struct PdfContext::Locks {
  std::mutex mutexes[FZ_LOCK_MAX];
  fz_locks_context callbacks{};

  Locks() {
    callbacks.user = this;
    callbacks.lock = [](void* user, int lock) { static_cast<Locks*>(user)->mutexes[lock].lock(); };
    callbacks.unlock = [](void* user, int lock) { static_cast<Locks*>(user)->mutexes[lock].unlock(); };
  }
};

struct PdfContext::Memory {
  PdfWorkerMemory pool;
  fz_alloc_context callbacks{};

  // What a run's budget counts is what the pool's blocks in use take (PdfWorkBudget).
  Memory() {
    callbacks.user = &pool;
    callbacks.malloc = [](void* user, size_t bytes) -> void* {
      auto* pool = static_cast<PdfWorkerMemory*>(user);
      if (!PdfWorkBudget::admits(bytes)) return nullptr;
      const std::size_t before = pool->inUseBytes();
      void* block = pool->allocate(bytes);
      PdfWorkBudget::count(std::int64_t(pool->inUseBytes()) - std::int64_t(before));
      return block;
    };
    callbacks.realloc = [](void* user, void* block, size_t bytes) -> void* {
      auto* pool = static_cast<PdfWorkerMemory*>(user);
      // Growing may take a new block before the old one goes back.
      if (!PdfWorkBudget::admits(bytes)) return nullptr;
      const std::size_t before = pool->inUseBytes();
      void* moved = pool->reallocate(block, bytes);
      PdfWorkBudget::count(std::int64_t(pool->inUseBytes()) - std::int64_t(before));
      return moved;
    };
    callbacks.free = [](void* user, void* block) {
      auto* pool = static_cast<PdfWorkerMemory*>(user);
      const std::size_t before = pool->inUseBytes();
      pool->release(block);
      PdfWorkBudget::count(std::int64_t(pool->inUseBytes()) - std::int64_t(before));
    };
  }
};

namespace {
// The C allocator, with what a run's budget counts: what a block can hold, as the allocator
// says. Any thread may free what another took (the engine's store is shared), so blocks carry
// nothing of the budget that took them.
void* countedMalloc(void*, size_t bytes) {
  if (!PdfWorkBudget::charging()) return std::malloc(bytes);
  if (!PdfWorkBudget::admits(bytes)) return nullptr;
  void* block = std::malloc(bytes);
  if (block) PdfWorkBudget::count(std::int64_t(malloc_usable_size(block)));
  return block;
}
void* countedRealloc(void*, void* block, size_t bytes) {
  if (!PdfWorkBudget::charging()) return std::realloc(block, bytes);
  const std::size_t before = block ? malloc_usable_size(block) : 0;
  if (bytes > before && !PdfWorkBudget::admits(bytes - before)) return nullptr;
  void* moved = std::realloc(block, bytes);
  if (moved) {
    PdfWorkBudget::count(std::int64_t(malloc_usable_size(moved)) - std::int64_t(before));
  } else if (bytes == 0) {
    PdfWorkBudget::count(-std::int64_t(before));
  }
  return moved;
}
void countedFree(void*, void* block) {
  if (block && PdfWorkBudget::charging()) PdfWorkBudget::count(-std::int64_t(malloc_usable_size(block)));
  std::free(block);
}
fz_alloc_context countedAllocator{nullptr, countedMalloc, countedRealloc, countedFree};
}  // namespace

namespace {
// The engine reports repairs of damaged files and the like on stderr by default; they are
// of interest only when debugging a document, so they go to a logging category.
void routeMessages(fz_context* ctx) {
  fz_set_warning_callback(
      ctx, [](void*, const char* message) { qCDebug(lcPdfEngine, "warning: %s", message); }, nullptr);
  fz_set_error_callback(
      ctx, [](void*, const char* message) { qCDebug(lcPdfEngine, "error: %s", message); }, nullptr);
}
}  // namespace

PdfContext::PdfContext(std::shared_ptr<Locks> locks, std::unique_ptr<Memory> memory, fz_context* context)
    : locks_(std::move(locks)), memory_(std::move(memory)), context_(context) {}

PdfContext::PdfContext(PdfContext&& other) noexcept
    : locks_(std::move(other.locks_)),
      memory_(std::move(other.memory_)),
      context_(std::exchange(other.context_, nullptr)) {}

PdfContext& PdfContext::operator=(PdfContext&& other) noexcept {
  if (this != &other) {
    // The context first: it gives its blocks back to the memory it was made with.
    if (context_) fz_drop_context(context_);
    locks_ = std::move(other.locks_);
    memory_ = std::move(other.memory_);
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

PdfContext::~PdfContext() {
  if (context_) fz_drop_context(context_);
}

// Measured on two long manuals: 16 MB reads text as fast as the engine's default 256 MB.
const size_t PdfContext::extractionStoreBytes = size_t(16) << 20;

Result<PdfContext> PdfContext::create(size_t storeBytes, Threads threads) {
  // Without locks the engine skips every lock call: a context one thread keeps to itself
  // saves a lock and an unlock on each of the many objects it takes and lets go of.
  auto locks = threads == Threads::shared ? std::make_shared<Locks>() : nullptr;
  auto memory = threads == Threads::oneOnly ? std::make_unique<Memory>() : nullptr;
  fz_context* ctx =
      fz_new_context(memory ? &memory->callbacks : &countedAllocator, locks ? &locks->callbacks : nullptr, storeBytes);
  if (!ctx) return fail(QStringLiteral("The PDF engine could not start (out of memory)."));
  routeMessages(ctx);
  return PdfContext(std::move(locks), std::move(memory), ctx);
}

std::size_t PdfContext::refusedBlocks() const { return memory_ ? memory_->pool.refusedBlocks() : 0; }

Result<PdfContext> PdfContext::clone() const {
  if (!context_) return fail(QStringLiteral("The PDF engine is not running."));
  if (!locks_) return fail(QStringLiteral("This PDF was opened for one thread only."));
  fz_context* ctx = fz_clone_context(context_);
  if (!ctx) return fail(QStringLiteral("The PDF engine could not start (out of memory)."));
  routeMessages(ctx);
  return PdfContext(locks_, nullptr, ctx);
}
