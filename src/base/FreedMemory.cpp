#include "base/FreedMemory.h"

#include <malloc.h>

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
