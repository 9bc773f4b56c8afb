// Tables: ordered key/value entries known by an integer id, and the arrays
// that own them.
#pragma once
#include <memory>
#include <vector>

#include "runtime/Field.h"

struct Table {
    int id = 0;
    FieldArray entries;
    // Largest integer reading of the keys, kept so that appends need no scan.
    mutable long long maxKey = 0;
    mutable bool maxKeyValid = false;

    long long MaxKey() const;
    void NoteKeyAdded(const std::wstring& key) const;
    void NoteKeyRemoved(const std::wstring& key) const;
};

// Owning array of tables. Copies share the tables and clone one on its first
// write (copy-on-write), so copying a scope does not copy its tables' entries.
class TableArray {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const Table& operator[](int i) const { return *items_[static_cast<size_t>(i)]; }
    Table& Mut(int i);
    int IndexOf(int id) const;
    void Append(Table t) { items_.push_back(std::make_shared<Table>(std::move(t))); }
    void AppendShared(const TableArray& other, int i) { items_.push_back(other.items_[static_cast<size_t>(i)]); }
    void RemoveAt(int index);
    void Clear() { items_.clear(); }

private:
    std::vector<std::shared_ptr<Table>> items_;
};
