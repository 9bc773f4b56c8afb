// The evaluation stack: a stack of frames, each frame a short list of entries
// (an entry kind and a Token). Every scope owns one.
#pragma once
#include <string>
#include <vector>

#include "runtime/Field.h"
#include "support/Sanitizers.h"
#include "support/Token.h"
#include "support/Trace.h"

enum StackKind : int {
    STK_CALL = 0,
    STK_PARAMS = 1,
    STK_FRAME = 2,
    STK_RETURN = 3,
    STK_VALUE = 4,
    STK_LOCAL = 5,
    STK_ASSIGN = 6,
    STK_BUILTIN = 7,
    STK_OPERATOR = 8,
    STK_STATEMENT = 9,
    STK_POSITION = 10,
    STK_TABLE_NEW = 11,
    STK_TABLE_NEW_KEY = 12,
    STK_TABLE_REF = 13,
    STK_TABLE_KEY = 14,
    STK_TABLE_READ = 15,
    STK_TABLE_END = 17,
    STK_TABLE_REF_READY = 18,
    STK_TABLE_NEW_READY = 19,
    STK_CALL_ARGS = 20,
    STK_BUILTIN_ARGS = 21,
    STK_PAREN = 22,
    STK_GROUP = 23,
};

const wchar_t* StackKindName(int kind);

// Counts every change of any evaluation stack or scope list; the interpreter
// uses it to tell a re-read that made progress from one that would repeat.
extern unsigned long long stackEpoch;

struct StackEntry {
    int kind = STK_VALUE;
    Token token;
    StackEntry() = default;
    StackEntry(int k, Token&& t) : kind(k), token(std::move(t)) {}
    StackEntry(int k, const Token& t) : kind(k), token(t) {}
};

// Spare heap storage of texts that left a stack. A wide string keeps only
// three characters inline, so every number of four or more digits copied
// onto a stack, computed there or dropped from it would otherwise allocate
// or free; the stacks hand such buffers here and take them back for the
// next long text. Only the storage is reused: every text is written whole.
namespace TextStorage {
// What a wide string holds inline; anything larger lives on the heap.
constexpr size_t kInline = 15 / sizeof(wchar_t);
namespace Detail {
// Kept buffers: enough for the texts of a few frames; bigger texts (long
// strings) are not kept, so the spare storage stays small. Sanitizer builds
// let every buffer go, so that a stale pointer into a text that left a
// stack is still caught.
constexpr size_t kMaxKept = 64;
constexpr size_t kMaxCapacity = 256;
constexpr bool kKeep = !Build::kSanitized;
extern thread_local std::vector<std::wstring> kept;
}  // namespace Detail
// Takes s's heap storage when it has some (s is then left empty); inline
// or huge texts stay where they are. Inline: every text leaving a stack
// passes here.
inline void Keep(std::wstring& s) {
    const size_t cap = s.capacity();
    if (!Detail::kKeep || cap <= kInline || cap > Detail::kMaxCapacity) return;
    std::vector<std::wstring>& kept = Detail::kept;
    // The room for every kept buffer is reserved when the first is kept.
    if (kept.size() < kept.capacity()) {
        kept.emplace_back(std::move(s));
        return;
    }
    if (kept.capacity() == 0) {
        kept.reserve(Detail::kMaxKept);
        kept.emplace_back(std::move(s));
    }
}
// to = from, in spare storage when to's own is too small.
void CopyInto(std::wstring& to, const std::wstring& from);
// Gives s room for at least n characters from the spare storage when it
// has less (its contents are then unspecified).
void Fit(std::wstring& s, size_t n);
// The texts of entries about to be destroyed.
void KeepAll(std::vector<StackEntry>& entries);
}  // namespace TextStorage

