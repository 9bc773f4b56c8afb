/*
 * Hands out table identifiers, lowest free one first, and puts off copying tables until their
 * contents are needed. Identifiers are counted by holder in one registry and queued for reuse when
 * the count reaches zero. A write to a shared table goes through TableArray::Mut: Split moves the
 * entries into a new live object, and the former object becomes an old version that keeps only
 * what later writes change. Resolve rebuilds that version from the live table, so SetWhole,
 * EntryAt and RemoveEntryAt note each change before making it. FillCopy gives a pending copy its
 * entries and replaces nested table identifiers through its copy map.
 */
#include "runtime/Table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

#include "support/Errors.h"

namespace TableIds {
namespace {
// holders and queued grow together; their common length is the limit, the next identifier never
// used so far.
struct Registry {
    std::vector<uint32_t> holders;  // by identifier, below the limit
    std::vector<uint8_t> queued;    // in the heap
    std::vector<int> heap;          // freed identifiers (min-heap; stale ones skipped)
    // A freed identifier could not be queued (no memory left: releasing runs
    // in destructors, which must not throw): the heap is rebuilt before it
    // is used next.
    bool lost = false;
};
// Never destroyed: tables of static arrays release their identifiers at exit.
Registry& R() {
    static Registry* r = new Registry;
    return *r;
}
void Queue(Registry& r, int id) {
    // An identifier queued twice could be handed out twice, since its count stays zero until
    // somebody holds it.
    if (r.queued[static_cast<size_t>(id)]) return;
    try {
        r.heap.push_back(id);
    } catch (const std::bad_alloc&) {
        r.lost = true;
        return;
    }
    r.queued[static_cast<size_t>(id)] = 1;
    std::push_heap(r.heap.begin(), r.heap.end(), std::greater<int>());
}
void Rebuild(Registry& r) {
    // Collected aside first: if memory runs out here, the registry is unchanged and lost stays set
    // for another try.
    std::vector<int> free;
    for (size_t i = 0; i < r.holders.size(); ++i)
        if (r.holders[i] == 0) free.push_back(static_cast<int>(i));
    std::fill(r.queued.begin(), r.queued.end(), 0);
    for (int id : free) r.queued[static_cast<size_t>(id)] = 1;
    std::make_heap(free.begin(), free.end(), std::greater<int>());
    r.heap = std::move(free);
    r.lost = false;
}
}  // namespace

// With three identifiers known (0 to 2), holding 6 makes room up to 6 and queues 3, 4 and 5.
// Holding an identifier that is still in the heap leaves it there; PopFree skips it later.
void Hold(int id) {
    if (id < 0) return;
    Registry& r = R();
    const size_t k = static_cast<size_t>(id);
    if (k >= r.holders.size()) {
        // Identifiers skipped below a new one are free.
        const size_t from = r.holders.size();
        r.holders.resize(k + 1, 0);
        r.queued.resize(k + 1, 0);
        for (size_t i = from; i < k; ++i) Queue(r, static_cast<int>(i));
    }
    ++r.holders[k];
}

// Negative, unknown and already free identifiers are ignored, so a count cannot drop below zero.
void Release(int id) {
    if (id < 0) return;
    Registry& r = R();
    const size_t k = static_cast<size_t>(id);
    if (k >= r.holders.size() || r.holders[k] == 0) return;
    if (--r.holders[k] == 0) Queue(r, id);
}

namespace Detail {
// The identifier returned has left the heap but has no holder yet: the caller must hold it or give
// it back with PutBack.
bool PopFree(int& id) {
    Registry& r = R();
    if (r.lost) Rebuild(r);
    while (!r.heap.empty()) {
        std::pop_heap(r.heap.begin(), r.heap.end(), std::greater<int>());
        const int top = r.heap.back();
        r.heap.pop_back();
        // Cleared for a stale identifier too, or its next release would not queue it again.
        r.queued[static_cast<size_t>(top)] = 0;
        if (r.holders[static_cast<size_t>(top)] == 0) {
            id = top;
            return true;
        }
    }
    return false;
}

int TakeLimit() {
    Registry& r = R();
    r.holders.push_back(0);
    r.queued.push_back(0);
    return static_cast<int>(r.holders.size()) - 1;
}

void PutBack(int id) { Queue(R(), id); }
}  // namespace Detail

int Allocate() {
    int id;
    if (Detail::PopFree(id)) return id;
    return Detail::TakeLimit();
}

// Offers identifiers again that were handed out but are not held; Queue passes over those still in
// the heap.
void ForgetHandedOut() {
    Registry& r = R();
    for (size_t i = 0; i < r.holders.size(); ++i)
        if (r.holders[i] == 0) Queue(r, static_cast<int>(i));
}
}  // namespace TableIds

