/*
 * Stores a table's key/value entries in small fixed-size records: integers are kept as numbers,
 * repeated key names as numbers into a shared pool, and whatever does not fit as a whole Field in
 * a side store. A lookup tries a run of consecutive integer keys first, where the key gives the
 * place, then a short scan or a hash index. Removal leaves a gap so that places stay put; a
 * position (what callers count) and a place (where the record lies) therefore differ until the
 * gaps are closed. A change that breaks the run, moves places or renames a key must bring the run
 * and the index up to date in the same step. EntryArray shares one store among its copies until a
 * write, and KeptEntries holds previous entries in the same compact form.
 */
#include "runtime/TableEntries.h"

#include <algorithm>
#include <functional>

#include "support/Errors.h"

namespace {
// Find masks off the low bits for the slot and compares the upper 32 as a tag, so the shift folds
// high bits down to serve both. The cast through uint32_t keeps a negative key from being
// sign-extended.
size_t MixNumber(int32_t k) {
    uint64_t x = static_cast<uint32_t>(k);
    x *= 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(x ^ (x >> 29));
}

// The key names of compact entries, each kept once by number (never
// removed: a program's keys are few; past the limit, or for long names,
// entries keep their whole Field instead). A name's storage never moves
// once it is added.
class KeyNames {
public:
    static constexpr size_t kLongest = 24;
    const std::wstring& Text(int32_t k) const { return At(k).text; }
    size_t Hash(int32_t k) const { return At(k).hash; }
    int32_t Number(int32_t k) const { return At(k).number; }
    // The number of name (hash its std::hash), added when new (taking the
    // text from name); -1 when it cannot be kept (name left as it is).
    int32_t Intern(std::wstring& name, size_t hash) {
        // Linear probing ends because at most half the slots are in use: the 513th name already
        // turns 1024 slots into 2048. The size stays a power of two, which the mask needs.
        if (name.size() > kLongest) return -1;
        if (slots_.empty()) slots_.assign(1024, 0);
        const size_t mask = slots_.size() - 1;
        size_t s = hash & mask;
        for (;; s = (s + 1) & mask) {
            const int32_t at = slots_[s];
            if (at == 0) break;
            const Name& n = At(at - 1);
            if (n.hash == hash && SameName(n.text, name)) return at - 1;
        }
        // Tested only after the probe, so a name that is already known is still found once all 64
        // * 1024 places are taken.
        if (count_ >= kBlocks * kBlock) return -1;
        const size_t b = count_ >> kBlockBits;
        if (!blocks_[b]) blocks_[b].reset(new Name[kBlock]);
        Name& n = blocks_[b][count_ & (kBlock - 1)];
        // Read before the move below empties name.
        n.number = TextToInt(name);
        n.text = std::move(name);
        n.hash = hash;
        const int32_t k = static_cast<int32_t>(count_++);
        // Stored as number + 1 because 0 marks an empty slot. Grow, which rebuilds from the
        // blocks, needs count_ to include the new name already.
        slots_[s] = k + 1;
        if (count_ * 2 > slots_.size()) Grow();
        return k;
    }

private:
    struct Name {
        std::wstring text;
        size_t hash = 0;
        int32_t number = 0;
    };
    static constexpr size_t kBlockBits = 10;
    static constexpr size_t kBlock = size_t{1} << kBlockBits;
    static constexpr size_t kBlocks = 64;
    // Number 2500 lies in block 2 at 2500 - 2048 = 452. Blocks are allocated whole and stay where
    // they are, so a reference from Text outlives later additions.
    const Name& At(int32_t k) const {
        const size_t i = static_cast<size_t>(k);
        return blocks_[i >> kBlockBits][i & (kBlock - 1)];
    }
    // The names are known to differ, so each goes into the first empty slot by its stored hash,
    // with no text compared.
    void Grow() {
        std::vector<int32_t> slots(slots_.size() * 2, 0);
        const size_t mask = slots.size() - 1;
        for (size_t k = 0; k < count_; ++k) {
            size_t s = At(static_cast<int32_t>(k)).hash & mask;
            while (slots[s] != 0) s = (s + 1) & mask;
            slots[s] = static_cast<int32_t>(k) + 1;
        }
        slots_ = std::move(slots);
    }
    std::unique_ptr<Name[]> blocks_[kBlocks];
    size_t count_ = 0;
    std::vector<int32_t> slots_;  // number + 1 (0: empty), by hash
};

// Never destroyed: tables of static arrays name their keys at exit.
KeyNames& Names() {
    static KeyNames* names = new KeyNames;
    return *names;
}
}  // namespace