// The entries of one frame, with the operations of a vector that the frames
// use. Entries past the end stay constructed with their text storage: a
// frame popped and pushed again (every statement, operator and value does
// so) writes its next texts into the storage its last entries had, instead
// of destroying them and allocating or taking spare storage again. Only the
// entries [0, size) are ever read. Sanitizer builds keep nothing past the
// end, so a stale reference to an entry that left the stack is still caught.
class EntryList {
public:
    EntryList() = default;
    EntryList(const EntryList& o) : slots_(o.begin(), o.end()), size_(o.size_) {}
    EntryList(EntryList&& o) noexcept : slots_(std::move(o.slots_)), size_(o.size_) { o.size_ = 0; }
    explicit EntryList(std::vector<StackEntry>&& v) : slots_(std::move(v)), size_(slots_.size()) {}
    EntryList& operator=(const EntryList& o) {
        if (this != &o) {
            slots_.assign(o.begin(), o.end());
            size_ = o.size_;
        }
        return *this;
    }
    EntryList& operator=(EntryList&& o) noexcept {
        if (this != &o) {
            slots_ = std::move(o.slots_);
            size_ = o.size_;
            o.size_ = 0;
        }
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return slots_.capacity(); }
    void reserve(size_t n) { slots_.reserve(n); }
    StackEntry& operator[](size_t i) { return slots_[i]; }
    const StackEntry& operator[](size_t i) const { return slots_[i]; }
    StackEntry& front() { return slots_[0]; }
    const StackEntry& front() const { return slots_[0]; }
    StackEntry& back() { return slots_[size_ - 1]; }
    const StackEntry& back() const { return slots_[size_ - 1]; }
    StackEntry* begin() { return slots_.data(); }
    StackEntry* end() { return slots_.data() + size_; }
    const StackEntry* begin() const { return slots_.data(); }
    const StackEntry* end() const { return slots_.data() + size_; }

    // A new last entry for the caller to write whole (kind, the token's
    // row, aux and kind, and its text, whose contents are unspecified).
    StackEntry& Grow() {
        // Compared as positions (no division by the entry's size).
        if (slots_.begin() + static_cast<long>(size_) != slots_.end()) return slots_[size_++];
        slots_.emplace_back();
        ++size_;
        return slots_.back();
    }
    // Moved in: a long text's storage is exchanged with the entry's own.
    void push_back(StackEntry&& e) { Grow() = std::move(e); }
    void push_back(const StackEntry& e) { Grow() = e; }
    void emplace_back(StackEntry&& e) { Grow() = std::move(e); }
    void emplace_back(int kind, Token&& t) {
        StackEntry& e = Grow();
        e.kind = kind;
        e.token = std::move(t);
    }
    void emplace_back(int kind, const Token& t) {
        StackEntry& e = Grow();
        e.kind = kind;
        e.token = t;
    }
    void pop_back() {
        --size_;
        if constexpr (!kKeepEntries) slots_.pop_back();
    }
    void clear() {
        size_ = 0;
        if constexpr (!kKeepEntries) slots_.clear();
    }
    // Removes count entries from index (both within the entries).
    void erase(size_t index, size_t count) {
        if constexpr (kKeepEntries) {
            StackEntry* d = begin() + index;
            for (StackEntry* s = d + count; s != end(); ++s, ++d) *d = std::move(*s);
            size_ -= count;
        } else {
            slots_.erase(slots_.begin() + static_cast<long>(index), slots_.begin() + static_cast<long>(index + count));
            size_ -= count;
        }
    }
    void swap(EntryList& o) noexcept {
        slots_.swap(o.slots_);
        std::swap(size_, o.size_);
    }
    // The entries as a vector: copied, or moved out (this list is left empty).
    std::vector<StackEntry> ToVector() const { return std::vector<StackEntry>(begin(), end()); }
    std::vector<StackEntry> TakeVector() {
        slots_.resize(size_);
        std::vector<StackEntry> out = std::move(slots_);
        slots_.clear();
        size_ = 0;
        return out;
    }

private:
    static constexpr bool kKeepEntries = !Build::kSanitized;
    std::vector<StackEntry> slots_;
    size_t size_ = 0;
};

