// Memory that runs out when a test says so. This header replaces the program's operator new and
// delete: include it in one source file of a test program only. While one of the ShortOfMemory
// below lives, every allocation through operator new of at least its size throws
// std::bad_alloc, but for the first `spared` of them; the rest go on as before.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

namespace test_support {

inline std::size_t failingFrom = SIZE_MAX;
inline int sparedAllocations = 0;

struct ShortOfMemory {
    explicit ShortOfMemory(std::size_t from, int spared = 0) {
        failingFrom = from;
        sparedAllocations = spared;
    }
    ~ShortOfMemory() { failingFrom = SIZE_MAX; }
    ShortOfMemory(const ShortOfMemory&) = delete;
    ShortOfMemory& operator=(const ShortOfMemory&) = delete;
};

} // namespace test_support

void* operator new(std::size_t size) {
    if (size >= test_support::failingFrom && test_support::sparedAllocations-- <= 0)
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// Arrays too (the text view's storage is one): a sanitizer's runtime gives them an operator of
// its own, which would not fail.
void* operator new[](std::size_t size) {
    return operator new(size);
}

// GCC takes the free() below for one of a block from the standard operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop
