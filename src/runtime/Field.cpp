#include "runtime/Field.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>

#include "support/Errors.h"
#include "support/Sanitizers.h"
#include "support/Trace.h"

int32_t TextToIntSlow(const std::wstring& text) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    bool neg = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) {
        neg = text[i] == L'-';
        ++i;
    }
    long long v = 0;
    bool saturated = false;
    for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Once v passes 2147483648 no more digits are added, so a digit run of any length cannot
        // overflow v; the loop still walks over the rest. 2147483648 itself does not count as
        // saturated: with a minus sign it is exactly INT32_MIN, without one the range check below
        // brings it down to INT32_MAX.
        if (!saturated) {
            v = v * 10 + (text[i] - L'0');
            if (v > 2147483648LL) saturated = true;
        }
    }
    if (neg) v = -v;
    if (saturated) return neg ? INT32_MIN : INT32_MAX;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t TextToIntDigits(const std::wstring& text) {
    const size_t n = text.size();
    const wchar_t* d = text.data();
    const bool negative = n > 0 && d[0] == L'-';
    const size_t m = n - (negative ? 1 : 0);
    // An empty text and a lone minus sign both give m = 0 and take the slow path, which returns 0.
    // Nine digits reach at most 999999999, so neither v nor its negation can leave the 32-bit
    // range.
    if (m < 1 || m > 9) return TextToIntSlow(text);
    const wchar_t* e = d + n;
    uint32_t v = 0;
// Adds the digit k places from the end. The subtraction is unsigned, so a character below '0'
// wraps to a huge number and the one compare rejects it along with those above '9'.
#define QL_DIGIT(k)                                                                     \
    {                                                                                   \
        const uint32_t c = static_cast<uint32_t>(e[-(k)]) - static_cast<uint32_t>(L'0'); \
        if (c > 9) return TextToIntSlow(text);                                          \
        v = v * 10 + c;                                                                 \
    }
    // Enters at the leading digit and falls through to the last. For "-407", m is 3: the cases
    // read '4', '0' and '7', v goes 4, 40, 407, and the sign makes it -407.
    switch (m) {
        case 9: QL_DIGIT(9) [[fallthrough]];
        case 8: QL_DIGIT(8) [[fallthrough]];
        case 7: QL_DIGIT(7) [[fallthrough]];
        case 6: QL_DIGIT(6) [[fallthrough]];
        case 5: QL_DIGIT(5) [[fallthrough]];
        case 4: QL_DIGIT(4) [[fallthrough]];
        case 3: QL_DIGIT(3) [[fallthrough]];
        case 2: QL_DIGIT(2) [[fallthrough]];
        default: QL_DIGIT(1)
    }
#undef QL_DIGIT
    const int32_t r = static_cast<int32_t>(v);
    return negative ? -r : r;
}


namespace {
// "00" to "99": two digits written per division.
struct DigitPairs {
    wchar_t text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<wchar_t>(L'0' + i / 10);
            text[2 * i + 1] = static_cast<wchar_t>(L'0' + i % 10);
        }
    }
};
constexpr DigitPairs kPairs;

// Digits of v: its bit width gives the count or one more, told apart by one
// power of ten. v | 1 has the same count as v (powers of ten are even) and
// gives 0 its one digit.
inline size_t DigitCount(uint32_t v) {
    static constexpr uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
    const uint32_t w = v | 1;
    // 1233 / 4096 approximates log10(2), which turns the bit width into a digit count. For 1000, w
    // is 1001 with 10 bits, t = 12330 >> 12 = 3, and 1001 is not below 1000, so the count is 4.
    // For 999, t is also 3 but 999 < 1000 takes one off. A width of 32 gives t = 9, the last entry
    // of kPowers.
    const uint32_t t = ((32 - static_cast<uint32_t>(__builtin_clz(w))) * 1233) >> 12;
    return t + 1 - (w < kPowers[t] ? 1 : 0);
}
}  // namespace

