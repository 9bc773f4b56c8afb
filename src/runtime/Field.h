// Field (a named value) and FieldArray (the ordered array of fields used by
// scopes, tables and the globals), and the integer conversions every value
// operation uses.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/Token.h"

// The atoi rule on wide text: leading white space, optional sign, digits up to
// the first non-digit; 0 without digits. Values beyond 32 bits saturate.
// The whole rule (white space, a plus sign, long digit runs, saturation).
int32_t TextToIntSlow(const std::wstring& text);
// Up to nine digits, optionally after a minus sign (which cannot leave the
// 32-bit range): the digits are read at fixed offsets from the end (no loop
// counter), each checked by one unsigned compare. Anything else: TextToIntSlow.
int32_t TextToIntDigits(const std::wstring& text);
// Inline for one or two digits (small counters and arguments, read at every
// reduction); longer texts take one call.
inline int32_t TextToInt(const std::wstring& text) {
    const size_t n = text.size();
    const wchar_t* d = text.data();
    if (n - 1 < 2) {
        const uint32_t c = static_cast<uint32_t>(d[0]) - static_cast<uint32_t>(L'0');
        if (c <= 9) {
            if (n == 1) return static_cast<int32_t>(c);
            const uint32_t c2 = static_cast<uint32_t>(d[1]) - static_cast<uint32_t>(L'0');
            if (c2 <= 9) return static_cast<int32_t>(c * 10 + c2);
        }
    }
    return TextToIntDigits(text);
}
// "%i".
std::wstring IntText(long long value);
// Sets out's length to n within its storage (n at most its capacity)
// without the library calls of resize: shortened in place, or lengthened
// one character at a time (the new characters are unspecified).
inline void SetLengthWithin(std::wstring& out, size_t n) {
    if (out.size() > n) out.erase(n);
    while (out.size() < n) out.push_back(L'0');
}
// out = [p, p + n). Where the storage is big enough (a number overwritten
// by the next value of a loop, a kept buffer) the characters are written in
// place, without the library calls; otherwise cleared and appended.
inline void AssignChars(std::wstring& out, const wchar_t* p, size_t n) {
    if (out.size() != n) {
        if (n > out.capacity()) {
            out.clear();
            out.append(p, n);
            return;
        }
        SetLengthWithin(out, n);
    }
    wchar_t* d = &out[0];
    for (size_t i = 0; i < n; ++i) d[i] = p[i];
}
inline void AssignText(std::wstring& out, const std::wstring& from) {
    if (&out != &from) AssignChars(out, from.data(), from.size());
}
// The same written over out (its storage is reused: no allocation once it is big enough).
void IntTextInto(long long value, std::wstring& out);

