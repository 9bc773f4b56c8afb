// The entries of a table: key and value pairs in insertion order, stored
// compactly. An entry whose value is a plain decimal NUMBER (or any other
// value whose text is one, such as a TABLE's identifier) and whose key is a
// plain decimal integer, or a short word (kept once per process in a pool
// of key names, by number), takes 20 bytes and no allocation; any other
// entry keeps a whole Field beside. Integer keys that follow each other from
// the first entry on (an array filled by a loop) are found by their distance
// from the first key; beyond a few other entries an open-addressed index of
// positions (each with a tag of its key's hash) finds a key without a scan.
// A removed entry leaves a gap that positions step over (kept in order with
// a count of live entries per block), and the gaps are closed up once they
// are half of the entries: removing costs O(1) on average.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/BlockPool.h"
#include "runtime/Field.h"

// The decimal integer a text is written as, when it is exactly its "%i"
// form (no sign but a minus, no leading zero, within 32 bits).
inline bool PlainInteger(const std::wstring& text, int32_t& value) {
    const size_t n = text.size();
    if (n - 1 >= 11) return false;  // empty, or longer than any 32-bit integer
    const wchar_t* d = text.data();
    const bool negative = d[0] == L'-';
    size_t i = negative ? 1 : 0;
    if (i == n) return false;
    uint32_t c = static_cast<uint32_t>(d[i]) - static_cast<uint32_t>(L'0');
    // No leading zero, except "0" itself (and no "-0").
    if (c > 9 || (c == 0 && (n - i > 1 || negative))) return false;
    uint64_t v = c;
    for (++i; i < n; ++i) {
        c = static_cast<uint32_t>(d[i]) - static_cast<uint32_t>(L'0');
        if (c > 9) return false;
        v = v * 10 + c;
    }
    if (v > (negative ? uint64_t{2147483648u} : uint64_t{2147483647u})) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

// The entries themselves (copied deeply); EntryArray shares them.
class EntryStore {
public:
    EntryStore() = default;
    EntryStore(const EntryStore& o);
    EntryStore(EntryStore&& o) noexcept;
    EntryStore& operator=(const EntryStore& o);
    EntryStore& operator=(EntryStore&& o) noexcept;
    ~EntryStore() = default;

    int Count() const { return static_cast<int>(count_ - dead_); }
    bool Empty() const { return Count() == 0; }
    // The entry at i, built from its compact form (a copy).
    Field operator[](int i) const;
    // Its parts, without building the rest.
    std::wstring NameAt(int i) const;
    Token ValueAt(int i) const;
    // The value at i written over out, whose text keeps its storage (a read
    // into the same token again and again allocates nothing).
    void ValueInto(int i, Token& out) const;
    // A whole entry's kind is its Field's (written in place through At).
    int KindAt(int i) const {
        const Entry& e = Slot(i);
        return e.full == kWhole ? Full(e.value).value.kind : e.kind;
    }
    // The value at i as its integer, where it is held as one (its text is
    // then that integer's canonical text); false otherwise.
    bool IntegerValueAt(int i, int32_t& value) const {
        const Entry& e = Slot(i);
        if (e.full == kWhole) return false;
        value = e.value;
        return true;
    }
    // The value at i, held as an integer, made another integer (kind, row
    // and aux kept), as SetValueAt with that integer's text would.
    void SetIntegerValueAt(int i, int32_t value) { Slot(i).value = value; }
    // The integer reading of the key (TextToInt), without building its text.
    int32_t KeyNumberAt(int i) const;
    // The entry at i for writing in place (its name must not change); valid
    // until the next change of the array.
    Field& At(int i);

    class Iterator {
    public:
        Iterator(const EntryStore* a, int i) : a_(a), i_(i) {}
        Field operator*() const { return (*a_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return i_ != o.i_; }
        bool operator==(const Iterator& o) const { return i_ == o.i_; }

    private:
        const EntryStore* a_;
        int i_;
    };
    struct Range {
        const EntryStore* a;
        Iterator begin() const { return Iterator(a, 0); }
        Iterator end() const { return Iterator(a, a->Count()); }
    };
    Range Items() const { return Range{this}; }
    std::vector<Field> ToVector() const;

    // Index of the entry with exactly this key, or -1.
    int Find(const std::wstring& name) const;
    // The same, telling whether the key is a plain integer (and which), for
    // an append that follows.
    int Find(const std::wstring& name, bool& numeric, int32_t& number) const;
    // As FieldArray::Set: kind and text of an existing entry (row, aux and
    // source kept; a FUNCTION's aux travels), or appended.
    int Set(const Field& field);
    // Row, aux, kind and text of an existing entry, or appended.
    int SetWhole(Field&& field);
    int SetWhole(const Field& field) { return SetWhole(Field(field)); }
    // Row, aux, kind and text of the entry at i replaced.
    void SetValueAt(int i, Token&& value);
    // The whole entry at i replaced (name and source included).
    void Put(int i, Field field);
    void Append(Field field);
    // The same for a key Find has just read (numeric, number).
    void AppendFound(Field&& field, bool numeric, int32_t number);
    // Removes the entry at i; a bad index is reported and changes nothing.
    void RemoveAt(int i);
    void Truncate(int n);
    void Clear();

private:
    friend class KeptEntries;
    // One entry. full: kCompact (key and value are the numbers), kNamed (key
    // is the number of its name in the pool of key names, value a number) or
    // kWhole (value indexes full_, which holds the whole Field; key and row
    // then hold the hash of its key, so that the index is rebuilt without
    // hashing texts).
    struct Entry {
        int32_t key;
        int32_t value;
        int32_t row;
        int32_t aux;
        uint8_t kind;
        uint8_t full;
    };
    static constexpr size_t kChunkBits = 10;
    static constexpr size_t kChunk = size_t{1} << kChunkBits;
    static constexpr size_t kIndexFrom = 8;
    static constexpr uint8_t kCompact = 0;
    static constexpr uint8_t kWhole = 1;
    static constexpr uint8_t kGap = 2;  // Entry::full of a removed entry's place
    static constexpr uint8_t kNamed = 3;

    // Entries by position (gaps not counted) and by place (gaps counted).
    const Entry& Slot(int i) const { return Ent(Place(i)); }
    Entry& Slot(int i) { return Ent(Place(i)); }
    const Entry& Ent(size_t k) const { return chunks_.At(k); }
    Entry& Ent(size_t k) { return chunks_.At(k); }
    size_t Place(int i) const { return dead_ == 0 ? static_cast<size_t>(i) : PlaceWithGaps(i); }
    int Position(size_t place) const { return dead_ == 0 ? static_cast<int>(place) : PositionWithGaps(place); }
    size_t PlaceWithGaps(int i) const;
    int PositionWithGaps(size_t place) const;
    // Live entries in the blocks before block c (a Fenwick tree over blocks).
    size_t LiveBefore(size_t c) const;
    void AddLive(size_t c, int delta);
    void CloseGaps();
    // The entry made from a field (its Field kept in full_ when it is not compact).
    Entry Make(Field&& field);
    Entry Make(Field&& field, bool numeric, int32_t number);
    int32_t Keep(Field&& field);
    void Release(Entry& e);
    void PushEntry(const Entry& e);
    size_t HashAt(size_t place) const;
    static void KeepHash(Entry& e, size_t hash);
    bool SameKey(size_t place, const std::wstring& name, bool numeric, int32_t number) const;
    void IndexAdd(size_t hash, size_t place);
    // Takes the slot of the entry at place out of the index (before the entry goes).
    void IndexRemove(size_t place);
    void Rehash(size_t slots);
    // The run ends before place (its places enter the index).
    void CutRun(size_t place);
    // The run measured again (after the places moved).
    void FindRun();

    // The blocks of kChunk entries each, the last one growing; the first is
    // held in place (most tables have one block: no list of blocks for them).
    class Chunks {
    public:
        Chunks() = default;
        Chunks(const Chunks&) = default;
        Chunks& operator=(const Chunks&) = default;
        Chunks(Chunks&& o) noexcept : first_(std::move(o.first_)), more_(std::move(o.more_)), n_(o.n_) { o.Reset(); }
        Chunks& operator=(Chunks&& o) noexcept {
            if (this != &o) {
                first_ = std::move(o.first_);
                more_ = std::move(o.more_);
                n_ = o.n_;
                o.Reset();
            }
            return *this;
        }
        size_t size() const { return n_; }
        bool empty() const { return n_ == 0; }
        std::vector<Entry>& operator[](size_t c) { return c == 0 ? first_ : more_[c - 1]; }
        const std::vector<Entry>& operator[](size_t c) const { return c == 0 ? first_ : more_[c - 1]; }
        std::vector<Entry>& back() { return (*this)[n_ - 1]; }
        Entry& At(size_t k) { return k < kChunk ? first_[k] : more_[(k >> kChunkBits) - 1][k & (kChunk - 1)]; }
        const Entry& At(size_t k) const {
            return k < kChunk ? first_[k] : more_[(k >> kChunkBits) - 1][k & (kChunk - 1)];
        }
        void emplace_back() {
            if (n_ == 0) first_.clear();
            else more_.emplace_back();
            ++n_;
        }
        void emplace_back(std::vector<Entry>&& c) {
            if (n_ == 0) first_ = std::move(c);
            else more_.push_back(std::move(c));
            ++n_;
        }
        void resize(size_t n) {
            if (n == 0) {
                clear();
                return;
            }
            if (n_ == 0) first_.clear();
            more_.resize(n - 1);
            n_ = n;
        }
        void clear() {
            std::vector<Entry>().swap(first_);
            more_.clear();
            n_ = 0;
        }

    private:
        void Reset() {
            first_.clear();
            more_.clear();
            n_ = 0;
        }
        std::vector<Entry> first_;
        std::vector<std::vector<Entry>> more_;
        size_t n_ = 0;
    };
    Chunks chunks_;
    size_t count_ = 0;                        // places, gaps included
    // Whole entries, by Entry::value, in blocks of kChunk (the last one growing).
    std::vector<std::vector<Field>> full_;
    size_t fullCount_ = 0;
    Field& Full(int32_t k) { return full_[static_cast<size_t>(k) >> kChunkBits][static_cast<size_t>(k) & (kChunk - 1)]; }
    const Field& Full(int32_t k) const {
        return full_[static_cast<size_t>(k) >> kChunkBits][static_cast<size_t>(k) & (kChunk - 1)];
    }
    std::vector<int32_t> freeFull_;             // unused places of full_
    // Slots: position + 1 in the low half (0: empty), the hash's high half above.
    std::vector<uint64_t> index_;
    // Gaps left by removed entries (kept only while there are some).
    size_t dead_ = 0;
    // The run: the first dense_ places hold compact entries (or gaps) whose
    // keys are denseBase_, denseBase_ + 1, ... in order (an array filled by
    // a loop). A key there is found by its distance from denseBase_, and
    // those places stay out of the index.
    size_t dense_ = 0;
    int32_t denseBase_ = 0;
    std::vector<std::array<uint64_t, kChunk / 64>> gaps_;  // per block, a bit per gap
    std::vector<int32_t> live_;                             // Fenwick tree of live entries per block
};

// A table's entries: copies share one EntryStore, and the first write
// through a shared one copies it (a copy made for a call or kept as an old
// version costs nothing until written).
class EntryArray {
public:
    int Count() const { return p_ ? p_->Count() : 0; }
    bool Empty() const { return Count() == 0; }
    Field operator[](int i) const { return p_->operator[](i); }
    std::wstring NameAt(int i) const { return p_->NameAt(i); }
    Token ValueAt(int i) const { return p_->ValueAt(i); }
    void ValueInto(int i, Token& out) const { p_->ValueInto(i, out); }
    int KindAt(int i) const { return p_->KindAt(i); }
    bool IntegerValueAt(int i, int32_t& value) const { return p_->IntegerValueAt(i, value); }
    int32_t KeyNumberAt(int i) const { return p_->KeyNumberAt(i); }
    // The same for a value IntegerValueAt reads.
    void SetIntegerValueAt(int i, int32_t value) { Mut().SetIntegerValueAt(i, value); }
    Field& At(int i) { return Mut().At(i); }
    EntryStore::Range Items() const { return Get().Items(); }
    std::vector<Field> ToVector() const { return Get().ToVector(); }
    int Find(const std::wstring& name) const { return p_ ? p_->Find(name) : -1; }
    int Find(const std::wstring& name, bool& numeric, int32_t& number) const {
        if (p_) return p_->Find(name, numeric, number);
        numeric = PlainInteger(name, number);
        return -1;
    }
    int Set(const Field& field) { return Mut().Set(field); }
    int SetWhole(Field&& field) { return Mut().SetWhole(std::move(field)); }
    int SetWhole(const Field& field) { return Mut().SetWhole(Field(field)); }
    void SetValueAt(int i, Token&& value) { Mut().SetValueAt(i, std::move(value)); }
    void Put(int i, Field field) { Mut().Put(i, std::move(field)); }
    void Append(Field field) { Mut().Append(std::move(field)); }
    void AppendFound(Field&& field, bool numeric, int32_t number) {
        Mut().AppendFound(std::move(field), numeric, number);
    }
    void RemoveAt(int i) { Mut().RemoveAt(i); }
    void Truncate(int n) {
        if (n < Count()) Mut().Truncate(n);
    }
    void Clear() { p_.reset(); }

private:
    friend class KeptEntries;
    const EntryStore& Get() const;
    EntryStore& Mut();
    std::shared_ptr<EntryStore> p_;
};

// Entries kept aside in order, each under a position and a tag of the
// caller's (an old version's previous values): an entry of integers takes
// 24 bytes, any other keeps its whole Field beside.
class KeptEntries {
public:
    size_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // Keeps entry i of from as it is now.
    void Keep(const EntryArray& from, int i, int position, uint8_t tag);
    // Keeps no entry, only the position and the tag.
    void KeepNone(int position, uint8_t tag);
    int PositionAt(size_t k) const { return At(k).position; }
    uint8_t TagAt(size_t k) const { return At(k).tag; }
    // The entry kept at k (taken out: asked once).
    Field Take(size_t k);
    void Clear();
    // Empties the list, keeping a short list's storage for the next use.
    void Reset();

private:
    struct Item {
        int32_t position;
        int32_t key;    // compact: the key's number; full: unused
        int32_t value;  // compact: the value's number; full: the place in fulls_
        int32_t row;
        int32_t aux;
        uint8_t kind;
        uint8_t tag;
        uint8_t full;  // 1: fulls_[value] holds the entry, 2: no entry, 3: key is a pooled name
    };
    // In blocks of kBlock items (no copy of the whole list as it grows).
    static constexpr size_t kBlockBits = 12;
    static constexpr size_t kBlock = size_t{1} << kBlockBits;
    const Item& At(size_t k) const { return items_[k >> kBlockBits][k & (kBlock - 1)]; }
    // A new item at the end (its fields the caller's to set).
    Item& Push();
    std::vector<std::vector<Item>> items_;
    size_t count_ = 0;
    std::vector<Field> fulls_;
};

// A bit per position (grown as positions come).
class PositionMarks {
public:
    // True when position was not marked yet (it is now).
    bool Mark(int position) {
        const size_t p = static_cast<size_t>(position), w = p >> 6;
        if (w >= bits_.size()) Grow(w);
        const uint64_t bit = uint64_t{1} << (p & 63);
        if (bits_[w] & bit) return false;
        bits_[w] |= bit;
        return true;
    }
    void Unmark(int position) {
        const size_t p = static_cast<size_t>(position), w = p >> 6;
        if (w < bits_.size()) bits_[w] &= ~(uint64_t{1} << (p & 63));
    }
    void Clear() { std::vector<uint64_t>().swap(bits_); }

private:
    void Grow(size_t w);
    std::vector<uint64_t> bits_;
};

