#pragma once

#include "base/Error.h"

#include <memory>

struct fz_context;

// One MuPDF context. A context may be used by one thread at a time only, so every thread
// that touches a document works through its own: a root context per opened document, and
// clones of it for the other threads that share that document (clones share the root's
// resource store and locks). Bulk work that wants no shared locks at all opens a document
// of its own, which brings an independent root context.
class PdfContext {
 public:
  // A new root context with its own store and a fresh set of locks.
  static Result<PdfContext> create();

  PdfContext(PdfContext&& other) noexcept;
  PdfContext& operator=(PdfContext&& other) noexcept;
  PdfContext(const PdfContext&) = delete;
  PdfContext& operator=(const PdfContext&) = delete;
  ~PdfContext();

  // A context for another thread, sharing this one's store and locks.
  Result<PdfContext> clone() const;

  fz_context* get() const { return context_; }

 private:
  struct Locks;
  PdfContext(std::shared_ptr<Locks> locks, fz_context* context);

  // The lock callbacks point into this; every clone keeps it alive.
  std::shared_ptr<Locks> locks_;
  fz_context* context_ = nullptr;
};