// Places, free list and index are copied as they stand, so each position and index slot means the
// same in the copy.
EntryStore::EntryStore(const EntryStore& o)
    : chunks_(o.chunks_),
      count_(o.count_),
      full_(o.full_),
      fullCount_(o.fullCount_),
      freeFull_(o.freeFull_),
      index_(o.index_),
      dead_(o.dead_),
      dense_(o.dense_),
      denseBase_(o.denseBase_),
      gaps_(o.gaps_),
      live_(o.live_) {}

EntryStore::EntryStore(EntryStore&& o) noexcept
    : chunks_(std::move(o.chunks_)),
      count_(o.count_),
      full_(std::move(o.full_)),
      fullCount_(o.fullCount_),
      freeFull_(std::move(o.freeFull_)),
      index_(std::move(o.index_)),
      dead_(o.dead_),
      dense_(o.dense_),
      denseBase_(o.denseBase_),
      gaps_(std::move(o.gaps_)),
      live_(std::move(o.live_)) {
    // Moving leaves plain counters unchanged, so they are zeroed to make o a usable empty store.
    // denseBase_ may stay: it is set anew whenever a run starts from dense_ == 0.
    o.count_ = 0;
    o.dead_ = 0;
    o.dense_ = 0;
    o.gaps_.clear();
    o.live_.clear();
    o.fullCount_ = 0;
    o.chunks_.clear();
    o.full_.clear();
    o.freeFull_.clear();
    o.index_.clear();
}

EntryStore& EntryStore::operator=(const EntryStore& o) {
    if (this != &o) {
        // The copy is made first, so that if it throws this store still has its old contents.
        EntryStore copy(o);
        *this = std::move(copy);
    }
    return *this;
}

EntryStore& EntryStore::operator=(EntryStore&& o) noexcept {
    if (this != &o) {
        chunks_ = std::move(o.chunks_);
        count_ = o.count_;
        full_ = std::move(o.full_);
        fullCount_ = o.fullCount_;
        freeFull_ = std::move(o.freeFull_);
        index_ = std::move(o.index_);
        dead_ = o.dead_;
        dense_ = o.dense_;
        denseBase_ = o.denseBase_;
        gaps_ = std::move(o.gaps_);
        live_ = std::move(o.live_);
        o.count_ = 0;
        o.dead_ = 0;
        o.dense_ = 0;
        o.gaps_.clear();
        o.live_.clear();
        o.fullCount_ = 0;
        o.chunks_.clear();
        o.full_.clear();
        o.freeFull_.clear();
        o.index_.clear();
    }
    return *this;
}

// Returns a Field built on the spot, so changing it does not change the store; At is the way to
// write. Nothing is lost for compact entries, since Make keeps a field that has a source whole.
Field EntryStore::operator[](int i) const {
    const Entry& e = Slot(i);
    if (e.full == kWhole) return Full(e.value);
    Token v(e.kind, IntText(e.value));
    v.row = e.row;
    v.aux = e.aux;
    return Field(e.full == kNamed ? Names().Text(e.key) : IntText(e.key), std::move(v));
}

std::wstring EntryStore::NameAt(int i) const {
    const Entry& e = Slot(i);
    if (e.full == kNamed) return Names().Text(e.key);
    return e.full == kWhole ? Full(e.value).name : IntText(e.key);
}

Token EntryStore::ValueAt(int i) const {
    const Entry& e = Slot(i);
    if (e.full == kWhole) return Full(e.value).value;
    Token v(e.kind, IntText(e.value));
    v.row = e.row;
    v.aux = e.aux;
    return v;
}

