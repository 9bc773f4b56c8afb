// Tables: ordered key/value entries known by an integer id, and the arrays
// that own them.
#pragma once
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/Field.h"
#include "runtime/IntMap.h"
#include "runtime/TableEntries.h"

// Table identifiers: every table object bearing an identifier holds it, so
// an identifier is free exactly when no table (live, old version or copy)
// bears it. A new identifier is the smallest free one that no earlier
// allocation handed out (a min-heap of the freed ones), found in O(log n).
namespace TableIds {
void Hold(int id);
void Release(int id);
// The smallest free identifier not handed out before, nor excluded.
int Allocate();
template <class Excluded>
int AllocateExcluding(const Excluded& excluded);
// Identifiers handed out but never borne by a table become free again.
void ForgetHandedOut();
namespace Detail {
// Takes the smallest candidate; false when there is none below the limit.
bool PopFree(int& id);
int TakeLimit();
void PutBack(int id);
}  // namespace Detail
template <class Excluded>
int AllocateExcluding(const Excluded& excluded) {
    std::vector<int> skipped;
    int id;
    for (;;) {
        if (!Detail::PopFree(id)) id = Detail::TakeLimit();
        if (!excluded(id)) break;
        skipped.push_back(id);
    }
    for (int s : skipped) Detail::PutBack(s);
    return id;
}
}  // namespace TableIds

// Counts every change of which table stands where: a table added to,
// taken from or removed from an array, an array copied, moved or emptied,
// a table given another identifier. While it stays the same, a table found
// at a place is still there and no array has gained another bearing its
// identifier (FindTable's remembered places rely on that).
inline uint64_t tablePlacesEpoch = 0;

// The identifier a table object bears (held in TableIds while borne).
class TableId {
public:
    TableId() = default;
    TableId(const TableId& o) : v_(o.v_) { TableIds::Hold(v_); }
    TableId& operator=(const TableId& o) {
        Set(o.v_);
        return *this;
    }
    TableId& operator=(int v) {
        Set(v);
        return *this;
    }
    ~TableId() { TableIds::Release(v_); }
    operator int() const { return v_; }

private:
    void Set(int v) {
        if (v == v_) return;
        ++tablePlacesEpoch;
        TableIds::Hold(v);
        TableIds::Release(v_);
        v_ = v;
    }
    int v_ = -1;
};

class TableArray;
struct Table;

// The translation of a call's copies: binds a table of the caller, by its
// identifier, to the identifier of its copy, making the copy (pending) in
// `where` when it has none yet.
struct CopyMap {
    virtual ~CopyMap() = default;
    virtual int Bind(int oldId, TableArray& where) = 0;
};

// A table. Its entries are read directly; every change goes through the
// methods below so that older versions of the table can be kept cheaply.
//
// Versions: when a table shared by two holders (a saved top level and the
// running script) is written, the writer keeps the entries and the other
// holder's object turns into an old version described as "the newer table,
// minus what was written since": the entries the newer one had then (a count)
// and the first previous value of every entry overwritten since. Keeping a
// saved copy of a big table therefore costs nothing until someone reads it;
// reading an old version rebuilds its entries once. Removing an entry is
// recorded too (an old version then keeps the later changes in order).
struct Table {
    TableId id;
    EntryArray entries;
    // Largest integer reading of the keys, kept so that appends need no scan.
    mutable long long maxKey = 0;
    mutable bool maxKeyValid = false;

    Table() = default;
    Table(const Table& other);
    Table(Table&& other) noexcept;
    Table& operator=(const Table&) = delete;
    Table& operator=(Table&&) = delete;
    ~Table();

    long long MaxKey() const;
    void NoteKeyAdded(const std::wstring& key) const { NoteKeyReadingAdded(TextToInt(key)); }
    // The same with the key's integer reading (TextToInt) already known.
    void NoteKeyReadingAdded(int32_t v) const;
    // Whether NoteKeyAdded has anything to keep (so a caller can skip
    // forming the key's text).
    bool TracksAddedKeys() const { return readings_ || maxKeyValid; }
    void NoteKeyRemoved(const std::wstring& key) const;

    // Changes (each keeps the old versions right).
    int SetWhole(Field&& field);
    Field& EntryAt(int i);
    void RemoveEntryAt(int i);

    // An old version: rebuilds its own entries (once) so they can be read.
    void Resolve();
    bool IsOldVersion() const { return newer_ != nullptr; }
    // A copy made for a call and not read yet: its entries are those of
    // copyOf, the tables they name bound through the call's map when the
    // copy is first read or written (TableArray fills it in then).
    bool IsPendingCopy() const { return copyOf_ != nullptr; }
    void MakePendingCopy(std::shared_ptr<Table> of, std::shared_ptr<CopyMap> map) {
        originMap_ = map;
        originKey_ = of->id;
        copyOf_ = std::move(of);
        copyMap_ = std::move(map);
    }
    const std::shared_ptr<Table>& CopySource() const { return copyOf_; }
    const std::shared_ptr<CopyMap>& CopyMapOf() const { return copyMap_; }
    // What a copy made for a call copies: the map that made it and the
    // identifier it copies there (kept once filled in; no map when the table
    // is no such copy).
    std::shared_ptr<CopyMap> OriginMap() const { return originMap_.lock(); }
    int OriginKey() const { return originKey_; }
    bool IsLazy() const { return newer_ != nullptr || copyOf_ != nullptr; }
    // Turns the object behind holder into an old version of a new object,
    // which takes the entries and replaces it in holder.
    static void Split(std::shared_ptr<Table>& holder);
    // Makes this object, which no one but the caller holds, an old version
    // of live taken now (nothing written since), as Split leaves the object
    // it replaces: a log that keeps what a table was at each of many saves
    // reuses one object instead of splitting the live table after every
    // save. False (nothing changed) where live cannot have one (lazy itself)
    // or this object has old versions of its own.
    bool RestartAsOldVersionOf(const std::shared_ptr<Table>& live);
    // Whether the newer table was written since this old version was taken
    // (or last restarted).
    bool WrittenSinceTaken() const { return writtenSince_; }
    // Holders of this object other than the old versions that depend on it.
    long Sharers(const std::shared_ptr<Table>& self) const {
        return self.use_count() - static_cast<long>(olders_.size());
    }

private:
    void Record(int i);

