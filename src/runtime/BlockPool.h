// Blocks of one size kept for reuse: the objects a program makes and drops
// by the hundred thousand (tables, their entries, a call's copy maps) are
// allocated with PoolAllocator, which hands back a block the thread gave
// back before instead of asking the heap. Each thread keeps its own list (a
// block may go back to another thread's list: it is plain memory). Sanitizer
// builds use the heap every time, so that a stale pointer is still caught.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "support/Sanitizers.h"

namespace BlockPool {
constexpr size_t kMaxKept = size_t{1} << 16;  // blocks kept per size

template <size_t Size>
struct FreeList {
    struct Node {
        Node* next;
    };
    Node* head = nullptr;
    size_t count = 0;
    ~FreeList() {
        Gone() = true;
        while (head) {
            Node* n = head;
            head = n->next;
            ::operator delete(n);
        }
    }
    // The thread's list goes before the process's static objects do, and
    // those may still give blocks back: they are freed then.
    static bool& Gone() {
        static thread_local bool gone = false;
        return gone;
    }
    static FreeList& Mine() {
        static thread_local FreeList list;
        return list;
    }
};

template <size_t Size>
void* Take() {
    static_assert(Size >= sizeof(void*), "a block holds a pointer");
    if (!Build::kSanitized && !FreeList<Size>::Gone()) {
        FreeList<Size>& list = FreeList<Size>::Mine();
        if (list.head) {
            auto* n = list.head;
            list.head = n->next;
            --list.count;
            return n;
        }
    }
    return ::operator new(Size);
}

template <size_t Size>
void Give(void* p) {
    if (!Build::kSanitized && !FreeList<Size>::Gone()) {
        FreeList<Size>& list = FreeList<Size>::Mine();
        if (list.count < kMaxKept) {
            auto* n = static_cast<typename FreeList<Size>::Node*>(p);
            n->next = list.head;
            list.head = n;
            ++list.count;
            return;
        }
    }
    ::operator delete(p);
}
}  // namespace BlockPool

template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) {}
    T* allocate(size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks have the heap's alignment");
        if (n == 1) return static_cast<T*>(BlockPool::Take<sizeof(T)>());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (n == 1) BlockPool::Give<sizeof(T)>(p);
        else ::operator delete(p);
    }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const PoolAllocator<U>&) const { return false; }
};

// std::make_shared with the object and its count in one pooled block.
template <class T, class... Args>
std::shared_ptr<T> MakePooled(Args&&... args) {
    return std::allocate_shared<T>(PoolAllocator<T>(), std::forward<Args>(args)...);
}