// As ValueAt, but fills a token the caller already has instead of making a new one for each entry
// read.
void EntryStore::ValueInto(int i, Token& out) const {
    const Entry& e = Slot(i);
    if (e.full == kWhole) {
        out = Full(e.value).value;
        return;
    }
    out.kind = e.kind;
    out.row = e.row;
    out.aux = e.aux;
    IntTextInto(e.value, out.text);
}

// For a named key the reading was worked out once, when the name was interned; a whole entry's
// name is read again at each call.
int32_t EntryStore::KeyNumberAt(int i) const {
    const Entry& e = Slot(i);
    if (e.full == kNamed) return Names().Number(e.key);
    return e.full == kWhole ? TextToInt(Full(e.value).name) : e.key;
}

EntryStore::Entry EntryStore::Make(Field&& field) {
    int32_t k = 0;
    const bool numeric = PlainInteger(field.name, k);
    return Make(std::move(field), numeric, k);
}

// Picks the smallest form that can give the field back. Key 7 with value 12 becomes kCompact, key
// "hp" with value 12 becomes kNamed, and a value that is no plain integer, or a field with a
// source, becomes kWhole. This relies on IntText returning exactly the text that PlainInteger
// accepted.
EntryStore::Entry EntryStore::Make(Field&& field, bool numeric, int32_t k) {
    Entry e{};
    int32_t v;
    e.kind = static_cast<uint8_t>(field.value.kind);
    if (field.source.empty() && PlainInteger(field.value.text, v)) {
        if (numeric) {
            e.key = k;
            e.full = kCompact;
        } else {
            const size_t hash = std::hash<std::wstring>()(field.name);
            // On success the name may have been moved into the pool. On -1 it is untouched, so the
            // field can still be kept whole below.
            k = Names().Intern(field.name, hash);
            if (k < 0) {
                KeepHash(e, hash);
                e.value = Keep(std::move(field));
                e.full = kWhole;
                return e;
            }
            e.key = k;
            e.full = kNamed;
        }
        e.value = v;
        e.row = field.value.row;
        e.aux = field.value.aux;
        return e;
    }
    // The hash must be the one Find computes for this key, MixNumber for an integer and std::hash
    // for other names, or the indexed entry would not be found.
    KeepHash(e, numeric ? MixNumber(k) : std::hash<std::wstring>()(field.name));
    e.value = Keep(std::move(field));
    e.full = kWhole;
    return e;
}

// Returns the place of the field in full_. Freed places are reused first; fullCount_ counts the
// places ever opened, not those in use, so it does not go down on Release. The first block starts
// with room for one, as it may be all a table needs, and can move its fields as it grows.
int32_t EntryStore::Keep(Field&& field) {
    if (!freeFull_.empty()) {
        const int32_t place = freeFull_.back();
        freeFull_.pop_back();
        Full(place) = std::move(field);
        return place;
    }
    if (fullCount_ % kChunk == 0) {
        full_.emplace_back();
        full_.back().reserve(fullCount_ == 0 ? 1 : kChunk);
    }
    full_.back().push_back(std::move(field));
    return static_cast<int32_t>(fullCount_++);
}

// Gives the field's place back and drops its texts. The entry is left marked kCompact with hash
// halves in key and row, so the caller must overwrite it, mark it a gap or drop it at once.
void EntryStore::Release(Entry& e) {
    if (e.full != kWhole) return;
    Full(e.value) = Field();
    freeFull_.push_back(e.value);
    e.full = kCompact;
}

// Gives a writable Field, turning the entry whole if it was not. The value may be changed through
// the reference but not the name: neither the stored hash nor the index would follow.
Field& EntryStore::At(int i) {
    Entry& e = Slot(i);
    if (e.full != kWhole) {
        // The run holds compact entries only, so it must end before this place. A named entry is
        // never part of it.
        if (e.full == kCompact) CutRun(Place(i));
        // Kept whole from now on: the caller writes through the reference.
        const int32_t place = Keep((*this)[i]);
        Entry& again = Slot(i);
        // The hash equals the one the entry had in its former form, so an index slot that already
        // points here stays right.
        KeepHash(again, again.full == kNamed ? Names().Hash(again.key) : MixNumber(again.key));
        again.value = place;
        again.full = kWhole;
    }
    return Full(e.value);
}