// Name equality without the library call: names are short, and most lookups
// compare one or two characters. Always inline: the lookups of a call's own
// names ask it for every name of a scope.
[[gnu::always_inline]] inline bool SameName(const std::wstring& a, const std::wstring& b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const wchar_t* x = a.data();
    const wchar_t* y = b.data();
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// True when the name holds "::" (a group qualifier); the same answer as
// find(L"::") without the search call.
inline bool NameHasQualifier(const std::wstring& name) {
    const wchar_t* d = name.data();
    for (size_t i = 1, n = name.size(); i < n; ++i)
        if (d[i] == L':' && d[i - 1] == L':') return true;
    return false;
}

struct Field {
    std::wstring name;
    Token value;
    std::wstring source;  // defining script of a FUNCTION value

    Field() = default;
    Field(std::wstring n, Token v, std::wstring s = std::wstring())
        : name(std::move(n)), value(std::move(v)), source(std::move(s)) {}
};

// FieldArray stores its fields in fixed-size chunks and its name index in
// segments, all shared between copies and cloned piecewise on the first write
// (copy-on-write per chunk and per segment). Copying a big array is therefore
// cheap, and a write after a copy clones one chunk and one index segment, not
// the whole array.
//
// The index is open-addressed: a segment is one block of (hash tag, position)
// slots probed linearly, so looking a name up touches one block of memory
// before the field itself. The segment is chosen by the hash's top bits; the
// table of segments is small enough to stay in the cache.
class FieldArray {
public:
    FieldArray() = default;
    FieldArray(const FieldArray&) = default;
    FieldArray(FieldArray&&) noexcept = default;
    FieldArray& operator=(const FieldArray&) = default;
    FieldArray& operator=(FieldArray&&) noexcept = default;
    ~FieldArray() { ReleaseChunks(); }

    int Count() const { return static_cast<int>(count_); }
    bool Empty() const { return count_ == 0; }
    const Field& operator[](int i) const {
        const size_t k = static_cast<size_t>(i);
        return (*chunks_[k / kChunk])[k % kChunk];
    }
    // Mutable access; the name must not be changed through it. Inline where
    // the field's chunk is not shared (a variable written again and again).
    Field& At(int i) {
        const size_t k = static_cast<size_t>(i);
        std::shared_ptr<Chunk>& c = chunks_[k / kChunk];
        if (c.use_count() > 1) return AtShared(k);
        return (*c)[k % kChunk];
    }

    class Iterator {
    public:
        Iterator(const FieldArray* a, int i) : a_(a), i_(i) {}
        const Field& operator*() const { return (*a_)[i_]; }
        const Field* operator->() const { return &(*a_)[i_]; }
        Iterator& operator++() { ++i_; return *this; }
        bool operator!=(const Iterator& o) const { return i_ != o.i_; }
        bool operator==(const Iterator& o) const { return i_ == o.i_; }
    private:
        const FieldArray* a_;
        int i_;
    };
    struct Range {
        const FieldArray* a;
        Iterator begin() const { return Iterator(a, 0); }
        Iterator end() const { return Iterator(a, a->Count()); }
    };
    Range Items() const { return Range{this}; }
    std::vector<Field> ToVector() const;

    // Index of the first field with exactly this name, or -1.
    int Find(const std::wstring& name) const;
    // One of 64 bits for a name (its length and first and last letters):
    // an array whose names' bits lack it holds no field of that name.
    static uint64_t NameBit(const std::wstring& name) {
        const size_t n = name.size();
        if (n == 0) return 1;
        const size_t h = n * 31u + static_cast<size_t>(name[0]) + static_cast<size_t>(name[n - 1]) * 7u;
        return uint64_t{1} << (h & 63u);
    }
    // Whether a field of a name with that bit may be here (never false
    // when one is).
    bool MayHold(uint64_t bit) const { return (nameBits_ & bit) != 0; }
    // Replaces kind and text of an existing field of that name (keeping its
    // row, aux and source), or appends a copy. Returns the index.
    int Set(const Field& field);
    // The same, taking the field's texts.
    int Set(Field&& field);
    // Set, then reports the assignment to the trace.
    int SetTraced(const Field& field, int row);
    int SetTraced(Field&& field, int row);
    // Replaces row, aux, kind and text of an existing entry (tables), or appends.
    int SetWhole(const Field& field);
    int SetWhole(Field&& field);
    void Add(const Field& field, int count);
    void Append(const Field& field);
    void Append(Field&& field);
    // Removes the field at index; a bad index is reported and changes nothing.
    void RemoveAt(int index);
    // Keeps the first n fields.
    void Truncate(int n);
    void Clear();

private:
    static constexpr size_t kChunk = 64;
    static constexpr size_t kIndexFrom = 12;
    static constexpr size_t kSegmentSlots = 512;
    using Chunk = std::vector<Field>;

    struct Slot {
        uint32_t tag;      // high half of the name's hash
        int32_t position;  // -1: empty
    };
    // One segment of the index: a reference count and its slots in one block.
    struct Segment {
        std::atomic<long> refs;
        uint32_t used;
        uint32_t mask;  // slots - 1
        Slot slots[1];
    };
    // Owning handle of a segment (shared between copies of the array).
    class SegmentRef {
    public:
        SegmentRef() = default;
        explicit SegmentRef(size_t slots);
        SegmentRef(const SegmentRef& o) : s_(o.s_) { if (s_) s_->refs.fetch_add(1, std::memory_order_relaxed); }
        SegmentRef(SegmentRef&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
        SegmentRef& operator=(SegmentRef o) noexcept { std::swap(s_, o.s_); return *this; }
        ~SegmentRef() { Release(); }
        Segment* operator->() const { return s_; }
        bool Shared() const { return s_->refs.load(std::memory_order_relaxed) > 1; }
        void Unshare();

    private:
        void Release();
        Segment* s_ = nullptr;
    };

    const Segment& SegmentOf(size_t hash) const { return *segments_[SegmentIndex(hash)].operator->(); }
    size_t SegmentIndex(size_t hash) const {
        return segmentShift_ >= 64 ? 0 : static_cast<size_t>(hash >> segmentShift_);
    }
    // Chunks no other array shares go back to a per-thread pool, emptied
    // but with their storage kept: a scope that opens and closes on every
    // call then takes its chunk from there instead of allocating two blocks.
    void ReleaseChunks();
    // At for a chunk shared with another array: cloned first.
    Field& AtShared(size_t k);
    static std::shared_ptr<Chunk> NewChunk();
    void IndexAdd(size_t hash, int position);
    // Rebuilds the index with at least this many slots in all.
    void Rehash(size_t slots);
    // Doubles one segment that filled up while the index as a whole did not
    // (names that share their hash's top bits, or many fields of one name).
    void GrowSegment(size_t which);
    static size_t Hash(const std::wstring& name) { return std::hash<std::wstring>()(name); }

    std::vector<std::shared_ptr<Chunk>> chunks_;
    size_t count_ = 0;
    uint64_t nameBits_ = 0;  // NameBit of every name appended since the array was last emptied
    std::vector<SegmentRef> segments_;  // empty until indexed
    unsigned segmentShift_ = 64;        // hash >> shift chooses the segment
    size_t indexSlots_ = 0;             // slots of all segments
};
