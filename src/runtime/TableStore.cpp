#include "runtime/TableStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/Trace.h"

namespace Tables {

using namespace ContainerControl;

namespace {
// Identifiers of pending copies (some long filled in or gone), and the
// deepest caller level whose tables they copy.
std::vector<int> pendingCopies;
int pendingLevel = kGlobalLevel - 1;

// The identifiers of one call's copies, by the identifier each copies.
// A copy of a pending copy (which copies a table T through a map M) is made
// of T directly, through the composition of M and this map: its keys are
// the identifiers M copies, and a key that M has already bound goes through
// M to this map. So a table passed down a recursion is copied from the
// original at every level, not through the pending copies of the levels
// between, and two ways of reaching one table reach one copy.
struct CallCopies : CopyMap, std::enable_shared_from_this<CallCopies> {
    IntMap ids;
    std::shared_ptr<CallCopies> inner, outer;  // set on a composition
    // Compositions made with this map as the outer one, by their inner map
    // (few: the maps of the pending copies one call passes on).
    std::vector<std::pair<const CallCopies*, std::weak_ptr<CallCopies>>> over;

    std::weak_ptr<CallCopies>* OverSlot(const CallCopies* in) {
        for (auto& o : over)
            if (o.first == in) return &o.second;
        return nullptr;
    }
    std::shared_ptr<CallCopies> Over(const std::shared_ptr<CallCopies>& in) {
        std::weak_ptr<CallCopies>* slot = OverSlot(in.get());
        std::shared_ptr<CallCopies> c = slot ? slot->lock() : nullptr;
        if (c) return c;
        if (!slot) {
            if (over.size() > 64 && over.size() > 2 * live) {
                over.erase(std::remove_if(over.begin(), over.end(),
                                          [](const auto& o) { return o.second.expired(); }),
                           over.end());
                live = over.size();
            }
            over.emplace_back(in.get(), std::weak_ptr<CallCopies>());
            slot = &over.back().second;
        }
        c = MakePooled<CallCopies>();
        c->inner = in;
        c->outer = shared_from_this();
        *slot = c;
        return c;
    }
    // The copy already made of the table that obj copies (through map m).
    int MadeOf(const Table& obj) {
        if (over.empty()) return -1;
        std::shared_ptr<CopyMap> m = obj.OriginMap();
        if (!m) return -1;
        std::weak_ptr<CallCopies>* slot = OverSlot(static_cast<const CallCopies*>(m.get()));
        if (!slot) return -1;
        std::shared_ptr<CallCopies> via = slot->lock();
        if (!via) return -1;
        const int* found = via->ids.Find(obj.OriginKey());
        return found ? *found : -1;
    }
    int Bind(int oldId, TableArray& where) override {
        if (const int* found = ids.Find(oldId)) return *found;
        if (inner) {
            if (const int* through = inner->ids.Find(oldId)) {
                const int id = outer->Bind(*through, where);
                ids.Insert(oldId, id);
                return id;
            }
        }
        TableLoc loc = FindTable(oldId);
        if (!loc) {
            const int id = TableIds::Allocate();
            ids.Insert(oldId, id);
            return id;
        }
        std::shared_ptr<Table> of = loc.cow ? loc.cow->get().Share(loc.index) : loc.plain->Share(loc.index);
        const int made = MadeOf(*of);
        if (made >= 0) {
            ids.Insert(oldId, made);
            return made;
        }
        const int id = TableIds::Allocate();
        ids.Insert(oldId, id);
        auto copy = MakePooled<Table>();
        copy->id = id;
        if (of->IsPendingCopy()) {
            std::shared_ptr<CallCopies> via = Over(std::static_pointer_cast<CallCopies>(of->CopyMapOf()));
            via->ids.Insert(of->CopySource()->id, id);
            copy->MakePendingCopy(of->CopySource(), std::move(via));
        } else {
            copy->MakePendingCopy(std::move(of), shared_from_this());
        }
        where.AppendTaken(std::move(copy));
        pendingCopies.push_back(id);
        return id;
    }

private:
    size_t live = 0;
};
}  // namespace

void BeforeWriteAt(int level) {
    if (level <= pendingLevel) ResolvePendingCopies();
}

void ResolvePendingCopies() {
    pendingLevel = kGlobalLevel - 1;
    if (pendingCopies.empty()) return;
    // The copies live in the running container's scopes.
    const int group = CurrentGroup();
    SetCurrentGroup(-1);
    while (!pendingCopies.empty()) {
        const int id = pendingCopies.back();
        pendingCopies.pop_back();
        TableLoc loc = FindTable(id);
        if (loc) (void)loc.Get();
    }
    SetCurrentGroup(group);
}

int CopyForCall(int argumentId, TableArray& calleeTables, int callerLevel, std::shared_ptr<CopyMap>& map) {
    if (!map) map = MakePooled<CallCopies>();
    if (callerLevel > pendingLevel) pendingLevel = callerLevel;
    return map->Bind(argumentId, calleeTables);
}

namespace {
// Where FindTable found a table in a scope of the running container last,
// by identifier (a few, by its low bits): valid while no table has changed
// place since (tablePlacesEpoch), the container is the same, the scope is
// still in the chain and the same array still holds the table there. The
// walk would then find the same place: nothing in front of it (the
// temporary tables, the scopes above) can have gained a table bearing id.
struct KnownPlace {
    uint64_t epoch = ~uint64_t{0};
    const Container* container = nullptr;
    const TableArray* array = nullptr;
    int id = -1;
    int level = 0;
    int index = 0;
};
KnownPlace knownPlaces[64];
}  // namespace

static TableLoc FindTableWalking(int id, KnownPlace& known);

TableLoc FindTable(int id) {
    KnownPlace& known = knownPlaces[static_cast<unsigned>(id) & 63u];
    if (known.id == id && known.epoch == tablePlacesEpoch) {
        if (Container* c = ContainerControl::RunningContainer();
            c == known.container && known.level <= c->depth) {
            Cow<TableArray>& tables = c->scopes[static_cast<size_t>(known.level)]->tables;
            const TableArray& array = tables.get();
            if (&array == known.array && known.index < array.Count() && array.IdAt(known.index) == id) {
                TableLoc loc;
                loc.cow = &tables;
                loc.index = known.index;
                loc.level = known.level;
#ifdef QUENLOFT_CHECK_REMEMBERED
                KnownPlace fresh;
                const TableLoc walked = FindTableWalking(id, fresh);
                if (walked.cow != loc.cow || walked.plain || walked.index != loc.index || walked.level != loc.level) {
                    std::fprintf(stderr, "a remembered table place gave another place\n");
                    std::abort();
                }
#endif
                return loc;
            }
        }
    }
    return FindTableWalking(id, known);
}

// The walk: temporary tables, the scopes from the innermost down, the
// global tables. A place found in a scope of the running container is
// remembered in known.
static TableLoc FindTableWalking(int id, KnownPlace& known) {
    TableLoc loc;
    int i = TempTables().IndexOf(id);
    if (i >= 0) {
        loc.plain = &TempTables();
        loc.index = i;
        return loc;
    }
    if (CurrentGroup() >= 0) {
        for (int level = CurrentDepth(); level >= 0; --level) {
            Scope& s = ScopeAt(level);
            i = s.tables.get().IndexOf(id);
            if (i >= 0) {
                loc.cow = &s.tables;
                loc.index = i;
                loc.level = level;
                return loc;
            }
        }
    } else if (HasContainer()) {
        // The same walk over the running container's scopes, with the
        // container looked up once (a deep recursion has many scopes).
        Container& c = CurrentContainer();
        const int depth = c.depth;
        if (depth < 0 || depth >= static_cast<int>(c.scopes.size())) Assert(55);
        for (int level = depth; level >= 0; --level) {
            Scope& s = *c.scopes[static_cast<size_t>(level)];
            const TableArray& tables = s.tables.get();
            if (tables.Count() == 0) continue;
            i = tables.IndexOf(id);
            if (i >= 0) {
                loc.cow = &s.tables;
                loc.index = i;
                loc.level = level;
                known = KnownPlace{tablePlacesEpoch, &c, &tables, id, level, i};
                return loc;
            }
        }
    }
    i = GlobalTables().IndexOf(id);
    if (i >= 0) {
        loc.plain = &GlobalTables();
        loc.index = i;
        loc.level = kGlobalLevel;
    }
    return loc;
}

int NewTableIdExcluding(const std::vector<int>& used) {
    if (used.empty()) return TableIds::Allocate();
    std::unordered_set<int> excluded(used.begin(), used.end());
    return TableIds::AllocateExcluding([&](int id) { return excluded.count(id) > 0; });
}

int NewTableId() { return TableIds::Allocate(); }

void CreateTableIn(TableArray& array, int id) {
    auto t = MakePooled<Table>();
    t->id = id;
    array.AppendTaken(std::move(t));
}

void CreateTempTable(int id) { CreateTableIn(TempTables(), id); }

Token GetEntry(int id, const std::wstring& key) {
    TableLoc loc = FindTable(id);
    if (!loc) Assert(28);
    const Table& t = loc.Get();
    int i = t.entries.Find(key);
    if (TraceOn(3)) Trace(3, 1, L"GetEntry " + IntText(id) + L"." + key);
    if (i < 0) return Token();
    Token value = t.entries.ValueAt(i);
    if (value.kind == Kind::FILE || value.kind == Kind::TEXTBOX) return ResolveValue(Field(std::wstring(), value));
    return value;
}

void SetEntryAt(TableLoc loc, Field&& field, const std::wstring& tracePath) {
    Table& t = loc.Mut();
    if (TraceOn(3))
        Trace(3, 1, L"SetEntry " + tracePath + field.name + L" = " + field.value.text);
    int before = t.entries.Count();
    const int i = t.SetWhole(std::move(field));
    if (t.entries.Count() != before && t.TracksAddedKeys()) t.NoteKeyReadingAdded(t.entries.KeyNumberAt(i));
}

void SetEntry(int id, Field&& field, const std::wstring& tracePath) {
    TableLoc loc = FindTable(id);
    if (!loc) Assert(27);
    SetEntryAt(loc, std::move(field), tracePath);
}

void SetEntry(int id, const Field& field, const std::wstring& tracePath) { SetEntry(id, Field(field), tracePath); }

void AppendEntry(int id, const Token& value) {
    TableLoc loc = FindTable(id);
    if (!loc) Assert(54);
    Table& t = loc.Mut();
    long long next = t.MaxKey() + 1;
    // The key is cut to 32 bits, so a next value of 2147483648 becomes the key -2147483648.
    std::wstring key = IntText(static_cast<int32_t>(static_cast<uint32_t>(next)));
    int before = t.entries.Count();
    t.SetWhole(Field(key, value));
    if (t.entries.Count() != before) t.NoteKeyAdded(key);
    if (TraceOn(3)) Trace(3, 1, L"AppendEntry " + IntText(id) + L"." + key + L" = " + value.text);
}

void DeleteEntry(int id, const std::wstring& key) {
    TableLoc loc = FindTable(id);
    if (!loc) return;
    int i = loc.Get().entries.Find(key);
    if (i < 0) return;
    Table& t = loc.Mut();
    t.RemoveEntryAt(i);
    t.NoteKeyRemoved(key);
}

int TableSize(int id) {
    TableLoc loc = FindTable(id);
    return loc ? loc.Get().entries.Count() : 0;
}

// Goes breadth first, using queue as both work list and order. Source::Temp ignores children
// stored elsewhere, while Source::Scopes looks wherever FindTable does.
TableArray CollectTableTree(int rootId, Source source) {
    TableArray out;
    std::vector<int> queue{rootId};
    std::unordered_set<int> seen{rootId};
    for (size_t q = 0; q < queue.size(); ++q) {
        int id = queue[q];
        const Table* t = nullptr;
        TableArray* plain = nullptr;
        int index = -1;
        if (source == Source::Temp) {
            index = TempTables().IndexOf(id);
            if (index >= 0) plain = &TempTables();
            if (plain) t = &(*plain)[index];
        } else {
            TableLoc loc = FindTable(id);
            if (loc) t = &loc.Get();
        }
        if (!t) continue;
        out.Append(*t);
        for (const Field& f : t->entries.Items()) {
            if (f.value.kind != Kind::TABLE) continue;
            int child = TextToInt(f.value.text);
            // An id is queued once, which ends cycles: if table 4 holds 7 and itself, the result
            // is 4, 7.
            if (seen.insert(child).second) queue.push_back(child);
        }
    }
    return out;
}

namespace {

// What a walk does with the tables of tempTables it meets.
enum class TempRule {
    Share,  // appended to the destination; tempTables is emptied afterwards
    Leave,  // left there (their own holder decides later), walked through
};

// The scope level of an array the running code sees (kGlobalLevel for the
// globals' tables); false for tempTables and for arrays it does not see.
bool LevelOf(const TableArray& a, int& level) {
    if (&a == &GlobalTables()) {
        level = kGlobalLevel;
        return true;
    }
    if (&a == &TempTables()) return false;
    if (HasContainer() || CurrentGroup() >= 0) {
        for (int l = CurrentDepth(); l >= 0; --l) {
            if (ScopeAt(l).tables.Peek() == &a) {
                level = l;
                return true;
            }
        }
    }
    return false;
}

// Whether a scope above level holds a table: only those move for a caller
// (the tables of tempTables stay, the caller's scopes and the globals live
// long enough), so without one the walk would move nothing.
bool AnyTableAbove(int level) {
    if (CurrentGroup() >= 0) {
        for (int l = CurrentDepth(); l > level; --l)
            if (ScopeAt(l).tables.get().Count() > 0) return true;
        return false;
    }
    if (!HasContainer()) return false;
    Container& c = CurrentContainer();
    for (int l = c.depth; l > level && l >= 0; --l)
        if (l < static_cast<int>(c.scopes.size()) && c.scopes[static_cast<size_t>(l)]->tables.get().Count() > 0)
            return true;
    return false;
}

// Every table of the tree of rootId that would die before an array living
// at `level` moves into it. A table that lives long enough is not entered:
// what it holds lives at least as long as it does.
// Identifiers met by the walk that runs now: a mark per identifier (they are
// small and dense), this walk's when it equals walk.
struct Marks {
    std::vector<unsigned> mark;
    unsigned walk = 0;
    void Begin() {
        if (++walk == 0) {
            std::fill(mark.begin(), mark.end(), 0u);
            walk = 1;
        }
    }
    // True the first time id is met in this walk.
    bool First(int id) {
        if (id < 0) return false;
        const size_t i = static_cast<size_t>(id);
        if (i >= mark.size()) mark.resize(i + 1 + i / 2, 0u);
        if (mark[i] == walk) return false;
        mark[i] = walk;
        return true;
    }
};

void KeepAlive(TableArray& destination, int level, int rootId, TempRule rule) {
    // The marks are kept from walk to walk (a walk entered from inside
    // another, should a copy being filled in start one, gets its own).
    static thread_local Marks kept;
    static thread_local int walking = 0;
    Marks own;
    Marks& seen = walking == 0 ? kept : own;
    struct Walking {
        Walking() { ++walking; }
        ~Walking() { --walking; }
    } inWalk;
    seen.Begin();
    std::vector<int> queue{rootId};
    seen.First(rootId);
    for (size_t q = 0; q < queue.size(); ++q) {
        const int id = queue[q];
        TableLoc loc = FindTable(id);
        if (!loc || loc.level <= level) continue;
        const Table* t;
        if (loc.plain == &TempTables()) {
            t = &loc.Get();
            if (rule == TempRule::Share) destination.AppendShared(TempTables(), loc.index);
        } else {
            if (loc.cow) NoteTableLeaving(*loc.cow);
            // A pending copy is filled in while what it names can be found.
            (void)loc.Get();
            std::shared_ptr<Table> taken = loc.ArrayMut().Take(loc.index);
            t = taken.get();
            destination.AppendTaken(std::move(taken));
            // The last table that could move has: the rest of the walk
            // would only pass through tables that stay.
            if (rule == TempRule::Leave && !AnyTableAbove(level)) return;
        }
        // The tables it names, read without building each entry.
        const EntryArray& entries = t->entries;
        for (int k = 0, n = entries.Count(); k < n; ++k) {
            if (entries.KindAt(k) != Kind::TABLE) continue;
            int32_t child;
            if (!entries.IntegerValueAt(k, child)) child = TextToInt(entries.ValueAt(k).text);
            if (seen.First(child)) queue.push_back(child);
        }
    }
}

}  // namespace

namespace {
// The identifiers of the tables of tempTables reachable from root.
void TempTree(int root, std::unordered_set<int>& ids) {
    std::vector<int> queue{root};
    TableArray& temp = TempTables();
    while (!queue.empty()) {
        const int id = queue.back();
        queue.pop_back();
        const int i = temp.IndexOf(id);
        if (i < 0 || !ids.insert(id).second) continue;
        const Table& t = temp[i];
        for (int k = 0; k < t.entries.Count(); ++k)
            if (t.entries.KindAt(k) == Kind::TABLE) queue.push_back(TextToInt(t.entries.ValueAt(k).text));
    }
}

// tempTables emptied once a variable took the tree of root from there, but
// for the tables of constructors still being read (a call in an element
// whose callee stores a table of its own): those stay, with the tables
// already stored into them.
void EmptyTempTables(int root) {
    TableArray& temp = TempTables();
    if (temp.Count() <= 1) {
        temp.Clear();
        return;
    }
    std::unordered_set<int> moved;
    TempTree(root, moved);
    if (static_cast<int>(moved.size()) == temp.Count()) {
        temp.Clear();
        return;
    }
    std::unordered_set<int> keep;
    for (const auto& c : Containers()) {
        for (const auto& scope : c->scopes) {
            StackComponent& stack = scope->stack;
            for (int f = 0; f < stack.FrameCount(); ++f) {
                const StackArray& frame = stack.FrameAt(f);
                if (frame.Empty()) continue;
                const int kind = frame.Head().kind;
                if ((kind == STK_TABLE_NEW || kind == STK_TABLE_NEW_READY) && frame.Head().token.kind == Kind::TABLE)
                    TempTree(TextToInt(frame.Head().token.text), keep);
            }
        }
    }
    if (keep.empty()) {
        temp.Clear();
        return;
    }
    for (int i = temp.Count() - 1; i >= 0; --i)
        if (!keep.count(temp[i].id) || moved.count(temp[i].id)) temp.RemoveAt(i);
}
}  // namespace

void MoveTableTree(TableArray& destination, int rootId) {
    const bool fromTemp = TempTables().IndexOf(rootId) >= 0;
    int level;
    if (LevelOf(destination, level)) {
        KeepAlive(destination, level, rootId, TempRule::Share);
    } else if (fromTemp) {
        TableArray tree = CollectTableTree(rootId, Source::Temp);
        for (int i = 0; i < tree.Count(); ++i) destination.AppendShared(tree, i);
    }
    if (fromTemp) EmptyTempTables(rootId);
}

void KeepWithHolder(int holderId, const Token& value) {
    if (value.kind != Kind::TABLE) return;
    TableLoc holder = FindTable(holderId);
    if (!holder || holder.plain == &TempTables()) return;
    MoveTableTree(holder.ArrayMut(), TextToInt(value.text));
}


void KeepForCaller(int callerLevel, int rootId) {
    if (callerLevel < 0 || callerLevel > CurrentDepth()) return;
    if (!AnyTableAbove(callerLevel)) return;
    KeepAlive(ScopeAt(callerLevel).tables.mut(), callerLevel, rootId, TempRule::Leave);
}

int MapTableId(int oldId, IdMap& map) {
    for (; map.indexed < map.size(); ++map.indexed) {
        map.byOld.emplace(map[map.indexed].first, map[map.indexed].second);
        map.taken.insert(map[map.indexed].second);
    }
    auto found = map.byOld.find(oldId);
    if (found != map.byOld.end()) return found->second;
    const int id = TableIds::AllocateExcluding([&](int candidate) { return map.taken.count(candidate) > 0; });
    map.emplace_back(oldId, id);
    return id;
}

void RenumberTableTree(TableArray& tables, IdMap& map) {
    for (int i = 0; i < tables.Count(); ++i) {
        Table& t = tables.Mut(i);
        t.id = MapTableId(t.id, map);
        for (int k = 0; k < t.entries.Count(); ++k) {
            // A reference may be met before its table. The map then fixes the new id, and the
            // table receives it when its turn comes.
            Field& f = t.EntryAt(k);
            if (f.value.kind == Kind::TABLE)
                f.value.text = IntText(MapTableId(TextToInt(f.value.text), map));
        }
    }
}

}  // namespace Tables

Table& TableLoc::Mut() {
    Tables::BeforeWriteAt(level);
    if (cow) ContainerControl::NoteTableWrite(*cow, index);
    return ArrayMut().Mut(index);
}
