/*
 * Bounds and counts glibc's malloc arenas: the bound goes to mallopt's M_ARENA_MAX, and the count
 * comes from the heaps malloc_info lists; without glibc the bound fails and the count is -1.
 */
#include "Components/Platform/AllocationArenas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace Platform {

bool BoundAllocationArenas(int count) {
#ifdef __GLIBC__
  // A count of 0 or below becomes 1; mallopt answers 1 when it took the value.
  return mallopt(M_ARENA_MAX, std::max(count, 1)) == 1;
#else
  (void)count;
  return false;
#endif
}

int AllocationArenaCount() {
#ifdef __GLIBC__
  // malloc_info writes one "<heap nr=" element per arena.
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  if (!stream)
    return -1;
  const bool written = malloc_info(0, stream) == 0;
  std::fclose(stream);
  int count = 0;
  if (written)
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
      ++count;
  std::free(text);
  return written ? count : -1;
#else
  return -1;
#endif
}

} // namespace Platform