// Resolving changes only how other stores its contents, hence the cast. A pending copy is not
// filled in: the new table becomes pending too and shares the same copy map. Old versions that
// depend on other are not taken over.
Table::Table(const Table& other) : id(other.id) {
    Table& src = const_cast<Table&>(other);
    if (src.IsOldVersion()) src.Resolve();
    copyOf_ = src.copyOf_;
    copyMap_ = src.copyMap_;
    originMap_ = src.originMap_;
    originKey_ = src.originKey_;
    entries = src.entries;
    maxKey = src.maxKey;
    maxKeyValid = src.maxKeyValid;
}

Table::Table(Table&& other) noexcept : id(other.id) {
    if (other.IsOldVersion()) other.Resolve();
    copyOf_ = other.copyOf_;
    copyMap_ = other.copyMap_;
    originMap_ = other.originMap_;
    originKey_ = other.originKey_;
    // Old versions that depend on other stay with it: take a copy then.
    if (other.olders_.empty()) entries = std::move(other.entries);
    else entries = other.entries;
    maxKey = other.maxKey;
    maxKeyValid = other.maxKeyValid;
}

Table::~Table() {
    // olders_ holds plain pointers, so a version must leave the list before it dies, or the next
    // write to the newer table would record into a destroyed object.
    if (newer_) {
        auto& o = newer_->olders_;
        o.erase(std::remove(o.begin(), o.end(), this), o.end());
    }
    // Old versions hold a reference to their newer table: none is left here.
}

long long Table::MaxKey() const {
    if (maxKeyValid) return maxKey;
    if (readings_) {
        auto& added = readings_->added;
        auto& removed = readings_->removed;
        // A removed key stays in added until it reaches the top, where it cancels against its twin
        // in removed. With added 9, 7, 5 and removed 9, both nines go and the result is 7; a
        // removed 5 would wait below.
        while (!added.empty() && !removed.empty() && added.front() == removed.front()) {
            std::pop_heap(added.begin(), added.end());
            added.pop_back();
            std::pop_heap(removed.begin(), removed.end());
            removed.pop_back();
        }
        maxKey = added.empty() ? 0 : added.front();
        maxKeyValid = true;
        return maxKey;
    }
    // Starts at zero, so a table without positive key numbers gives 0. The heaps are built during
    // this scan only when NoteKeyRemoved or an overgrown heap asked for them.
    long long m = 0;
    if (readingsWanted_) readings_ = std::make_unique<KeyReadings>();
    for (int i = 0; i < entries.Count(); ++i) {
        const int32_t v = entries.KeyNumberAt(i);
        if (v > m) m = v;
        if (readings_ && v > 0) readings_->added.push_back(v);
    }
    if (readings_) std::make_heap(readings_->added.begin(), readings_->added.end());
    readingsWanted_ = false;
    maxKey = m;
    maxKeyValid = true;
    return maxKey;
}

// With neither heaps nor a valid maximum there is nothing to update, as the next MaxKey scans all
// entries. The heap limit for 100 entries is 264 readings.
void Table::NoteKeyReadingAdded(int32_t v) const {
    if (!readings_ && !maxKeyValid) return;
    if (readings_ && v > 0) {
        auto& added = readings_->added;
        added.push_back(v);
        std::push_heap(added.begin(), added.end());
        // Readings removed below the top stay in both heaps: rebuilt when
        // they are as many as the entries.
        if (added.size() > 2 * static_cast<size_t>(entries.Count()) + 64) {
            DropReadings();
            readingsWanted_ = true;
            maxKeyValid = false;
            return;
        }
    }
    if (maxKeyValid && v > maxKey) maxKey = v;
}

void Table::NoteKeyRemoved(const std::wstring& key) const {
    if (!readings_ && !maxKeyValid) return;
    const int32_t v = TextToInt(key);
    if (readings_ && v > 0) {
        auto& removed = readings_->removed;
        removed.push_back(v);
        std::push_heap(removed.begin(), removed.end());
    }
    // A smaller key leaves the maximum as it is. Losing the largest one asks for heaps at the next
    // scan, so that removing keys from the top down does not scan the whole table each time.
    if (maxKeyValid && v >= maxKey) {
        maxKeyValid = false;
        if (!readings_) readingsWanted_ = true;
    }
}