    // The positive integer readings of the keys, once the largest key has
    // been removed: a max-heap of the readings added and one of those
    // removed (a reading is present while the two tops are equal, taken off
    // together), so that the next largest is found without a scan. Built by
    // the scan after the first such removal, and again once it holds twice
    // the entries.
    struct KeyReadings {
        std::vector<int32_t> added, removed;
    };
    mutable std::unique_ptr<KeyReadings> readings_;
    mutable bool readingsWanted_ = false;
    void DropReadings() const {
        readings_.reset();
        readingsWanted_ = false;
    }

    friend class TableArray;
    std::shared_ptr<Table> copyOf_;          // set on a pending copy
    std::shared_ptr<CopyMap> copyMap_;
    std::weak_ptr<CopyMap> originMap_;       // kept after filling in
    int originKey_ = -1;
    std::shared_ptr<Table> newer_;           // set on an old version
    // What an old version keeps (made by Split, dropped once resolved).
    bool writtenSince_ = false;              // newer_ written since it was taken (or restarted)
    enum Change : uint8_t { Set, Added, Removed };
    struct Past {
        size_t baseCount = 0;                // entries of newer_ that existed then
        KeptEntries undo;                    // first previous value per entry
        PositionMarks recorded;              // the positions kept (in undo, or in log since the last removal)
        // From the first entry removed in the newer table on, its changes in
        // order (undone backwards before undo applies): a removal moves the
        // entries after it, which undo by position cannot describe. Each step
        // keeps the previous value (Set) or the entry removed (Removed).
        bool logging = false;
        KeptEntries log;
        size_t logSinceRemoval = 0;          // log's steps before the last removal's
#ifdef QUENLOFT_CHECK_REMEMBERED
        std::shared_ptr<EntryArray> expected;  // the entries when this version was taken
#endif
    };
    std::unique_ptr<Past> past_;
    std::vector<Table*> olders_;             // old versions that record our writes
};

// Owning array of tables. Copies share the tables and split one on its first
// write, so copying a scope does not copy its tables' entries. Beyond a few
// tables an index by identifier finds one without a scan.
class TableArray {
public:
    TableArray() = default;
    TableArray(const TableArray& o) : items_(o.items_), index_(o.index_) { ++tablePlacesEpoch; }
    TableArray(TableArray&& o) noexcept : items_(std::move(o.items_)), index_(std::move(o.index_)) { ++tablePlacesEpoch; }
    TableArray& operator=(const TableArray& o) {
        ++tablePlacesEpoch;
        items_ = o.items_;
        index_ = o.index_;
        return *this;
    }
    TableArray& operator=(TableArray&& o) noexcept {
        ++tablePlacesEpoch;
        items_ = std::move(o.items_);
        index_ = std::move(o.index_);
        return *this;
    }
    // The identifier of the table at i (no filling in).
    int IdAt(int i) const { return items_[static_cast<size_t>(i)]->id; }

    int Count() const { return static_cast<int>(items_.size()); }
    const Table& operator[](int i) const {
        Table& t = *items_[static_cast<size_t>(i)];
        // Filling in a pending copy may add the copies it names here.
        if (t.IsLazy()) const_cast<TableArray*>(this)->ResolveAt(i);
        return t;
    }
    Table& Mut(int i);
    // The position of a table bearing id (the first, while few), or -1.
    int IndexOf(int id) const;
    void Append(Table t) { AppendTaken(MakePooled<Table>(std::move(t))); }
    void AppendShared(const TableArray& other, int i) { AppendTaken(other.items_[static_cast<size_t>(i)]); }
    // The table object at i, shared (its holder then sees its next write as a split).
    std::shared_ptr<Table> Share(int i) const { return items_[static_cast<size_t>(i)]; }
    // Moves the table at index out of this array; the last table takes its place.
    std::shared_ptr<Table> Take(int index);
    void AppendTaken(std::shared_ptr<Table> t);
    // Puts t in place of the table at i (same identifier).
    void Replace(int i, std::shared_ptr<Table> t) { items_[static_cast<size_t>(i)] = std::move(t); }
    void RemoveAt(int index);
    // Empties the array, keeping its room for tables.
    void Clear() {
        ++tablePlacesEpoch;
        items_.clear();
        index_.Clear();
    }

private:
    static constexpr size_t kIndexFrom = 8;
    void Reindex();
    void ResolveAt(int i);

public:
    // Fills in the pending copy t; the copies it names go into where.
    static void FillCopy(Table& t, TableArray& where);

private:

    std::vector<std::shared_ptr<Table>> items_;
    IntMap index_;  // identifier -> position, beyond kIndexFrom tables
};
