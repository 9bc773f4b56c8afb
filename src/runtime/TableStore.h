// Table operations over the three places tables live: tempTables, the tables
// of the current container's scopes, and globalTables.
#pragma once
#include <climits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/ContainerControl.h"

// How long the places tables live last, as a scope level: the globals
// outlive every scope, a scope outlives the scopes above it, and tempTables
// are emptied at the next table a variable takes.
constexpr int kGlobalLevel = -1;
constexpr int kTempLevel = INT_MAX;

// Where a table was found.
struct TableLoc {
    Cow<TableArray>* cow = nullptr;  // a scope's tables
    TableArray* plain = nullptr;     // tempTables or globalTables
    int index = -1;
    int level = kTempLevel;          // the scope level of the array, or one of the two above

    explicit operator bool() const { return index >= 0; }
    const Table& Get() const { return cow ? cow->get()[index] : (*plain)[index]; }
    TableArray& ArrayMut() { return cow ? cow->mut() : *plain; }
    Table& Mut();
};

// A translation list of identifiers (old, new), with its lookups beside it.
struct IdMap : std::vector<std::pair<int, int>> {
    using std::vector<std::pair<int, int>>::vector;
    std::unordered_map<int, int> byOld;
    std::unordered_set<int> taken;  // the new identifiers
    size_t indexed = 0;             // pairs entered in the lookups
};

namespace Tables {
TableLoc FindTable(int id);
// The smallest identifier that no table bears and no earlier call handed out.
int NewTableId();
// The same, also passing over the identifiers in used.
int NewTableIdExcluding(const std::vector<int>& used);
void CreateTempTable(int id);
void CreateTableIn(TableArray& array, int id);
Token GetEntry(int id, const std::wstring& key);
void SetEntry(int id, const Field& field, const std::wstring& tracePath = std::wstring());
// The same, taking the field's texts.
void SetEntry(int id, Field&& field, const std::wstring& tracePath = std::wstring());
// The same for a table FindTable has just found (nothing moved since).
void SetEntryAt(TableLoc loc, Field&& field, const std::wstring& tracePath = std::wstring());
void AppendEntry(int id, const Token& value);
void DeleteEntry(int id, const std::wstring& key);
int TableSize(int id);

enum class Source { Temp, Scopes };
// Copies of the root and every table reachable from it, each once, root first.
TableArray CollectTableTree(int rootId, Source source);
// A variable stored into takes the table tree: the tables of it that would
// die before the destination (in tempTables, or in a scope above it) move
// into it; tempTables is emptied when the root was there.
void MoveTableTree(TableArray& destination, int rootId);
// A TABLE value stored into an entry of table holderId: its tree lives as
// long as the holder (moved as MoveTableTree moves it), unless the holder is
// itself in tempTables (the tree then moves with the holder).
void KeepWithHolder(int holderId, const Token& value);
// A TABLE value returned to a caller whose scope is at callerLevel: the
// tables of its tree in the callee's scopes move into the caller's scope.
void KeepForCaller(int callerLevel, int rootId);

// Copies for a call made lazily: the callee's scope gets, under a new
// identifier, a pending copy of the argument's table (its entries taken
// when first read, the tables they name copied the same way). Where the
// caller's tables could change before the copies are read (a write to a
// table of the caller's scopes or the globals, another container entered),
// every pending copy is filled in first, so each holds what the caller's
// tables held at the call. Returns the identifier of the argument's copy.
int CopyForCall(int argumentId, TableArray& calleeTables, int callerLevel,
                std::shared_ptr<CopyMap>& map);
// Before a write to a table living at `level`.
void BeforeWriteAt(int level);
// Fills in every pending copy.
void ResolvePendingCopies();
int MapTableId(int oldId, IdMap& map);
void RenumberTableTree(TableArray& tables, IdMap& map);
}  // namespace Tables