std::vector<Field> EntryStore::ToVector() const {
    std::vector<Field> out;
    out.reserve(count_);
    for (int i = 0; i < Count(); ++i) out.push_back((*this)[i]);
    return out;
}

size_t EntryStore::HashAt(size_t place) const {
    const Entry& e = Ent(place);
    if (e.full == kCompact) return MixNumber(e.key);
    if (e.full == kNamed) return Names().Hash(e.key);
    // A whole entry keeps its key's hash where a compact one keeps numbers.
    return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(e.row)) << 32) |
                               static_cast<uint32_t>(e.key));
}

// Low half in key, high half in row; HashAt joins them in the same order.
void EntryStore::KeepHash(Entry& e, size_t hash) {
    const uint64_t h = static_cast<uint64_t>(hash);
    e.key = static_cast<int32_t>(static_cast<uint32_t>(h));
    e.row = static_cast<int32_t>(static_cast<uint32_t>(h >> 32));
}

// An integer key is never interned, since Make tests for it first, so compact and named entries
// can be told apart without reading text. In a whole entry key holds part of the hash, hence the
// comparison by name. Gaps must be ruled out before Full is called.
bool EntryStore::SameKey(size_t place, const std::wstring& name, bool numeric, int32_t number) const {
    const Entry& e = Ent(place);
    if (e.full == kCompact) return numeric && e.key == number;
    if (e.full == kNamed) return !numeric && SameName(Names().Text(e.key), name);
    if (e.full == kGap) return false;
    return SameName(Full(e.value).name, name);
}

int EntryStore::Find(const std::wstring& name) const {
    int32_t number = 0;
    bool numeric;
    return Find(name, numeric, number);
}

// Returns the position or -1. numeric and number are handed back so that AppendFound can add a
// missing key without parsing it again.
int EntryStore::Find(const std::wstring& name, bool& numeric, int32_t& number) const {
    numeric = PlainInteger(name, number);
    if (numeric && dense_ > 0) {
        // In the run of integer keys from the first entry on, the key's
        // distance from the first key is its place; a gap there leaves the
        // places past the run to search (the key may have come back there).
        const long long offset = static_cast<long long>(number) - denseBase_;
        // With a run 10, 11, 12 the base is 10, and key 12 gives offset 2, its place. The 64-bit
        // subtraction cannot overflow for keys far apart.
        if (offset >= 0 && offset < static_cast<long long>(dense_)) {
            const Entry& e = Ent(static_cast<size_t>(offset));
            if (!e.full && e.key == number) return Position(static_cast<size_t>(offset));
        }
    }
    // No index means few places past the run, so they are scanned. The run itself can be skipped:
    // an integer was looked up there above, and it holds no other kind of key.
    if (index_.empty()) {
        for (size_t k = dense_; k < count_; ++k)
            if (SameKey(k, name, numeric, number)) return Position(k);
        return -1;
    }
    const size_t mask = index_.size() - 1;
    const size_t h = numeric ? MixNumber(number) : std::hash<std::wstring>()(name);
    const uint32_t tag = static_cast<uint32_t>(static_cast<uint64_t>(h) >> 32);
    for (size_t s = h & mask;; s = (s + 1) & mask) {
        const uint64_t slot = index_[s];
        const uint32_t at = static_cast<uint32_t>(slot);
        if (at == 0) return -1;
        // A slot holds the hash's upper 32 bits and place + 1. Comparing the tag first passes over
        // most other keys without touching their entries.
        if (static_cast<uint32_t>(slot >> 32) != tag) continue;
        const size_t p = at - 1;
        if (SameKey(p, name, numeric, number)) return Position(p);
    }
}

// Needs an index with an empty slot and does not look for a duplicate; the callers see to both.
void EntryStore::IndexAdd(size_t hash, size_t place) {
    const size_t mask = index_.size() - 1;
    size_t s = hash & mask;
    while (static_cast<uint32_t>(index_[s]) != 0) s = (s + 1) & mask;
    const uint64_t tag = static_cast<uint64_t>(hash) >> 32;
    index_[s] = (tag << 32) | (static_cast<uint32_t>(place) + 1);
}

