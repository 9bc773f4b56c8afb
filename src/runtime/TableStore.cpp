/*
 * Finds, creates, changes and moves tables that refer to each other by integer id, not by pointer.
 * Nearly every operation starts with FindTable, which gives an array and an index that hold only
 * until that array changes. A nested table is a TABLE value whose text is the child's id, so
 * copying or moving a table means following those ids, as CollectTableTree does. Renumbering
 * passes ids and references through one shared map to keep them in step.
 */
#include "runtime/TableStore.h"

#include <algorithm>
#include <unordered_set>

#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/Trace.h"

namespace Tables {

using namespace ContainerControl;

// Searches tempTables, then the scopes from the deepest to level 0, then globalTables; the first
// match wins. Scope tables are only read here, and mut() is left to callers that write. An unknown
// id gives a location that tests false.
TableLoc FindTable(int id) {
    TableLoc loc;
    int i = TempTables().IndexOf(id);
    if (i >= 0) {
        loc.plain = &TempTables();
        loc.index = i;
        return loc;
    }
    if (HasContainer() || CurrentGroup() >= 0) {
        for (int level = CurrentDepth(); level >= 0; --level) {
            Scope& s = ScopeAt(level);
            i = s.tables.get().IndexOf(id);
            if (i >= 0) {
                loc.cow = &s.tables;
                loc.index = i;
                return loc;
            }
        }
    }
    i = GlobalTables().IndexOf(id);
    if (i >= 0) {
        loc.plain = &GlobalTables();
        loc.index = i;
    }
    return loc;
}

// Returns the smallest id from 0 up that is neither stored nor in used. Nothing is reserved: a
// second call before the table is created gives the same id.
int NewTableIdExcluding(const std::vector<int>& used) {
    std::vector<int> ids(used);
    auto addAll = [&](const TableArray& a) {
        for (int k = 0; k < a.Count(); ++k) ids.push_back(a[k].id);
    };
    if (HasContainer() || CurrentGroup() >= 0)
        for (int level = CurrentDepth(); level >= 0; --level) addAll(ScopeAt(level).tables.get());
    addAll(TempTables());
    addAll(GlobalTables());
    std::sort(ids.begin(), ids.end());
    int next = 0;
    for (int id : ids) {
        // Skips duplicates in the sorted list. For 0, 1, 1, 3 next climbs to 2, the second 1 is
        // passed over, and 3 ends the search with 2.
        if (id < next) continue;
        if (id == next) {
            ++next;
            continue;
        }
        break;
    }
    return next;
}

int NewTableId() { return NewTableIdExcluding({}); }

void CreateTableIn(TableArray& array, int id) {
    Table t;
    t.id = id;
    array.Append(std::move(t));
}

void CreateTempTable(int id) { CreateTableIn(TempTables(), id); }

Token GetEntry(int id, const std::wstring& key) {
    TableLoc loc = FindTable(id);
    if (!loc) Assert(28);
    const Table& t = loc.Get();
    int i = t.entries.Find(key);
    if (TraceOn(3)) Trace(3, 1, L"GetEntry " + IntText(id) + L"." + key);
    // A missing key is no error and reads as a default Token, while a missing table is assertion
    // 28.
    if (i < 0) return Token();
    return ResolveValue(t.entries[i]);
}

void SetEntry(int id, Field&& field, const std::wstring& tracePath) {
    TableLoc loc = FindTable(id);
    if (!loc) Assert(27);
    Table& t = loc.Mut();
    if (TraceOn(3))
        Trace(3, 1, L"SetEntry " + tracePath + field.name + L" = " + field.value.text);
    int before = t.entries.Count();
    const int i = t.SetWhole(std::move(field));
    // The count grows only when the key was new, so replacing a value does not note the key again.
    // The name is read from the stored entry because field has been moved from.
    if (t.entries.Count() != before) t.NoteKeyAdded(t.entries[i].name);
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

void MoveTableTree(TableArray& destination, int rootId) {
    if (TempTables().IndexOf(rootId) < 0) return;
    TableArray tree = CollectTableTree(rootId, Source::Temp);
    for (int i = 0; i < tree.Count(); ++i) destination.AppendShared(tree, i);
    // Empties tempTables completely, including tables the root does not reach. The destination
    // must therefore be another array.
    TempTables().Clear();
}

// The same old id gets the same new id for as long as the map is kept. New ids already handed out
// are excluded because their tables may not be stored yet: with 0 and 1 stored, old ids 0, 5, 0
// become 2, 3, 2.
int MapTableId(int oldId, IdMap& map) {
    for (const auto& p : map)
        if (p.first == oldId) return p.second;
    std::vector<int> used;
    used.reserve(map.size());
    for (const auto& p : map) used.push_back(p.second);
    int id = NewTableIdExcluding(used);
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