void IntTextInto(long long value, std::wstring& out) {
    // Negated as unsigned, since the lowest long long has no positive counterpart and negating it
    // as signed would overflow.
    const unsigned long long u = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
    if (u > 0xFFFFFFFFULL) {
        // Beyond 32 bits (not a value of the language, only of a caller's
        // intermediate): digits from the end of a buffer.
        wchar_t buf[24];
        // The magnitude is at most 2^63, which has 19 digits, so digits and sign fit the buffer.
        wchar_t* const end = buf + 24;
        wchar_t* p = end;
        unsigned long long w = u;
        do {
            *--p = static_cast<wchar_t>(L'0' + (w % 10));
            w /= 10;
        } while (w);
        if (value < 0) *--p = L'-';
        AssignChars(out, p, static_cast<size_t>(end - p));
        return;
    }
    // The usual case: the text written straight into out's storage, two
    // digits at a time from its end. A text of the same length (a loop's
    // counter) keeps its storage and size.
    uint32_t v = static_cast<uint32_t>(u);
    const size_t n = DigitCount(v) + (value < 0 ? 1 : 0);
    if (out.size() != n) {
        if (n > out.capacity()) out.resize(n);
        else SetLengthWithin(out, n);
    }
    // Filled from the end towards the front, so n must be exact. For -1234, n is 5: the loop
    // writes "34" and leaves v = 12, the pair "12" goes before it, and the sign lands on the first
    // character.
    wchar_t* p = &out[0] + n;
    while (v >= 100) {
        const uint32_t r = (v % 100) * 2;
        v /= 100;
        p -= 2;
        p[0] = kPairs.text[r];
        p[1] = kPairs.text[r + 1];
    }
    if (v >= 10) {
        p -= 2;
        p[0] = kPairs.text[v * 2];
        p[1] = kPairs.text[v * 2 + 1];
    } else {
        *--p = static_cast<wchar_t>(L'0' + v);
    }
    if (value < 0) *--p = L'-';
}

std::wstring IntText(long long value) {
    // Made at its length at once (no growing after the empty string).
    const unsigned long long u = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
    if (u > 0xFFFFFFFFULL) {
        std::wstring out;
        IntTextInto(value, out);
        return out;
    }
    std::wstring out(DigitCount(static_cast<uint32_t>(u)) + (value < 0 ? 1 : 0), L'0');
    IntTextInto(value, out);
    return out;
}

namespace {
// Sanitizer builds allocate every chunk afresh, so that a stale pointer into
// a chunk that was given back is still caught.
constexpr bool kPoolChunks = !Build::kSanitized;
constexpr size_t kPoolMax = 32;
// A thread's pool goes before the process's static objects do, and those
// (the variable store among them) may still give chunks back: once the pool
// is gone, chunks are simply freed.
thread_local bool chunkPoolGone = false;
struct ChunkPool {
    std::vector<std::shared_ptr<std::vector<Field>>> items;
    ~ChunkPool() { chunkPoolGone = true; }
};
thread_local ChunkPool chunkPool;
}  // namespace

std::shared_ptr<FieldArray::Chunk> FieldArray::NewChunk() {
    if (kPoolChunks && !chunkPoolGone && !chunkPool.items.empty()) {
        std::shared_ptr<Chunk> c = std::move(chunkPool.items.back());
        chunkPool.items.pop_back();
        return c;
    }
    return std::make_shared<Chunk>();
}

void FieldArray::ReleaseChunks() {
    if (kPoolChunks && !chunkPoolGone) {
        for (std::shared_ptr<Chunk>& c : chunks_) {
            if (chunkPool.items.size() >= kPoolMax) break;
            if (c.use_count() != 1) continue;
            c->clear();
            chunkPool.items.push_back(std::move(c));
        }
    }
    chunks_.clear();
}

Field& FieldArray::AtShared(size_t k) {
    std::shared_ptr<Chunk>& c = chunks_[k / kChunk];
    // Only this array's pointer is replaced; the other owners keep the old chunk unchanged. For k
    // = 130 that is chunk 2, and the field at offset 2 in the clone is returned.
    c = std::make_shared<Chunk>(*c);
    return (*c)[k % kChunk];
}

std::vector<Field> FieldArray::ToVector() const {
    std::vector<Field> out;
    out.reserve(count_);
    for (const auto& c : chunks_) out.insert(out.end(), c->begin(), c->end());
    return out;
}

// Segment already contains one Slot, hence slots - 1 more in the block. slots must be a power of
// two, because the mask made from it wraps the probes.
FieldArray::SegmentRef::SegmentRef(size_t slots) {
    void* block = ::operator new(sizeof(Segment) + (slots - 1) * sizeof(Slot));
    s_ = static_cast<Segment*>(block);
    new (&s_->refs) std::atomic<long>(1);
    s_->used = 0;
    s_->mask = static_cast<uint32_t>(slots - 1);
    for (size_t i = 0; i < slots; ++i) s_->slots[i] = Slot{0, -1};
}