class StackArray {
public:
    StackArray() { items_.reserve(kReserve); }
    // Room for the entries of a typical frame (a call with one argument has
    // six); deep recursion keeps about three frames per level alive.
    static constexpr size_t kReserve = 6;
    struct NoStorage {};
    explicit StackArray(NoStorage) {}
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    const StackEntry& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    StackEntry& At(int i) { return items_[static_cast<size_t>(i)]; }
    const StackEntry& Head() const { return items_.front(); }
    StackEntry& Head() { return items_.front(); }
    const StackEntry& Last() const { return items_.back(); }
    void Append(StackEntry e) { items_.push_back(std::move(e)); }
    void Append(int kind, Token&& t) { items_.emplace_back(kind, std::move(t)); }
    void Append(int kind, const Token& t) { items_.emplace_back(kind, t); }
    void RemoveAt(int index, int count = 1);  // bad index: reported, nothing removed
    void PopLast() { items_.pop_back(); }
    // An entry appended with a copy of t, written over the storage of the
    // entry that last stood there (a long text in spare storage when that
    // has too little room).
    // Always inline: every value, operator and statement word read token by
    // token is appended here.
    [[gnu::always_inline]] void AppendCopy(int kind, const Token& t) {
        StackEntry& e = items_.Grow();
        e.kind = kind;
        e.token.row = t.row;
        e.token.aux = t.aux;
        e.token.kind = t.kind;
        std::wstring& to = e.token.text;
        const size_t n = t.text.size();
        if (n != to.size() && n > to.capacity()) {
            TextStorage::CopyInto(to, t.text);
            return;
        }
        AssignChars(to, t.text.data(), n);
    }
    EntryList& Items() { return items_; }
    const EntryList& Items() const { return items_; }

private:
    EntryList items_;
};

class StackComponent {
public:
    StackComponent() = default;
    StackComponent(const StackComponent& o) : frames_(o.frames_.begin(), o.frames_.begin() + o.count_), count_(o.count_) {}
    StackComponent& operator=(const StackComponent& o) {
        if (this != &o) {
            frames_.assign(o.frames_.begin(), o.frames_.begin() + o.count_);
            count_ = o.count_;
        }
        return *this;
    }
    StackComponent(StackComponent&&) = default;
    StackComponent& operator=(StackComponent&&) = default;

    int FrameCount() const { return static_cast<int>(count_); }
    bool HasFrame() const { return count_ > 0; }
    // Index of the top frame, or -1.
    int TopIndex() const { return static_cast<int>(count_) - 1; }
    StackArray& Top() { return frames_[count_ - 1]; }
    const StackArray& Top() const { return frames_[count_ - 1]; }
    StackArray& FrameAt(int i) { return frames_[static_cast<size_t>(i)]; }

    // Entry kind of the top frame's head, or -1 without a frame (or an empty frame).
    int HeadKind() const {
        if (count_ == 0 || Top().Empty()) return -1;
        return Top().Head().kind;
    }
    bool HeadIs(int kind) const { return HeadKind() == kind; }
    // A top frame exists and its head is not STK_FRAME.
    bool AcceptsValues() const { return count_ > 0 && HeadKind() != STK_FRAME; }
    // The top frame holds an entry that is neither STK_TABLE_NEW nor STK_TABLE_NEW_KEY.
    bool ConstructorHasPendingElement() const;

