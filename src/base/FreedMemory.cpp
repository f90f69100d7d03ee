#include "base/FreedMemory.h"

#include <malloc.h>

void releaseFreedMemory() {
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer's allocator has no arenas to trim
  malloc_trim(0);
#endif
}
