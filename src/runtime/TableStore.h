// Table operations over the three places tables live: tempTables, the tables
// of the current container's scopes, and globalTables.
#pragma once
#include <utility>
#include <vector>

#include "runtime/ContainerControl.h"

// Where a table was found.
struct TableLoc {
    Cow<TableArray>* cow = nullptr;  // a scope's tables
    TableArray* plain = nullptr;     // tempTables or globalTables
    int index = -1;

    explicit operator bool() const { return index >= 0; }
    const Table& Get() const { return cow ? cow->get()[index] : (*plain)[index]; }
    TableArray& ArrayMut() { return cow ? cow->mut() : *plain; }
    Table& Mut() { return ArrayMut().Mut(index); }
};

using IdMap = std::vector<std::pair<int, int>>;

namespace Tables {
TableLoc FindTable(int id);
int NewTableId();
int NewTableIdExcluding(const std::vector<int>& used);
void CreateTempTable(int id);
void CreateTableIn(TableArray& array, int id);
Token GetEntry(int id, const std::wstring& key);
void SetEntry(int id, const Field& field, const std::wstring& tracePath = std::wstring());
// The same, taking the field's texts.
void SetEntry(int id, Field&& field, const std::wstring& tracePath = std::wstring());
void AppendEntry(int id, const Token& value);
void DeleteEntry(int id, const std::wstring& key);
int TableSize(int id);

enum class Source { Temp, Scopes };
// Copies of the root and every table reachable from it, each once, root first.
TableArray CollectTableTree(int rootId, Source source);
void MoveTableTree(TableArray& destination, int rootId);
int MapTableId(int oldId, IdMap& map);
void RenumberTableTree(TableArray& tables, IdMap& map);
}  // namespace Tables
