#include "runtime/Table.h"

#include "app/Errors.h"

long long Table::MaxKey() const {
    if (!maxKeyValid) {
        long long m = 0;
        for (const Field& f : entries.Items()) {
            long long v = TextToInt(f.name);
            if (v > m) m = v;
        }
        maxKey = m;
        maxKeyValid = true;
    }
    return maxKey;
}

void Table::NoteKeyAdded(const std::wstring& key) const {
    if (!maxKeyValid) return;
    long long v = TextToInt(key);
    if (v > maxKey) maxKey = v;
}

void Table::NoteKeyRemoved(const std::wstring& key) const {
    if (maxKeyValid && TextToInt(key) >= maxKey) maxKeyValid = false;
}

Table& TableArray::Mut(int i) {
    auto& p = items_[static_cast<size_t>(i)];
    if (p.use_count() > 1) p = std::make_shared<Table>(*p);
    return *p;
}

int TableArray::IndexOf(int id) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->id == id) return static_cast<int>(i);
    return -1;
}

void TableArray::RemoveAt(int index) {
    if (index < 0 || index >= Count()) {
        ReportBadIndex("TableArray");
        return;
    }
    items_.erase(items_.begin() + index);
}
