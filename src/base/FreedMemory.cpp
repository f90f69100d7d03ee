#include "base/FreedMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void releaseFreedMemory() {
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer's allocator has no arenas to trim
  malloc_trim(0);
#endif
}

void limitAllocatorArenas() {
#if !defined(__SANITIZE_ADDRESS__)
  // Four, not one: the page text workers still take their strings from the allocator at once.
  mallopt(M_ARENA_MAX, 4);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void mapForWriting(const void* begin, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
  if (length == 0) return;
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(begin) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(begin) + length;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)length;
#endif
}
