#include "app/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Memory {

void TuneProcessHeap() {
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}

void AdviseThreadHeap() {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
    // A thread's arena is one reserved region of 64 MB aligned to its size
    // (the allocator finds the heap of a block by rounding its address down,
    // for blocks whose header marks them as not from the main arena). The
    // allocator makes that region writable a few pages at a time as its heap
    // grows, so beyond its first step every page would be faulted in on its
    // own (one fault and one mprotect per 4 KB): the whole region is made
    // writable at once and advised to use transparent huge pages. Only
    // address space is taken; memory is used as it is touched.
    constexpr uintptr_t kArena = uintptr_t(64) << 20;
    constexpr size_t kMmapped = 0x2, kNonMainArena = 0x4;  // chunk header bits
    void* probe = std::malloc(64);
    if (!probe) return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(probe);
    size_t header = 0;
    std::memcpy(&header, reinterpret_cast<const void*>(address - sizeof header), sizeof header);
    std::free(probe);
    const uintptr_t start = address & ~(kArena - 1);
    if ((header & kNonMainArena) == 0 || (header & kMmapped) != 0) return;
    void* region = reinterpret_cast<void*>(start);
    mprotect(region, kArena, PROT_READ | PROT_WRITE);
    madvise(region, kArena, MADV_HUGEPAGE);
#endif
}

namespace {
void* reserve = nullptr;
constexpr size_t kReserve = size_t(16) << 20;
}  // namespace

// Address space only (what a limit such as ulimit -v counts): mapped apart
// from the allocator's heaps and never touched, so it costs no memory.
void HoldReserve() {
    if (reserve) return;
#if defined(__linux__)
    void* p = mmap(nullptr, kReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    reserve = p == MAP_FAILED ? nullptr : p;
#else
    reserve = std::malloc(kReserve);
#endif
}

void ReleaseReserve() {
    if (!reserve) return;
#if defined(__linux__)
    munmap(reserve, kReserve);
#else
    std::free(reserve);
#endif
    reserve = nullptr;
}

}  // namespace Memory
