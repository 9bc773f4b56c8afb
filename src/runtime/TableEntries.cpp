#include "runtime/TableEntries.h"

#include <functional>

#include "support/Errors.h"

bool PlainInteger(const std::wstring& text, int32_t& value) {
    const size_t n = text.size();
    if (n == 0 || n > 11) return false;
    const wchar_t* d = text.data();
    size_t i = 0;
    const bool negative = d[0] == L'-';
    if (negative) i = 1;
    if (i == n) return false;
    // No leading zero, except "0" itself (and no "-0").
    if (d[i] == L'0' && (n - i > 1 || negative)) return false;
    long long v = 0;
    for (; i < n; ++i) {
        const uint32_t c = static_cast<uint32_t>(d[i]) - static_cast<uint32_t>(L'0');
        if (c > 9) return false;
        v = v * 10 + c;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

namespace {
size_t MixNumber(int32_t k) {
    uint64_t x = static_cast<uint32_t>(k);
    x *= 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(x ^ (x >> 29));
}
}  // namespace

EntryStore::EntryStore(const EntryStore& o)
    : chunks_(o.chunks_),
      count_(o.count_),
      full_(o.full_),
      fullCount_(o.fullCount_),
      freeFull_(o.freeFull_),
      index_(o.index_) {}

EntryStore::EntryStore(EntryStore&& o) noexcept
    : chunks_(std::move(o.chunks_)),
      count_(o.count_),
      full_(std::move(o.full_)),
      fullCount_(o.fullCount_),
      freeFull_(std::move(o.freeFull_)),
      index_(std::move(o.index_)) {
    o.count_ = 0;
    o.fullCount_ = 0;
    o.chunks_.clear();
    o.full_.clear();
    o.freeFull_.clear();
    o.index_.clear();
}

EntryStore& EntryStore::operator=(const EntryStore& o) {
    if (this != &o) {
        EntryStore copy(o);
        *this = std::move(copy);
    }
    return *this;
}

EntryStore& EntryStore::operator=(EntryStore&& o) noexcept {
    if (this != &o) {
        chunks_ = std::move(o.chunks_);
        count_ = o.count_;
        full_ = std::move(o.full_);
        fullCount_ = o.fullCount_;
        freeFull_ = std::move(o.freeFull_);
        index_ = std::move(o.index_);
        o.count_ = 0;
        o.fullCount_ = 0;
        o.chunks_.clear();
        o.full_.clear();
        o.freeFull_.clear();
        o.index_.clear();
    }
    return *this;
}

Field EntryStore::operator[](int i) const {
    const Entry& e = Slot(i);
    if (e.full) return Full(e.value);
    Token v(e.kind, IntText(e.value));
    v.row = e.row;
    v.aux = e.aux;
    return Field(IntText(e.key), std::move(v));
}

std::wstring EntryStore::NameAt(int i) const {
    const Entry& e = Slot(i);
    return e.full ? Full(e.value).name : IntText(e.key);
}

Token EntryStore::ValueAt(int i) const {
    const Entry& e = Slot(i);
    if (e.full) return Full(e.value).value;
    Token v(e.kind, IntText(e.value));
    v.row = e.row;
    v.aux = e.aux;
    return v;
}

int32_t EntryStore::KeyNumberAt(int i) const {
    const Entry& e = Slot(i);
    return e.full ? TextToInt(Full(e.value).name) : e.key;
}

EntryStore::Entry EntryStore::Make(Field&& field) {
    Entry e{};
    int32_t k, v;
    e.kind = static_cast<uint8_t>(field.value.kind);
    if (field.source.empty() && PlainInteger(field.name, k) && PlainInteger(field.value.text, v)) {
        e.key = k;
        e.value = v;
        e.row = field.value.row;
        e.aux = field.value.aux;
        e.full = 0;
        return e;
    }
    e.value = Place(std::move(field));
    e.full = 1;
    return e;
}

int32_t EntryStore::Place(Field&& field) {
    if (!freeFull_.empty()) {
        const int32_t place = freeFull_.back();
        freeFull_.pop_back();
        Full(place) = std::move(field);
        return place;
    }
    if (fullCount_ % kChunk == 0) {
        full_.emplace_back();
        full_.back().reserve(fullCount_ == 0 ? 1 : kChunk);
    }
    full_.back().push_back(std::move(field));
    return static_cast<int32_t>(fullCount_++);
}

void EntryStore::Release(Entry& e) {
    if (!e.full) return;
    Full(e.value) = Field();
    freeFull_.push_back(e.value);
    e.full = 0;
}

Field& EntryStore::At(int i) {
    Entry& e = Slot(i);
    if (!e.full) {
        // Kept whole from now on: the caller writes through the reference.
        const int32_t place = Place((*this)[i]);
        Entry& again = Slot(i);
        again.value = place;
        again.full = 1;
    }
    return Full(e.value);
}

std::vector<Field> EntryStore::ToVector() const {
    std::vector<Field> out;
    out.reserve(count_);
    for (int i = 0; i < Count(); ++i) out.push_back((*this)[i]);
    return out;
}

size_t EntryStore::HashOf(const std::wstring& name) {
    int32_t k;
    if (PlainInteger(name, k)) return MixNumber(k);
    return std::hash<std::wstring>()(name);
}

size_t EntryStore::HashAt(int i) const {
    const Entry& e = Slot(i);
    return e.full ? HashOf(Full(e.value).name) : MixNumber(e.key);
}

bool EntryStore::SameKey(int i, const std::wstring& name, bool numeric, int32_t number) const {
    const Entry& e = Slot(i);
    if (!e.full) return numeric && e.key == number;
    return SameName(Full(e.value).name, name);
}

int EntryStore::Find(const std::wstring& name) const {
    int32_t number = 0;
    const bool numeric = PlainInteger(name, number);
    if (index_.empty()) {
        for (int i = 0; i < Count(); ++i)
            if (SameKey(i, name, numeric, number)) return i;
        return -1;
    }
    const size_t mask = index_.size() - 1;
    const size_t h = numeric ? MixNumber(number) : std::hash<std::wstring>()(name);
    const uint32_t tag = static_cast<uint32_t>(static_cast<uint64_t>(h) >> 32);
    for (size_t s = h & mask;; s = (s + 1) & mask) {
        const uint64_t slot = index_[s];
        const uint32_t at = static_cast<uint32_t>(slot);
        if (at == 0) return -1;
        if (static_cast<uint32_t>(slot >> 32) != tag) continue;
        const int p = static_cast<int>(at - 1);
        if (SameKey(p, name, numeric, number)) return p;
    }
}

void EntryStore::IndexAdd(size_t hash, int position) {
    const size_t mask = index_.size() - 1;
    size_t s = hash & mask;
    while (static_cast<uint32_t>(index_[s]) != 0) s = (s + 1) & mask;
    const uint64_t tag = static_cast<uint64_t>(hash) >> 32;
    index_[s] = (tag << 32) | (static_cast<uint32_t>(position) + 1);
}

void EntryStore::Rehash(size_t slots) {
    if (count_ <= kIndexFrom) {
        std::vector<uint64_t>().swap(index_);
        return;
    }
    size_t n = 32;
    while (n < slots || n < count_ * 2) n *= 2;
    index_.assign(n, 0);
    for (int i = 0; i < Count(); ++i) IndexAdd(HashAt(i), i);
}

void EntryStore::PushEntry(const Entry& e) {
    if (count_ % kChunk == 0) {
        chunks_.emplace_back();
        chunks_.back().reserve(count_ == 0 ? 1 : kChunk);
    }
    chunks_.back().push_back(e);
    ++count_;
    if (count_ <= kIndexFrom) return;
    // At most half the slots in use.
    if (index_.empty() || count_ * 2 > index_.size()) Rehash(index_.size() * 2);
    else IndexAdd(HashAt(static_cast<int>(count_) - 1), static_cast<int>(count_) - 1);
}

void EntryStore::Append(Field field) { PushEntry(Make(std::move(field))); }

int EntryStore::Set(const Field& field) {
    const int i = Find(field.name);
    if (i < 0) {
        Append(field);
        return Count() - 1;
    }
    Entry& e = Slot(i);
    int32_t v;
    if (!e.full && PlainInteger(field.value.text, v)) {
        e.value = v;
        e.kind = static_cast<uint8_t>(field.value.kind);
        if (field.value.kind == Kind::FUNCTION) e.aux = field.value.aux;
        return i;
    }
    Field& f = At(i);
    f.value.kind = field.value.kind;
    f.value.text = field.value.text;
    if (field.value.kind == Kind::FUNCTION) f.value.aux = field.value.aux;
    return i;
}

int EntryStore::SetWhole(Field&& field) {
    const int i = Find(field.name);
    if (i < 0) {
        Append(std::move(field));
        return Count() - 1;
    }
    SetValueAt(i, std::move(field.value));
    return i;
}

void EntryStore::SetValueAt(int i, Token&& value) {
    Entry& e = Slot(i);
    int32_t v;
    if (!e.full && PlainInteger(value.text, v)) {
        e.value = v;
        e.kind = static_cast<uint8_t>(value.kind);
        e.row = value.row;
        e.aux = value.aux;
        return;
    }
    At(i).value = std::move(value);
}

void EntryStore::Put(int i, Field field) {
    const bool renamed = !index_.empty() && NameAt(i) != field.name;
    Entry& e = Slot(i);
    Release(e);
    e = Make(std::move(field));
    if (renamed) Rehash(index_.size());
}

void EntryStore::RemoveAt(int i) {
    if (i < 0 || i >= Count()) {
        ReportBadIndex("FieldArray");
        return;
    }
    Release(Slot(i));
    for (int k = i; k + 1 < Count(); ++k) Slot(k) = Slot(k + 1);
    chunks_.back().pop_back();
    if (chunks_.back().empty()) chunks_.pop_back();
    --count_;
    Rehash(index_.size());
}

void EntryStore::Truncate(int n) {
    if (n < 0) n = 0;
    const size_t keep = static_cast<size_t>(n);
    if (keep >= count_) return;
    for (int i = n; i < Count(); ++i) Release(Slot(i));
    const size_t full = keep / kChunk, rest = keep % kChunk;
    chunks_.resize(full + (rest ? 1 : 0));
    if (rest) chunks_.back().resize(rest);
    count_ = keep;
    Rehash(index_.size());
}

void EntryStore::Clear() {
    chunks_.clear();
    count_ = 0;
    full_.clear();
    fullCount_ = 0;
    freeFull_.clear();
    std::vector<uint64_t>().swap(index_);
}

const EntryStore& EntryArray::Get() const {
    static const EntryStore empty;
    return p_ ? *p_ : empty;
}

EntryStore& EntryArray::Mut() {
    if (!p_) p_ = std::make_shared<EntryStore>();
    else if (p_.use_count() > 1) p_ = std::make_shared<EntryStore>(*p_);
    return *p_;
}