// Must run while the entry still holds its key, because the hash that leads to its slot is read
// from it.
void EntryStore::IndexRemove(size_t place) {
    if (index_.empty()) return;
    const size_t mask = index_.size() - 1;
    size_t s = HashAt(place) & mask;
    for (;; s = (s + 1) & mask) {
        const uint32_t at = static_cast<uint32_t>(index_[s]);
        if (at == 0) return;
        if (at == place + 1) break;
    }
    // Slots after it that may move back into the hole do (a key removed and
    // added again at every pass leaves no chain of dead slots behind).
    size_t hole = s;
    for (size_t j = (hole + 1) & mask;; j = (j + 1) & mask) {
        const uint64_t slot = index_[j];
        const uint32_t at = static_cast<uint32_t>(slot);
        if (at == 0) break;
        const size_t home = HashAt(at - 1) & mask;
        // A slot may move back only if the hole is not before its home, or a probe from home would
        // miss it. With the hole at 5 and a slot at 7, home 5 moves (2 >= 2) and home 6 stays (1 <
        // 2).
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            index_[hole] = slot;
            hole = j;
        }
    }
    index_[hole] = 0;
}

// Rebuilds the index over the places past the run, with at least the given number of slots and at
// least twice the indexed places: 20 places need 64 slots, as 32 is below 40. With few places it
// frees the index, and Find scans instead.
void EntryStore::Rehash(size_t slots) {
    const size_t indexed = count_ - dense_;
    if (indexed <= kIndexFrom) {
        std::vector<uint64_t>().swap(index_);
        return;
    }
    size_t n = 32;
    while (n < slots || n < indexed * 2) n *= 2;
    index_.assign(n, 0);
    for (size_t k = dense_; k < count_; ++k)
        if (Ent(k).full != kGap) IndexAdd(HashAt(k), k);
}

// Adds e at the end without checking that its key is new; callers have to know that.
void EntryStore::PushEntry(const Entry& e) {
    if (count_ % kChunk == 0) {
        chunks_.emplace_back();
        chunks_.back().reserve(count_ == 0 ? 4 : kChunk);
    }
    chunks_.back().push_back(e);
    ++count_;
    // The gap bitmaps and live counts exist only while there are gaps, and must then cover each
    // new entry.
    if (dead_ > 0) {
        const size_t c = (count_ - 1) >> kChunkBits;
        if (c == gaps_.size()) {
            // A new block: its node of the tree sums the blocks it covers.
            gaps_.emplace_back();
            gaps_.back().fill(0);
            // In this tree node k covers the low blocks that end with block c, low being k's
            // lowest set bit. For c = 3, k = 4 and low = 4, so the node gets the new entry plus
            // the live ones of blocks 0 to 2.
            const size_t k = c + 1, low = k & (~k + 1);
            live_.push_back(static_cast<int32_t>(1 + LiveBefore(c) - LiveBefore(k - low)));
        } else {
            AddLive(c, 1);
        }
    }
    // The key must be exactly base + place, compared in 64 bits so that a run reaching the largest
    // int32_t does not wrap.
    if (dense_ + 1 == count_ && !e.full &&
        (dense_ == 0 || static_cast<long long>(e.key) == static_cast<long long>(denseBase_) + static_cast<long long>(dense_))) {
        // The run of integer keys goes on (it needs no index).
        if (dense_ == 0) denseBase_ = e.key;
        ++dense_;
        return;
    }
    const size_t indexed = count_ - dense_;
    if (indexed <= kIndexFrom) return;
    // At most half the slots in use (gaps count).
    if (index_.empty() || indexed * 2 > index_.size()) Rehash(index_.size() * 2);
    else IndexAdd(HashAt(count_ - 1), count_ - 1);
}

// Ends the run before place. Called before an entry of the run changes its key or form, since Find
// trusts the run's places without an index.
void EntryStore::CutRun(size_t place) {
    if (place >= dense_) return;
    const size_t to = dense_;
    dense_ = place;
    // The places leaving the run enter the index (one by one: a run cut
    // again and again from its end costs each place once).
    const size_t indexed = count_ - dense_;
    if (indexed <= kIndexFrom) return;
    if (index_.empty() || indexed * 2 > index_.size()) {
        Rehash(index_.size() * 2);
        return;
    }
    for (size_t k = place; k < to; ++k)
        if (Ent(k).full != kGap) IndexAdd(HashAt(k), k);
}

