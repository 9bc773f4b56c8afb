#include "runtime/Field.h"

#include <climits>
#include <cwchar>
#include <cwctype>

#include "support/Errors.h"
#include "support/Trace.h"

int32_t TextToInt(const std::wstring& text) {
    const size_t n = text.size();
    // Common case first: up to nine digits, optionally after a minus sign,
    // cannot leave the 32-bit range.
    if (n > 0 && n <= 10) {
        const wchar_t* d = text.data();
        size_t k = d[0] == L'-' ? 1 : 0;
        if (k < n && n - k <= 9) {
            int32_t v = 0;
            for (; k < n; ++k) {
                const wchar_t c = d[k];
                if (c < L'0' || c > L'9') break;
                v = v * 10 + (c - L'0');
            }
            if (k == n) return d[0] == L'-' ? -v : v;
        }
    }
    size_t i = 0;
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
    std::wstring out;
    IntTextInto(value, out);
    return out;
}

void IntTextInto(long long value, std::wstring& out) {
    // Digits written from the end of a buffer: no reversal; 32-bit division
    // where the value allows (the common case).
    wchar_t buf[24];
    wchar_t* const end = buf + 24;
    wchar_t* p = end;
    unsigned long long u = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
    while (u > 0xFFFFFFFFULL) {
        *--p = static_cast<wchar_t>(L'0' + (u % 10));
        u /= 10;
    }
    uint32_t v = static_cast<uint32_t>(u);
    do {
        *--p = static_cast<wchar_t>(L'0' + (v % 10));
        v /= 10;
    } while (v);
    if (value < 0) *--p = L'-';
    // Cleared and appended rather than assigned: the text's storage is
    // reused without the general replace.
    out.clear();
    out.append(p, static_cast<size_t>(end - p));
}

Field& FieldArray::At(int i) {
    const size_t k = static_cast<size_t>(i);
    std::shared_ptr<Chunk>& c = chunks_[k / kChunk];
    if (c.use_count() > 1) c = std::make_shared<Chunk>(*c);
    return (*c)[k % kChunk];
}

std::vector<Field> FieldArray::ToVector() const {
    std::vector<Field> out;
    out.reserve(count_);
    for (const auto& c : chunks_) out.insert(out.end(), c->begin(), c->end());
    return out;
}

int FieldArray::Find(const std::wstring& name) const {
    if (!buckets_.empty()) {
        const size_t h = Hash(name);
        const Bucket& b = *buckets_[h & (buckets_.size() - 1)];
        int best = -1;
        for (const auto& e : b)
            if (e.first == h && (best < 0 || e.second < best) && (*this)[e.second].name == name)
                best = e.second;
        return best;
    }
    for (size_t i = 0; i < count_; ++i)
        if ((*this)[static_cast<int>(i)].name == name) return static_cast<int>(i);
    return -1;
}

void FieldArray::IndexAdd(size_t hash, int position) {
    std::shared_ptr<Bucket>& b = buckets_[hash & (buckets_.size() - 1)];
    if (b.use_count() > 1) b = std::make_shared<Bucket>(*b);
    b->emplace_back(hash, position);
}

void FieldArray::Rehash(size_t buckets) {
    buckets_.assign(buckets, nullptr);
    for (auto& b : buckets_) b = std::make_shared<Bucket>();
    for (size_t i = 0; i < count_; ++i) {
        const size_t h = Hash((*this)[static_cast<int>(i)].name);
        buckets_[h & (buckets - 1)]->emplace_back(h, static_cast<int>(i));
    }
}

void FieldArray::Append(const Field& field) { Append(Field(field)); }

void FieldArray::Append(Field&& field) {
    if (count_ % kChunk == 0) {
        chunks_.push_back(std::make_shared<Chunk>());
    } else if (chunks_.back().use_count() > 1) {
        chunks_.back() = std::make_shared<Chunk>(*chunks_.back());
    }
    chunks_.back()->push_back(std::move(field));
    ++count_;
    const Field& added = chunks_.back()->back();
    if (!buckets_.empty()) {
        if (count_ > buckets_.size() * 32) {
            Rehash(buckets_.size() * 2);
        } else {
            IndexAdd(Hash(added.name), static_cast<int>(count_ - 1));
        }
    } else if (count_ >= kIndexFrom) {
        Rehash(16);
    }
}

int FieldArray::Set(const Field& field) {
    int i = Find(field.name);
    if (i >= 0) {
        Field& f = At(i);
        f.value.kind = field.value.kind;
        f.value.text = field.value.text;
        // A FUNCTION value's script identity travels with it.
        if (field.value.kind == Kind::FUNCTION) f.value.aux = field.value.aux;
        return i;
    }
    Append(field);
    return Count() - 1;
}

int FieldArray::SetWhole(Field&& field) {
    int i = Find(field.name);
    if (i >= 0) {
        At(i).value = std::move(field.value);
        return i;
    }
    Append(std::move(field));
    return Count() - 1;
}

int FieldArray::SetWhole(const Field& field) { return SetWhole(Field(field)); }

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
    std::vector<Field> all = ToVector();
    all.erase(all.begin() + index);
    Clear();
    for (const Field& f : all) Append(f);
}

void FieldArray::Truncate(int n) {
    if (n < 0) n = 0;
    const size_t keep = static_cast<size_t>(n);
    if (keep >= count_) return;
    const size_t full = keep / kChunk, rest = keep % kChunk;
    chunks_.resize(full + (rest ? 1 : 0));
    if (rest) {
        std::shared_ptr<Chunk>& c = chunks_.back();
        if (c.use_count() > 1) c = std::make_shared<Chunk>(*c);
        c->resize(rest);
    }
    count_ = keep;
    if (!buckets_.empty()) {
        if (count_ >= kIndexFrom) Rehash(buckets_.size());
        else buckets_.clear();
    }
}

void FieldArray::Clear() {
    chunks_.clear();
    buckets_.clear();
    count_ = 0;
}
