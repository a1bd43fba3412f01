#include "heap.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace forms {

void setUpHeap() {
#if defined(__GLIBC__)
    // glibc's own starting value, fixed: setting it turns the raising (and the heap's matching
    // trim threshold) off.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace forms