void FieldArray::SegmentRef::Release() {
    // fetch_sub returns the count before the decrement, so 1 means this was the last handle. The
    // acquire-release order makes the other handles' earlier accesses complete before the block is
    // freed.
    if (s_ && s_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        s_->refs.~atomic();
        ::operator delete(s_);
    }
    s_ = nullptr;
}

// Gives this handle a private copy with the same slot layout, so probe paths stay valid without
// hashing anything. The final move assignment swaps the blocks, and the temporary drops the
// reference to the old one.
void FieldArray::SegmentRef::Unshare() {
    const size_t slots = s_->mask + 1;
    SegmentRef copy(slots);
    copy.s_->used = s_->used;
    std::copy(s_->slots, s_->slots + slots, copy.s_->slots);
    *this = std::move(copy);
}

int FieldArray::Find(const std::wstring& name) const {
    if (!MayHold(NameBit(name))) return -1;
    if (!segments_.empty()) {
        // Every field of that name has a slot on the probe path up to the
        // first empty slot; the first field is the one of lowest position.
        const size_t h = Hash(name);
        const Segment& seg = SegmentOf(h);
        const uint32_t tag = static_cast<uint32_t>(h >> 32);
        int best = -1;
        for (uint32_t i = static_cast<uint32_t>(h) & seg.mask;; i = (i + 1) & seg.mask) {
            const Slot s = seg.slots[i];
            if (s.position < 0) break;
            if (s.tag == tag && (best < 0 || s.position < best) && SameName((*this)[s.position].name, name))
                best = s.position;
        }
        return best;
    }
    for (size_t i = 0; i < count_; ++i)
        if (SameName((*this)[static_cast<int>(i)].name, name)) return static_cast<int>(i);
    return -1;
}

// Enters one position without looking for an existing entry of the same name. With 32 slots the
// 24th entry still fits (96 is not above 96); the 25th first doubles the segment to 64.
void FieldArray::IndexAdd(size_t hash, int position) {
    const size_t which = SegmentIndex(hash);
    // No segment more than three quarters full: probes stay short and always
    // reach an empty slot, whatever the names.
    if ((segments_[which]->used + 1) * 4 > (segments_[which]->mask + 1) * 3) GrowSegment(which);
    SegmentRef& ref = segments_[which];
    // Must come before seg is taken, since Unshare puts a new block behind ref.
    if (ref.Shared()) ref.Unshare();
    Segment& seg = *ref.operator->();
    uint32_t i = static_cast<uint32_t>(hash) & seg.mask;
    while (seg.slots[i].position >= 0) i = (i + 1) & seg.mask;
    seg.slots[i] = Slot{static_cast<uint32_t>(hash >> 32), position};
    ++seg.used;
}

void FieldArray::GrowSegment(size_t which) {
    const Segment& old = *segments_[which].operator->();
    // Positions are collected first because replacing the segment below can free the block that
    // old refers to.
    std::vector<int> positions;
    positions.reserve(old.used);
    for (uint32_t i = 0; i <= old.mask; ++i)
        if (old.slots[i].position >= 0) positions.push_back(old.slots[i].position);
    // Re-entered in order of position, as Rehash would.
    std::sort(positions.begin(), positions.end());
    const size_t slots = (old.mask + size_t{1}) * 2;
    indexSlots_ += slots / 2;
    segments_[which] = SegmentRef(slots);
    // The hash's top bits have not changed, so the entries return to this same segment. It now has
    // twice the slots, so re-entering them cannot trigger another growth.
    for (int p : positions) IndexAdd(Hash((*this)[p].name), p);
}

void FieldArray::Rehash(size_t slots) {
    // A power of two (segments that grew on their own leave other totals).
    size_t total = 32;
    while (total < slots) total *= 2;
    slots = total;
    // For 2048 slots this gives 4 segments of 512, bits = 2 and a shift of 62, so the top two hash
    // bits choose the segment. Up to 512 slots there is one segment and the shift is 64, which
    // SegmentIndex handles apart because shifting by the full width is undefined.
    const size_t perSegment = slots < kSegmentSlots ? slots : kSegmentSlots;
    const size_t count = slots / perSegment;
    unsigned bits = 0;
    while ((size_t{1} << bits) < count) ++bits;
    segmentShift_ = bits == 0 ? 64 : 64 - bits;
    indexSlots_ = slots;
    segments_.clear();
    segments_.reserve(count);
    for (size_t i = 0; i < count; ++i) segments_.emplace_back(perSegment);
    for (size_t i = 0; i < count_; ++i) IndexAdd(Hash((*this)[static_cast<int>(i)].name), static_cast<int>(i));
}