// Finds the longest run from place 0 anew. A first entry that is not compact means no run at all.
void EntryStore::FindRun() {
    dense_ = 0;
    if (count_ == 0 || Ent(0).full) return;
    denseBase_ = Ent(0).key;
    size_t k = 1;
    for (; k < count_; ++k) {
        const Entry& e = Ent(k);
        if (e.full || static_cast<long long>(e.key) != static_cast<long long>(denseBase_) + static_cast<long long>(k)) break;
    }
    dense_ = k;
}

void EntryStore::Append(Field field) { PushEntry(Make(std::move(field))); }

// For a key that Find has just reported missing, with the numeric and number it gave.
void EntryStore::AppendFound(Field&& field, bool numeric, int32_t number) {
    PushEntry(Make(std::move(field), numeric, number));
}

// Changes kind and text only: an existing entry keeps its row, and its aux too unless the new
// value is a FUNCTION. SetWhole replaces the whole value token instead.
int EntryStore::Set(const Field& field) {
    const int i = Find(field.name);
    if (i < 0) {
        Append(field);
        return Count() - 1;
    }
    Entry& e = Slot(i);
    int32_t v;
    // Writing the number in place leaves key and form alone, so neither run nor index is affected.
    // A whole entry stays whole even when it is given an integer.
    if (e.full != kWhole && PlainInteger(field.value.text, v)) {
        e.value = v;
        e.kind = static_cast<uint8_t>(field.value.kind);
        if (field.value.kind == Kind::FUNCTION) e.aux = field.value.aux;
        return i;
    }
    Field& f = At(i);
    f.value.kind = field.value.kind;
    f.value.text = field.value.text;
    if (field.value.kind == Kind::FUNCTION) f.value.aux = field.value.aux;
    return i;
}

int EntryStore::SetWhole(Field&& field) {
    const int i = Find(field.name);
    if (i < 0) {
        Append(std::move(field));
        return Count() - 1;
    }
    SetValueAt(i, std::move(field.value));
    return i;
}

void EntryStore::SetValueAt(int i, Token&& value) {
    Entry& e = Slot(i);
    int32_t v;
    if (e.full != kWhole && PlainInteger(value.text, v)) {
        e.value = v;
        e.kind = static_cast<uint8_t>(value.kind);
        // Allowed only because the entry is not whole: there row holds half of the key's hash.
        e.row = value.row;
        e.aux = value.aux;
        return;
    }
    At(i).value = std::move(value);
}

// Replaces key and value at i. The caller must not bring in a key that stands elsewhere, as this
// is not checked.
void EntryStore::Put(int i, Field field) {
    CutRun(Place(i));
    // Compared after CutRun, which may have just made the index, and before Release drops the old
    // name.
    const bool renamed = !index_.empty() && NameAt(i) != field.name;
    Entry& e = Slot(i);
    Release(e);
    e = Make(std::move(field));
    // The old slot lies under the old name's hash, so the index is rebuilt. With the same name the
    // hash is the same in every form, and the slot still fits.
    if (renamed) Rehash(index_.size());
}

// Turns the entry into a gap instead of moving those after it, so their places, the run and the
// index slots stay valid; only positions shift down by one.
void EntryStore::RemoveAt(int i) {
    if (i < 0 || i >= Count()) {
        ReportBadIndex("FieldArray");
        return;
    }
    const size_t k = Place(i);
    // Before Release, which gives up the key that IndexRemove needs. Places in the run have no
    // slot.
    if (k >= dense_) IndexRemove(k);
    Release(Ent(k));
    if (dead_ == 0) {
        // The first gap: every block is full but the last.
        const size_t blocks = chunks_.size();
        gaps_.assign(blocks, std::array<uint64_t, kChunk / 64>{});
        live_.assign(blocks, 0);
        for (size_t c = 0; c < blocks; ++c) {
            const int32_t n = static_cast<int32_t>(chunks_[c].size());
            // Adds the block's count to each tree node that covers it; j & (~j + 1) is j's lowest
            // set bit.
            for (size_t j = c + 1; j <= blocks; j += j & (~j + 1)) live_[j - 1] += n;
        }
    }
    Ent(k).full = kGap;
    const size_t c = k >> kChunkBits, bit = k & (kChunk - 1);
    gaps_[c][bit >> 6] |= uint64_t{1} << (bit & 63);
    AddLive(c, -1);
    ++dead_;
    // Closing only when more than half the places are gaps spreads the cost of copying over the
    // removals: with 10 places it happens at the sixth.
    if (dead_ * 2 > count_) CloseGaps();
}

