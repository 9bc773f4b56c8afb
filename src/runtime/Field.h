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
// The same written over out (its storage is reused: no allocation once it is big enough).
void IntTextInto(long long value, std::wstring& out);

struct Field {
    std::wstring name;
    Token value;
    std::wstring source;  // defining script of a FUNCTION value

    Field() = default;
    Field(std::wstring n, Token v, std::wstring s = std::wstring())
        : name(std::move(n)), value(std::move(v)), source(std::move(s)) {}
};

// FieldArray stores its fields in fixed-size chunks and its name index in
// buckets, all shared between copies and cloned piecewise on the first write
// (copy-on-write per chunk). Copying a big array is therefore cheap, and a
// write after a copy clones one chunk and one bucket, not the whole array.
class FieldArray {
public:
    int Count() const { return static_cast<int>(count_); }
    bool Empty() const { return count_ == 0; }
    const Field& operator[](int i) const {
        const size_t k = static_cast<size_t>(i);
        return (*chunks_[k / kChunk])[k % kChunk];
    }
    // Mutable access; the name must not be changed through it.
    Field& At(int i);

    class Iterator {
    public:
        Iterator(const FieldArray* a, int i) : a_(a), i_(i) {}
        const Field& operator*() const { return (*a_)[i_]; }
        const Field* operator->() const { return &(*a_)[i_]; }
        Iterator& operator++() { ++i_; return *this; }
        bool operator!=(const Iterator& o) const { return i_ != o.i_; }
        bool operator==(const Iterator& o) const { return i_ == o.i_; }
    private:
        const FieldArray* a_;
        int i_;
    };
    struct Range {
        const FieldArray* a;
        Iterator begin() const { return Iterator(a, 0); }
        Iterator end() const { return Iterator(a, a->Count()); }
    };
    Range Items() const { return Range{this}; }
    std::vector<Field> ToVector() const;

    // Index of the first field with exactly this name, or -1.
    int Find(const std::wstring& name) const;
    // Replaces kind and text of an existing field of that name (keeping its
    // row, aux and source), or appends a copy. Returns the index.
    int Set(const Field& field);
    // Set, then reports the assignment to the trace.
    int SetTraced(const Field& field, int row);
    // Replaces row, aux, kind and text of an existing entry (tables), or appends.
    int SetWhole(const Field& field);
    int SetWhole(Field&& field);
    void Add(const Field& field, int count);
    void Append(const Field& field);
    void Append(Field&& field);
    // Removes the field at index; a bad index is reported and changes nothing.
    void RemoveAt(int index);
    // Keeps the first n fields.
    void Truncate(int n);
    void Clear();

private:
    static constexpr size_t kChunk = 64;
    static constexpr size_t kIndexFrom = 12;
    using Chunk = std::vector<Field>;
    using Bucket = std::vector<std::pair<size_t, int>>;  // (name hash, position)

    void IndexAdd(size_t hash, int position);
    void Rehash(size_t buckets);
    static size_t Hash(const std::wstring& name) { return std::hash<std::wstring>()(name); }

    std::vector<std::shared_ptr<Chunk>> chunks_;
    size_t count_ = 0;
    std::vector<std::shared_ptr<Bucket>> buckets_;  // empty until indexed
};