    void RegistStack(int kind, Token&& t);
    // The same with a copy of t made in place.
    void RegistStack(int kind, const Token& t);
    // A value pushed as the reading pushes one: appended to the top frame
    // (exactly as RegistStack, trace included) unless there is no frame or
    // the top is a base frame. Inline: every literal and every variable read
    // token by token passes here.
    void PushValue(const Token& v) {
        if (count_ == 0) return;
        StackArray& top = frames_[count_ - 1];
        if (!top.Empty() && top.Head().kind == STK_FRAME) return;
        ++stackEpoch;
        top.AppendCopy(STK_VALUE, v);
        if (TraceOn(3)) TraceRegist(top);
    }
    void PushValue(Token&& v) {
        if (count_ == 0) return;
        StackArray& top = frames_[count_ - 1];
        if (!top.Empty() && top.Head().kind == STK_FRAME) return;
        ++stackEpoch;
        top.Append(STK_VALUE, std::move(v));
        if (TraceOn(3)) TraceRegist(top);
    }
    void RegistStack(std::vector<StackEntry> list);
    // The top frame's entries, moved out; the frame stays, empty (with
    // storage), for the caller to delete.
    StackArray TakeTopEntries() {
        StackArray out;
        out.Items().swap(Top().Items());
        return out;
    }
    // The same for a frame deleted right after: it is left without storage
    // and gets some when it is pushed again, so a caller suspended in a call
    // keeps no spare storage (deep recursion).
    StackArray TakeTopEntries(StackArray::NoStorage none) {
        StackArray out{none};
        out.Items().swap(Top().Items());
        return out;
    }
    // The same, moving the entries out of list (which keeps its storage).
    void RegistStackFrom(EntryList& list);
    void RaiseLastStacks(StackEntry e);
    void RaiseLastStacks2(StackEntry e);
    // The same with the entry made in place in the new frame (no entry moved
    // through a parameter).
    // Inline: every statement word, opening parenthesis and assignment read
    // token by token raises one.
    void RaiseLastStacks(int kind, const Token& t) {
        ++stackEpoch;
        PushFrame().AppendCopy(kind, t);
        if (TraceOn(3)) TraceRaise(Top());
    }
    void RaiseLastStacks(int kind, Token&& t) {
        ++stackEpoch;
        PushFrame().Append(kind, std::move(t));
        if (TraceOn(3)) TraceRaise(Top());
    }
    void RaiseLastStacks2(int kind, const Token& t);
    // RaiseLastStacks2 with a copy of t, inline for a binary operator read
    // token by token: a new frame holding t, then the last entry of the
    // frame below (when that frame has one) moved after it.
    void RaiseWithLast(int kind, const Token& t) {
        ++stackEpoch;
        StackArray* below = count_ > 0 && !frames_[count_ - 1].Empty() ? &frames_[count_ - 1] : nullptr;
        if (count_ >= frames_.size()) {
            RaiseLastStacks2Grow(kind, t, below != nullptr);
            return;
        }
        StackArray& f = frames_[count_++];
        EntryList& items = f.Items();
        if (items.capacity() == 0) items.reserve(StackArray::kReserve);
        f.AppendCopy(kind, t);
        if (below) {
            items.emplace_back(std::move(below->Items().back()));
            below->Items().pop_back();
        }
        if (TraceOn(3)) TraceRaise2(f);
    }
    void DecreaseLastStacks();
    void DeleteLastStack();
    [[gnu::always_inline]] void DeleteLastStacks() {
        ++stackEpoch;
        if (TraceOn(3)) TraceDelete();
        if (count_ > 0) PopFrame();
    }
    void RemoveStack(int n);
    void DeleteStacks(int start, int count, StackArray& frame);
    void Clear() { while (count_ > 0) PopFrame(); }

    // Trace dump of the top frame.
    void DumpTop(int level, int indent) const;
    // One line per entry ("si: i kind: K [TOKENKIND] text"), the layout of
    // the reduction's dumps.
    static void DumpFrame(const StackArray& f, int level, int indent);

private:
    // Frames beyond count_ are kept, emptied, so their storage is reused.
    // Inline: every frame opened passes here, almost always reusing one.
    StackArray& PushFrame() {
        if (count_ < frames_.size()) {
            StackArray& f = frames_[count_++];
            if (f.Items().capacity() == 0) f.Items().reserve(StackArray::kReserve);
            return f;
        }
        return PushNewFrame();
    }
    StackArray& PushNewFrame();
    // RaiseWithLast where the frames' storage must grow first (stackEpoch
    // already counted; below: the top frame had an entry).
    void RaiseLastStacks2Grow(int kind, const Token& t, bool below);
    // The level-3 trace line of DeleteLastStacks.
    static void TraceDelete();
    // The level-3 trace of a value registered and of a frame raised with
    // the last entry below (the operation's line, then the frame).
    static void TraceRegist(const StackArray& f);
    static void TraceRaise2(const StackArray& f);
    static void TraceRaise(const StackArray& f);
    // The frame's entries stay in place with their storage (EntryList).
    void PopFrame() { frames_[--count_].Items().clear(); }
    static constexpr size_t kFramesReserve = 8;
    std::vector<StackArray> frames_;
    size_t count_ = 0;
};