// Live entries in blocks 0 to c - 1. For c = 6 it adds live_[5] (blocks 4 and 5) and live_[3]
// (blocks 0 to 3).
size_t EntryStore::LiveBefore(size_t c) const {
    size_t sum = 0;
    for (size_t j = c; j > 0; j -= j & (~j + 1)) sum += static_cast<size_t>(live_[j - 1]);
    return sum;
}

void EntryStore::AddLive(size_t c, int delta) {
    for (size_t j = c + 1; j <= live_.size(); j += j & (~j + 1)) live_[j - 1] += delta;
}

// Needs 0 <= i < Count(). With 3, 5 and 4 live entries per block, i = 6 does not pass the node of
// 8, passes the node of 3 and ends in block 1 with rest 3, its fourth live entry.
size_t EntryStore::PlaceWithGaps(int i) const {
    // The block holding live entry i (descending the tree), then the place in it.
    size_t rest = static_cast<size_t>(i), c = 0;
    size_t step = 1;
    while (step * 2 <= live_.size()) step *= 2;
    for (; step > 0; step /= 2) {
        if (c + step <= live_.size() && static_cast<size_t>(live_[c + step - 1]) <= rest) {
            c += step;
            rest -= static_cast<size_t>(live_[c - 1]);
        }
    }
    const auto& bits = gaps_[c];
    for (size_t w = 0;; ++w) {
        uint64_t alive = ~bits[w];
        const size_t n = static_cast<size_t>(__builtin_popcountll(alive));
        if (rest >= n) {
            rest -= n;
            continue;
        }
        // Each step clears the lowest live bit, so the wanted entry ends up as the lowest one
        // left.
        for (; rest > 0; --rest) alive &= alive - 1;
        return (c << kChunkBits) + w * 64 + static_cast<size_t>(__builtin_ctzll(alive));
    }
}

// The reverse of PlaceWithGaps: live entries in earlier blocks, plus the offset in this block,
// less the gaps before it.
int EntryStore::PositionWithGaps(size_t place) const {
    const size_t c = place >> kChunkBits, bit = place & (kChunk - 1);
    size_t gapsBefore = 0;
    const auto& bits = gaps_[c];
    for (size_t w = 0; w < (bit >> 6); ++w) gapsBefore += static_cast<size_t>(__builtin_popcountll(bits[w]));
    if (bit & 63) gapsBefore += static_cast<size_t>(__builtin_popcountll(bits[bit >> 6] & ((uint64_t{1} << (bit & 63)) - 1)));
    return static_cast<int>(LiveBefore(c) + bit - gapsBefore);
}

// Copies the live entries together, so places change and the run and index are made anew. The
// fields in full_ stay, as each entry carries its field's place. References to entries do not
// survive this.
void EntryStore::CloseGaps() {
    if (dead_ == 0) return;
    Chunks kept;
    size_t n = 0;
    for (size_t k = 0; k < count_; ++k) {
        const Entry& e = Ent(k);
        if (e.full == kGap) continue;
        if (n % kChunk == 0) {
            kept.emplace_back();
            kept.back().reserve(kChunk);
        }
        kept.back().push_back(e);
        ++n;
    }
    if (!kept.empty()) kept.back().shrink_to_fit();
    chunks_ = std::move(kept);
    count_ = n;
    dead_ = 0;
    gaps_.clear();
    live_.clear();
    FindRun();
    // Asking for half the slots lets the index shrink; Rehash still doubles up to what the entries
    // need.
    Rehash(index_.size() / 2);
}

