#pragma once

#include "base/Error.h"

#include <cstddef>
#include <memory>

struct fz_context;

// One MuPDF context. A context may be used by one thread at a time only, so every thread
// that touches a document works through its own: a root context per opened document, and
// clones of it for the other threads that share that document (clones share the root's
// resource store and locks). Bulk work that wants no shared locks at all opens a document
// of its own, which brings an independent root context.
class PdfContext {
 public:
  // The most the engine's store (decoded fonts, images and the like) of a root context and
  // its clones may hold. A viewer's store needs to hold the resources of a few screens of
  // pages; the engine's own default of 256 MB per context is far beyond that.
  static constexpr size_t viewingStoreBytes = 64u << 20;
  // What reading text needs: the fonts of the pages, not their images.
  static const size_t extractionStoreBytes;

  enum class Threads {
    shared,   // clones for other threads, with locks around everything they share
    oneOnly,  // no locks at all, no clones, and memory of its own: for work that stays on one thread
  };

  // A new root context with its own store of at most `storeBytes`.
  static Result<PdfContext> create(size_t storeBytes = viewingStoreBytes, Threads threads = Threads::shared);

  PdfContext(PdfContext&& other) noexcept;
  PdfContext& operator=(PdfContext&& other) noexcept;
  PdfContext(const PdfContext&) = delete;
  PdfContext& operator=(const PdfContext&) = delete;
  ~PdfContext();

  // A context for another thread, sharing this one's store and locks. Fails for a context
  // made for one thread only.
  Result<PdfContext> clone() const;

  fz_context* get() const { return context_; }
  // Made for clones on other threads (Threads::shared).
  bool isShared() const { return locks_ != nullptr; }

  // Blocks the engine gave back to a context for one thread only that its memory did not hand
  // out (or had taken back already): refused, not written through. Any at all means the engine's
  // state can no longer be trusted, and its document is read no further. Always 0 for a shared
  // context, whose memory is the C allocator's.
  std::size_t refusedBlocks() const;

 private:
  struct Locks;
  struct Memory;
  PdfContext(std::shared_ptr<Locks> locks, std::unique_ptr<Memory> memory, fz_context* context);

  // The lock callbacks point into this; every clone keeps it alive. None for one thread only.
  std::shared_ptr<Locks> locks_;
  // Where a context for one thread only takes its memory; given back after the context goes.
  std::unique_ptr<Memory> memory_;
  fz_context* context_ = nullptr;
};