// Before entry i changes: every old version that has not kept it yet keeps
// its present value (entries added after a version was taken need nothing).
void Table::Record(int i) {
    for (Table* o : olders_) {
        o->writtenSince_ = true;
        // Once a removal has shifted positions, a version logs changes in order, each position
        // once between two removals. Before that, the first value of each original position is
        // enough.
        if (o->past_->logging) {
            if (o->past_->recorded.Mark(i)) o->past_->log.Keep(entries, i, i, Change::Set);
            continue;
        }
        if (static_cast<size_t>(i) >= o->past_->baseCount) continue;
        if (!o->past_->recorded.Mark(i)) continue;
        o->past_->undo.Keep(entries, i, i, 0);
    }
}

// An existing entry only has its value replaced and keeps its position. What Find learned about
// the key is passed on to AppendFound for a new entry.
int Table::SetWhole(Field&& field) {
    bool numeric;
    int32_t number = 0;
    int i = entries.Find(field.name, numeric, number);
    if (i >= 0) {
        if (!olders_.empty()) Record(i);
        entries.SetValueAt(i, std::move(field.value));
        return i;
    }
    // Only logging versions note an added entry; for the others, Resolve cuts it off by baseCount.
    for (Table* o : olders_) {
        o->writtenSince_ = true;
        if (o->past_->logging) o->past_->log.KeepNone(0, Change::Added);
    }
    entries.AppendFound(std::move(field), numeric, number);
    return entries.Count() - 1;
}

// The change is recorded at this call, before the caller writes. A reference kept until another
// version is taken would let a write go by unrecorded for that version.
Field& Table::EntryAt(int i) {
    if (!olders_.empty()) Record(i);
    return entries.At(i);
}

void Table::RemoveEntryAt(int i) {
    if (i < 0 || i >= entries.Count()) {
        entries.RemoveAt(i);  // reported there
        return;
    }
    for (Table* o : olders_) {
        o->writtenSince_ = true;
        // Positions after i move: what was recorded by position is complete.
        if (!o->past_->logging) {
            // After removing position 1 of a, b, c, position 1 means c. The marks are cleared so
            // that a later write there is recorded anew; the values already in undo stay.
            for (size_t k = 0; k < o->past_->undo.Size(); ++k) o->past_->recorded.Unmark(o->past_->undo.PositionAt(k));
        } else {
            // Marks from before the previous removal were cleared then, so only the later part of
            // the log is walked.
            for (size_t k = o->past_->logSinceRemoval; k < o->past_->log.Size(); ++k)
                if (o->past_->log.TagAt(k) == Change::Set) o->past_->recorded.Unmark(o->past_->log.PositionAt(k));
        }
        o->past_->logging = true;
        o->past_->log.Keep(entries, i, i, Change::Removed);
        o->past_->logSinceRemoval = o->past_->log.Size();
    }
    entries.RemoveAt(i);
}

// Turns an old version into a table with entries of its own, no longer tied to the newer one. Does
// nothing for other tables.
void Table::Resolve() {
    if (!newer_) return;
    std::shared_ptr<Table> newer = std::move(newer_);
    newer_.reset();
    std::unique_ptr<Past> past = std::move(past_);
    auto& o = newer->olders_;
    o.erase(std::remove(o.begin(), o.end(), this), o.end());
    EntryArray rebuilt = newer->entries;
    if (past->logging) {
        std::vector<Field> v = rebuilt.ToVector();
        // Undone from the newest change back, as each position is valid only for the moment it was
        // logged. From a, b, c: removing a, setting b to x and adding d gives x, c, d. Backwards,
        // d is dropped, b restored at 0 and a inserted at 0.
        for (size_t k = past->log.Size(); k-- > 0;) {
            const size_t at = static_cast<size_t>(past->log.PositionAt(k));
            switch (past->log.TagAt(k)) {
                case Change::Set: v[at] = past->log.Take(k); break;
                case Change::Added: v.pop_back(); break;
                case Change::Removed: v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), past->log.Take(k)); break;
            }
        }
        rebuilt = EntryArray();
        for (Field& f : v) rebuilt.Append(std::move(f));
    }
    // The log covers only changes from the first removal on. Entries added earlier are cut off
    // here, then undo restores the values overwritten before that removal.
    rebuilt.Truncate(static_cast<int>(past->baseCount));
    for (size_t k = 0; k < past->undo.Size(); ++k) rebuilt.Put(past->undo.PositionAt(k), past->undo.Take(k));
    entries = std::move(rebuilt);
