// A map from int to int without a node per pair: the first few pairs are
// kept in place and scanned, more go into one open-addressed array of slots
// (linear probing, removal by shifting back). Copying it copies that array
// once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class IntMap {
public:
    IntMap() = default;
    IntMap(const IntMap&) = default;
    IntMap& operator=(const IntMap&) = default;
    IntMap(IntMap&& o) noexcept : size_(o.size_), slots_(std::move(o.slots_)) {
        for (size_t i = 0; i < kFew; ++i) few_[i] = o.few_[i];
        o.size_ = 0;
        o.slots_.clear();
    }
    IntMap& operator=(IntMap&& o) noexcept {
        if (this != &o) {
            for (size_t i = 0; i < kFew; ++i) few_[i] = o.few_[i];
            size_ = o.size_;
            slots_ = std::move(o.slots_);
            o.size_ = 0;
            o.slots_.clear();
        }
        return *this;
    }
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // The value of key, or nullptr (valid until the next change).
    int* Find(int key) {
        if (slots_.empty()) {
            for (size_t i = 0; i < size_; ++i)
                if (few_[i].first == key) return &few_[i].second;
            return nullptr;
        }
        const size_t mask = slots_.size() - 1;
        for (size_t s = Home(key, mask);; s = (s + 1) & mask) {
            Slot& slot = slots_[s];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.value;
        }
    }
    const int* Find(int key) const { return const_cast<IntMap*>(this)->Find(key); }
    // Adds key with value unless key is there already; true when added.
    bool Insert(int key, int value) {
        if (Find(key)) return false;
        if (slots_.empty() && size_ < kFew) {
            few_[size_++] = {key, value};
            return true;
        }
        if (slots_.empty() || (size_ + 1) * 2 > slots_.size()) Grow();
        Place(key, value);
        ++size_;
        return true;
    }
    void Erase(int key) {
        if (slots_.empty()) {
            for (size_t i = 0; i < size_; ++i) {
                if (few_[i].first != key) continue;
                for (size_t j = i + 1; j < size_; ++j) few_[j - 1] = few_[j];
                --size_;
                return;
            }
            return;
        }
        const size_t mask = slots_.size() - 1;
        size_t hole = Home(key, mask);
        for (;; hole = (hole + 1) & mask) {
            if (!slots_[hole].used) return;
            if (slots_[hole].key == key) break;
        }
        // Slots after the hole that may move back into it do.
        for (size_t j = (hole + 1) & mask;; j = (j + 1) & mask) {
            if (!slots_[j].used) break;
            const size_t home = Home(slots_[j].key, mask);
            if (((j - home) & mask) >= ((j - hole) & mask)) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole].used = false;
        --size_;
    }
    void Clear() {
        size_ = 0;
        std::vector<Slot>().swap(slots_);
    }
    // Room for n pairs without growing.
    void Reserve(size_t n) {
        if (n <= kFew && slots_.empty()) return;
        size_t want = 16;
        while (want < n * 2) want *= 2;
        if (want > slots_.size()) Rehash(want);
    }

private:
    static constexpr size_t kFew = 4;
    struct Slot {
        int key;
        int value;
        bool used;
    };
    static size_t Home(int key, size_t mask) {
        uint64_t x = static_cast<uint32_t>(key);
        x *= 0x9E3779B97F4A7C15ULL;
        return static_cast<size_t>(x >> 32) & mask;
    }
    void Place(int key, int value) {
        const size_t mask = slots_.size() - 1;
        size_t s = Home(key, mask);
        while (slots_[s].used) s = (s + 1) & mask;
        slots_[s] = Slot{key, value, true};
    }
    void Grow() { Rehash(slots_.empty() ? 16 : slots_.size() * 2); }
    void Rehash(size_t n) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(n, Slot{0, 0, false});
        if (old.empty()) {
            for (size_t i = 0; i < size_; ++i) Place(few_[i].first, few_[i].second);
            return;
        }
        for (const Slot& s : old)
            if (s.used) Place(s.key, s.value);
    }
    std::pair<int, int> few_[kFew];
    size_t size_ = 0;
    std::vector<Slot> slots_;
};
