#include "app/Memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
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
    // (the allocator finds the arena of a block by rounding its address
    // down). The hint covers that region; a wrong guess only advises memory
    // that is not there (the call then fails and nothing changes).
    constexpr uintptr_t kArena = uintptr_t(64) << 20;
    void* probe = std::malloc(64);
    if (!probe) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(probe) & ~(kArena - 1);
    std::free(probe);
    madvise(reinterpret_cast<void*>(start), kArena, MADV_HUGEPAGE);
#endif
}

}  // namespace Memory