#ifdef QUENLOFT_CHECK_REMEMBERED
    // Checking builds compare the result with a full copy made when the version was taken, and
    // stop at the first difference.
    bool same = past->expected && past->expected->Count() == entries.Count();
    for (int i = 0; same && i < entries.Count(); ++i) {
        const Field& a = entries[i];
        const Field& b = (*past->expected)[i];
        same = a.name == b.name && a.value.kind == b.value.kind && a.value.text == b.value.text &&
               a.value.row == b.value.row && a.value.aux == b.value.aux && a.source == b.source;
    }
    if (!same) {
        std::fprintf(stderr, "a table's old version was rebuilt wrong\n");
        std::abort();
    }
#endif
    maxKeyValid = false;
    DropReadings();
}

// The holder ends up with the new live object, while the other sharers keep the old one. The
// entries are moved, not copied, so the cost does not depend on the table's size. A pending copy
// must be filled in before, as Mut does.
void Table::Split(std::shared_ptr<Table>& holder) {
    Table& old = *holder;
    if (old.IsOldVersion()) old.Resolve();
    auto live = MakePooled<Table>();
    live->id = old.id;
    live->entries = std::move(old.entries);
    old.entries = EntryArray();
    live->maxKey = old.maxKey;
    live->maxKeyValid = old.maxKeyValid;
    live->readings_ = std::move(old.readings_);
    live->readingsWanted_ = old.readingsWanted_;
    old.DropReadings();
    // Versions that recorded old's writes now record the new object's, and
    // old itself becomes one (nothing written since yet).
    live->olders_ = std::move(old.olders_);
    old.olders_.clear();
    // Their records apply to the entries that have just moved, so they must be rebuilt from the
    // new object.
    for (Table* o : live->olders_) o->newer_ = live;
    old.newer_ = live;
    old.past_ = std::make_unique<Past>();
    old.past_->baseCount = static_cast<size_t>(live->entries.Count());
    old.writtenSince_ = false;
#ifdef QUENLOFT_CHECK_REMEMBERED
    old.past_->expected = std::make_shared<EntryArray>(live->entries);
#endif
    live->olders_.push_back(&old);
    holder = std::move(live);
}

// Reuses this object as a fresh version of live instead of making a new one. Its former contents
// are given up, so nobody may still need them. Refused, with nothing changed, when live is this
// table or lazy, or when this is a pending copy or has old versions of its own.
bool Table::RestartAsOldVersionOf(const std::shared_ptr<Table>& live) {
    if (live.get() == this || live->IsLazy() || copyOf_ || !olders_.empty()) return false;
    if (newer_ != live) {
        if (newer_) {
            auto& o = newer_->olders_;
            o.erase(std::remove(o.begin(), o.end(), this), o.end());
        }
        newer_ = live;
        live->olders_.push_back(this);
    }
    id = static_cast<int>(live->id);
    entries = EntryArray();
    maxKey = 0;
    maxKeyValid = false;
    DropReadings();
    originMap_ = live->originMap_;
    originKey_ = live->originKey_;
    if (!past_) past_ = std::make_unique<Past>();
    Past& p = *past_;
    p.baseCount = static_cast<size_t>(live->entries.Count());
    // Only the positions kept are marked: unmarked one by one (a big table
    // written once per save costs nothing per entry here).
    for (size_t k = 0; k < p.undo.Size(); ++k) p.recorded.Unmark(p.undo.PositionAt(k));
    for (size_t k = 0; k < p.log.Size(); ++k) p.recorded.Unmark(p.log.PositionAt(k));
    p.undo.Reset();
    p.log.Reset();
    p.logSinceRemoval = 0;
    p.logging = false;
    writtenSince_ = false;
#ifdef QUENLOFT_CHECK_REMEMBERED
    p.expected = std::make_shared<EntryArray>(live->entries);
#endif
    return true;
}

void TableArray::ResolveAt(int i) {
    // Held here: filling in may add tables to this array.
    std::shared_ptr<Table> t = items_[static_cast<size_t>(i)];
    if (t->IsOldVersion()) t->Resolve();
    if (t->IsPendingCopy()) FillCopy(*t, *this);
}