// Keeps the first n entries; a negative n empties the store, and an n of Count() or more changes
// nothing.
void EntryStore::Truncate(int n) {
    if (n < 0) n = 0;
    const size_t keep = static_cast<size_t>(n);
    if (keep >= static_cast<size_t>(Count())) return;
    // After this, positions and places are the same, so the blocks can be cut by count.
    CloseGaps();
    for (int i = n; i < Count(); ++i) Release(Slot(i));
    const size_t full = keep / kChunk, rest = keep % kChunk;
    chunks_.resize(full + (rest ? 1 : 0));
    if (rest) chunks_.back().resize(rest);
    count_ = keep;
    if (dense_ > keep) dense_ = keep;
    // The index still has slots for the places just dropped.
    Rehash(index_.size());
}

void EntryStore::Clear() {
    chunks_.clear();
    count_ = 0;
    dead_ = 0;
    dense_ = 0;
    gaps_.clear();
    live_.clear();
    full_.clear();
    fullCount_ = 0;
    freeFull_.clear();
    std::vector<uint64_t>().swap(index_);
}

// An array without a store reads as one shared empty store, so an empty table needs none of its
// own.
const EntryStore& EntryArray::Get() const {
    static const EntryStore empty;
    return p_ ? *p_ : empty;
}

// Makes this array the only holder before a write: a shared store is copied and the other holders
// keep the old one. A reference obtained from Get earlier may then show the old store.
EntryStore& EntryArray::Mut() {
    if (!p_) p_ = MakePooled<EntryStore>();
    else if (p_.use_count() > 1) p_ = MakePooled<EntryStore>(*p_);
    return *p_;
}

// Records entry i under the given position and tag. Item.full is 0 for an integer key, 1 for a
// whole field in fulls_, 2 for no entry and 3 for a named key. A name's number stays good after
// the table is gone, as names are not removed.
void KeptEntries::Keep(const EntryArray& from, int i, int position, uint8_t tag) {
    // Entry i exists: from holds a store.
    const EntryStore& store = *from.p_;
    const EntryStore::Entry& e = store.Slot(i);
    Item& it = Push();
    it.position = position;
    it.tag = tag;
    if (e.full == EntryStore::kWhole) {
        it.full = 1;
        it.value = static_cast<int32_t>(fulls_.size());
        fulls_.push_back(store.Full(e.value));
    } else {
        it.full = e.full == EntryStore::kNamed ? 3 : 0;
        it.key = e.key;
        it.value = e.value;
        it.row = e.row;
        it.aux = e.aux;
        it.kind = e.kind;
    }
}

// For a step with no previous entry to keep; Take gives an empty Field for it.
void KeptEntries::KeepNone(int position, uint8_t tag) {
    Item& it = Push();
    it = Item{};
    it.position = position;
    it.tag = tag;
    it.full = 2;
}

KeptEntries::Item& KeptEntries::Push() {
    if ((count_ >> kBlockBits) == items_.size()) {
        items_.emplace_back();
        // The first block grows as needed (most lists are short).
        if (count_ > 0) items_.back().reserve(kBlock);
    }
    items_.back().emplace_back();
    ++count_;
    return items_.back().back();
}

// Moves a whole field out, so each such item can be taken once only.
Field KeptEntries::Take(size_t k) {
    const Item& it = At(k);
    if (it.full == 1) return std::move(fulls_[static_cast<size_t>(it.value)]);
    if (it.full == 2) return Field();
    Token v(it.kind, IntText(it.value));
    v.row = it.row;
    v.aux = it.aux;
    return Field(it.full == 3 ? Names().Text(it.key) : IntText(it.key), std::move(v));
}

void KeptEntries::Clear() {
    std::vector<std::vector<Item>>().swap(items_);
    count_ = 0;
    std::vector<Field>().swap(fulls_);
}

// Empties the list for reuse, keeping the room of a single block; a list that had grown beyond one
// gives all its memory back.
void KeptEntries::Reset() {
    if (items_.size() > 1) {
        Clear();
        return;
    }
    if (!items_.empty()) items_[0].clear();
    count_ = 0;
    fulls_.clear();
}

// Makes word w exist. At least doubling keeps repeated growth cheap, and the new words are zero,
// so their positions start unmarked.
void PositionMarks::Grow(size_t w) { bits_.resize(std::max(w + 1, bits_.size() * 2), 0); }
