#include "common/free_memory.hpp"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace trelm {

#if defined(__GLIBC__)

void limit_kept_memory() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

// Every pool's, not only the free end of the main one.
void return_free_memory() { malloc_trim(0); }

#else

void limit_kept_memory() {}

void return_free_memory() {}

#endif

}  // namespace trelm