void TableArray::FillCopy(Table& t, TableArray& where) {
    // Moved out first, so t no longer counts as pending while nested tables are bound below.
    std::shared_ptr<Table> src = std::move(t.copyOf_);
    std::shared_ptr<CopyMap> map = std::move(t.copyMap_);
    t.copyOf_.reset();
    t.copyMap_.reset();
    t.originMap_ = map;
    t.originKey_ = src->id;
    // A copy of a pending copy is made of what that one copies (see
    // CopyForCall): the source is never pending itself.
    if (src->IsPendingCopy()) FillCopy(*src, where);
    if (src->IsOldVersion()) src->Resolve();
    t.entries = src->entries;
    t.maxKey = src->maxKey;
    t.maxKeyValid = src->maxKeyValid;
    // An entry of kind TABLE holds another table's identifier, which would still name the source's
    // table. Bind gives the identifier to use in the copy and may add tables to where.
    for (int k = 0; k < t.entries.Count(); ++k) {
        if (t.entries.KindAt(k) != Kind::TABLE) continue;
        int32_t held;
        if (t.entries.IntegerValueAt(k, held)) {
            const int copy = map->Bind(held, where);
            if (copy != held) t.entries.SetIntegerValueAt(k, copy);
            continue;
        }
        // The identifier is stored as text here: only the text is rewritten, and the rest of the
        // token is kept.
        Token value = t.entries.ValueAt(k);
        const int copy = map->Bind(TextToInt(value.text), where);
        IntTextInto(copy, value.text);
        t.entries.SetValueAt(k, std::move(value));
    }
}

// The way to a table that is about to be written. The reference is good until the table is shared
// again; after that, call this again, or the write would bypass Split.
Table& TableArray::Mut(int i) {
    if (items_[static_cast<size_t>(i)]->IsLazy()) ResolveAt(i);
    // Looked up after ResolveAt, which may add tables and so move the array's storage.
    auto& p = items_[static_cast<size_t>(i)];
    if (p->Sharers(p) > 1) Table::Split(p);
    return *p;
}

int TableArray::IndexOf(int id) const {
    if (items_.size() <= kIndexFrom) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i]->id == id) return static_cast<int>(i);
        return -1;
    }
    const int* found = index_.Find(id);
    return found ? *found : -1;
}

// Small arrays are searched directly by IndexOf, so the index stays empty up to kIndexFrom tables.
void TableArray::Reindex() {
    index_.Clear();
    if (items_.size() <= kIndexFrom) return;
    index_.Reserve(items_.size() * 2);
    for (size_t i = 0; i < items_.size(); ++i) index_.Insert(static_cast<int>(items_[i]->id), static_cast<int>(i));
}

void TableArray::AppendTaken(std::shared_ptr<Table> t) {
    ++tablePlacesEpoch;
    const int id = t->id;
    if (items_.capacity() == 0) items_.reserve(4);
    items_.push_back(std::move(t));
    // Crossing the threshold indexes all tables at once; beyond it, each new one is inserted
    // singly.
    if (items_.size() == kIndexFrom + 1) Reindex();
    else if (items_.size() > kIndexFrom) index_.Insert(id, static_cast<int>(items_.size()) - 1);
}

// Does not keep the order: the last table fills the gap, so nothing else moves. Taking 1 from A,
// B, C, D leaves A, D, C. The index must be in range, as it is not checked here.
std::shared_ptr<Table> TableArray::Take(int index) {
    ++tablePlacesEpoch;
    const size_t k = static_cast<size_t>(index);
    std::shared_ptr<Table> t = std::move(items_[k]);
    const bool indexed = items_.size() > kIndexFrom;
    if (k + 1 != items_.size()) items_[k] = std::move(items_.back());
    items_.pop_back();
    if (!indexed) return t;
    if (items_.size() <= kIndexFrom) {
        index_.Clear();
        return t;
    }
    const int* gone = index_.Find(t->id);
    if (gone && *gone == index) index_.Erase(t->id);
    if (k < items_.size()) {
        // The last table moved into the gap.
        int* moved = index_.Find(items_[k]->id);
        // The size is already one less, so it equals the moved table's former position: 3 for D in
        // the example, now changed to 1.
        if (moved && *moved == static_cast<int>(items_.size())) *moved = index;
    }
    return t;
}

void TableArray::RemoveAt(int index) {
    if (index < 0 || index >= Count()) {
        ReportBadIndex("TableArray");
        return;
    }
    ++tablePlacesEpoch;
    items_.erase(items_.begin() + index);
    // Unlike Take, erasing keeps the order and shifts every later table down by one, so the
    // positions are indexed afresh.
    Reindex();
}