void FieldArray::Append(const Field& field) { Append(Field(field)); }

void FieldArray::Append(Field&& field) {
    if (count_ % kChunk == 0) {
        chunks_.push_back(NewChunk());
    } else if (chunks_.back().use_count() > 1) {
        chunks_.back() = std::make_shared<Chunk>(*chunks_.back());
    }
    chunks_.back()->push_back(std::move(field));
    ++count_;
    const Field& added = chunks_.back()->back();
    nameBits_ |= NameBit(added.name);
    if (!segments_.empty()) {
        // At most half the slots in use overall.
        const size_t h = Hash(added.name);
        if (count_ * 2 > indexSlots_) {
            Rehash(indexSlots_ * 2);
        } else {
            IndexAdd(h, static_cast<int>(count_ - 1));
        }
    } else if (count_ >= kIndexFrom) {
        Rehash(32);
    }
}

// Writes to the first field of that name only; later duplicates keep their values. At clones a
// shared chunk, so copies of the array do not see the change.
int FieldArray::Set(const Field& field) {
    int i = Find(field.name);
    if (i >= 0) {
        Field& f = At(i);
        f.value.kind = field.value.kind;
        f.value.text = field.value.text;
        // A FUNCTION value's script identity travels with it.
        if (field.value.kind == Kind::FUNCTION) f.value.aux = field.value.aux;
        return i;
    }
    Append(field);
    return Count() - 1;
}

int FieldArray::Set(Field&& field) {
    int i = Find(field.name);
    if (i >= 0) {
        Field& f = At(i);
        f.value.kind = field.value.kind;
        f.value.text = std::move(field.value.text);
        if (field.value.kind == Kind::FUNCTION) f.value.aux = field.value.aux;
        return i;
    }
    Append(std::move(field));
    return Count() - 1;
}

// Replaces the whole token of an existing entry, but leaves its name and source as they were.
int FieldArray::SetWhole(Field&& field) {
    int i = Find(field.name);
    if (i >= 0) {
        At(i).value = std::move(field.value);
        return i;
    }
    Append(std::move(field));
    return Count() - 1;
}

int FieldArray::SetWhole(const Field& field) { return SetWhole(Field(field)); }

int FieldArray::SetTraced(const Field& field, int row) {
    int i = Set(field);
    if (TraceOn(3)) {
        Trace(3, 1, L"FieldArray::SetTraced() " + field.name + L" = " + field.value.text +
                        L" [" + KindName(field.value.kind) + L"] row " + IntText(row));
    }
    return i;
}

int FieldArray::SetTraced(Field&& field, int row) {
    const int i = Set(std::move(field));
    if (TraceOn(3)) {
        // Name, kind and text as given: the stored field holds them now.
        const Field& stored = (*this)[i];
        Trace(3, 1, L"FieldArray::SetTraced() " + stored.name + L" = " + stored.value.text +
                        L" [" + KindName(stored.value.kind) + L"] row " + IntText(row));
    }
    return i;
}

void FieldArray::Add(const Field& field, int count) {
    for (int i = 0; i < count; ++i) Append(field);
}

void FieldArray::RemoveAt(int index) {
    if (index < 0 || index >= Count()) {
        ReportBadIndex("FieldArray");
        return;
    }
    // Later positions all shift down by one, so chunks and index are rebuilt from a flat copy. The
    // cost grows with the whole array, not with the distance to its end.
    std::vector<Field> all = ToVector();
    all.erase(all.begin() + index);
    Clear();
    for (const Field& f : all) Append(f);
}

void FieldArray::Truncate(int n) {
    if (n < 0) n = 0;
    const size_t keep = static_cast<size_t>(n);
    if (keep >= count_) return;
    const size_t full = keep / kChunk, rest = keep % kChunk;
    chunks_.resize(full + (rest ? 1 : 0));
    if (rest) {
        std::shared_ptr<Chunk>& c = chunks_.back();
        if (c.use_count() > 1) c = std::make_shared<Chunk>(*c);
        c->resize(rest);
    }
    count_ = keep;
    if (keep == 0) nameBits_ = 0;
    if (!segments_.empty()) {
        if (count_ >= kIndexFrom) {
            Rehash(indexSlots_);
        } else {
            segments_.clear();
            segmentShift_ = 64;
            indexSlots_ = 0;
        }
    }
}

void FieldArray::Clear() {
    ReleaseChunks();
    segments_.clear();
    segmentShift_ = 64;
    indexSlots_ = 0;
    count_ = 0;
    nameBits_ = 0;
}
