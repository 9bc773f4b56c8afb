// Field (a named value) and FieldArray (the ordered array of fields used by
// scopes, tables and the globals), and the integer conversions every value
// operation uses.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/Token.h"

// The atoi rule on wide text: leading white space, optional sign, digits up to
// the first non-digit; 0 without digits. Values beyond 32 bits saturate.
int32_t TextToInt(const std::wstring& text);
// "%i".
std::wstring IntText(long long value);

struct Field {
    std::wstring name;
    Token value;
    std::wstring source;  // defining script of a FUNCTION value

    Field() = default;
    Field(std::wstring n, Token v, std::wstring s = std::wstring())
        : name(std::move(n)), value(std::move(v)), source(std::move(s)) {}
};

class FieldArray {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    const Field& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    Field& At(int i) { return items_[static_cast<size_t>(i)]; }
    const std::vector<Field>& Items() const { return items_; }

    // Index of the field with exactly this name, or -1.
    int Find(const std::wstring& name) const;
    // Replaces kind and text of an existing field of that name (keeping its
    // row, aux and source), or appends a copy. Returns the index.
    int Set(const Field& field);
    // Set, then reports the assignment to the trace.
    int SetTraced(const Field& field, int row);
    // Replaces row, aux, kind and text of an existing entry (tables), or appends.
    int SetWhole(const Field& field);
    void Add(const Field& field, int count);
    void Append(const Field& field);
    // Removes the field at index; a bad index is reported and changes nothing.
    void RemoveAt(int index);
    void Clear();

private:
    void Reindex();
    std::vector<Field> items_;
    // Name index, built once the array is big enough for scans to matter.
    std::unordered_map<std::wstring, int> index_;
    bool indexed_ = false;
    static constexpr size_t kIndexFrom = 12;
};
