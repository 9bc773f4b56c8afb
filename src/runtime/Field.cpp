#include "runtime/Field.h"

#include <climits>
#include <cwchar>
#include <cwctype>

#include "app/Errors.h"
#include "app/Trace.h"

int32_t TextToInt(const std::wstring& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    bool neg = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) {
        neg = text[i] == L'-';
        ++i;
    }
    long long v = 0;
    bool saturated = false;
    for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (!saturated) {
            v = v * 10 + (text[i] - L'0');
            if (v > 2147483648LL) saturated = true;
        }
    }
    if (neg) v = -v;
    if (saturated) return neg ? INT32_MIN : INT32_MAX;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

std::wstring IntText(long long value) {
    wchar_t buf[32];
    int len = 0;
    unsigned long long u = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
    wchar_t tmp[32];
    do {
        tmp[len++] = static_cast<wchar_t>(L'0' + (u % 10));
        u /= 10;
    } while (u);
    int k = 0;
    if (value < 0) buf[k++] = L'-';
    while (len) buf[k++] = tmp[--len];
    return std::wstring(buf, static_cast<size_t>(k));
}

int FieldArray::Find(const std::wstring& name) const {
    if (indexed_) {
        auto it = index_.find(name);
        return it == index_.end() ? -1 : it->second;
    }
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].name == name) return static_cast<int>(i);
    return -1;
}

void FieldArray::Append(const Field& field) {
    items_.push_back(field);
    if (indexed_) {
        index_.emplace(field.name, static_cast<int>(items_.size() - 1));
    } else if (items_.size() >= kIndexFrom) {
        Reindex();
    }
}

int FieldArray::Set(const Field& field) {
    int i = Find(field.name);
    if (i >= 0) {
        Field& f = items_[static_cast<size_t>(i)];
        f.value.kind = field.value.kind;
        f.value.text = field.value.text;
        return i;
    }
    Append(field);
    return Count() - 1;
}

int FieldArray::SetWhole(const Field& field) {
    int i = Find(field.name);
    if (i >= 0) {
        Field& f = items_[static_cast<size_t>(i)];
        f.value = field.value;
        return i;
    }
    Append(field);
    return Count() - 1;
}

int FieldArray::SetTraced(const Field& field, int row) {
    int i = Set(field);
    if (TraceOn(3)) {
        Trace(3, 1, L"FieldArray::SetTraced() " + field.name + L" = " + field.value.text +
                        L" [" + KindName(field.value.kind) + L"] row " + IntText(row));
    }
    return i;
}

void FieldArray::Add(const Field& field, int count) {
    for (int i = 0; i < count; ++i) Append(field);
}

void FieldArray::RemoveAt(int index) {
    if (index < 0 || index >= Count()) {
        ReportBadIndex("FieldArray");
        return;
    }
    items_.erase(items_.begin() + index);
    if (indexed_) Reindex();
}

void FieldArray::Clear() {
    items_.clear();
    index_.clear();
    indexed_ = false;
}

void FieldArray::Reindex() {
    index_.clear();
    index_.reserve(items_.size() * 2);
    // The first field of a name wins, as a linear scan would find it.
    for (size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].name, static_cast<int>(i));
    indexed_ = true;
}
