/*
 * Implements the stack of frames, each an ordered list of entries with a kind and a token, and the
 * text buffers those tokens reuse. Entries are registered on the top frame, raised into a new
 * frame, joined back into the frame below or deleted. Adding an entry opens a frame when there is
 * none. The operations report themselves at trace level 3 and usually dump the frame they changed,
 * which DumpFrame writes from cached line prefixes.
 */
#include "runtime/Stack.h"

#include <string>

#include "runtime/Field.h"
#include "support/Encoding.h"
#include "support/Errors.h"
#include "support/Sanitizers.h"
#include "support/Trace.h"

// Raised once by each registering, raising or deleting operation below, even when it then finds
// nothing to change. PushNewFrame, RaiseLastStacks2Grow and StackArray::RemoveAt do not raise it
// themselves.
unsigned long long stackEpoch = 0;

namespace TextStorage {
namespace Detail {
// Spare strings of this thread: Fit and CopyInto take them from the back when a text needs more
// room. They still carry whatever text they held.
thread_local std::vector<std::wstring> kept;
}  // namespace Detail
namespace {
using Detail::kKeep;
using Detail::kept;
// The room a new buffer gets: any 32-bit number with its sign fits.
constexpr size_t kFreshRoom = 15;
}  // namespace

// Offers the larger text buffers of entries that are about to go. A text may be moved out by this,
// so the entries' tokens must not be read for their text afterwards.
void KeepAll(std::vector<StackEntry>& entries) {
    if (!kKeep) return;
    for (StackEntry& e : entries)
        if (e.token.text.capacity() > kInline) Keep(e.token.text);
}

// Makes room for n characters but does not preserve the text: s may become a kept string with old
// content, so the caller has to set length and characters itself. Only one kept string is tried;
// if it is too small as well, it is enlarged.
void Fit(std::wstring& s, size_t n) {
    if (s.capacity() >= n) return;
    if (kKeep && !kept.empty()) {
        s = std::move(kept.back());
        kept.pop_back();
        if (s.capacity() >= n) return;
    }
    s.reserve(n < kFreshRoom ? kFreshRoom : n);
}

void CopyInto(std::wstring& to, const std::wstring& from) {
    const size_t n = from.size();
    // When to and from are the same string this is never true, since a size cannot exceed its own
    // capacity, so the source is not replaced before it is read.
    if (n > to.capacity()) {
        if (kKeep && !kept.empty()) {
            to = std::move(kept.back());
            kept.pop_back();
        }
        // Tested again because there may have been no kept string, or one that is still too short.
        if (n > to.capacity()) to.reserve(n < kFreshRoom ? kFreshRoom : n);
    }
    AssignChars(to, from.data(), n);
}
}  // namespace TextStorage

// Returns a literal, so the result needs no freeing. DumpFrame caches these names for kinds 0 to
// STK_GROUP, so a kind numbered above STK_GROUP would miss that cache.
const wchar_t* StackKindName(int kind) {
    switch (kind) {
        case STK_CALL: return L"STK_CALL";
        case STK_PARAMS: return L"STK_PARAMS";
        case STK_FRAME: return L"STK_FRAME";
        case STK_RETURN: return L"STK_RETURN";
        case STK_VALUE: return L"STK_VALUE";
        case STK_LOCAL: return L"STK_LOCAL";
        case STK_ASSIGN: return L"STK_ASSIGN";
        case STK_BUILTIN: return L"STK_BUILTIN";
        case STK_OPERATOR: return L"STK_OPERATOR";
        case STK_STATEMENT: return L"STK_STATEMENT";
        case STK_POSITION: return L"STK_POSITION";
        case STK_TABLE_NEW: return L"STK_TABLE_NEW";
        case STK_TABLE_NEW_KEY: return L"STK_TABLE_NEW_KEY";
        case STK_TABLE_REF: return L"STK_TABLE_REF";
        case STK_TABLE_KEY: return L"STK_TABLE_KEY";
        case STK_TABLE_READ: return L"STK_TABLE_READ";
        case STK_TABLE_END: return L"STK_TABLE_END";
        case STK_TABLE_REF_READY: return L"STK_TABLE_REF_READY";
        case STK_TABLE_NEW_READY: return L"STK_TABLE_NEW_READY";
        case STK_CALL_ARGS: return L"STK_CALL_ARGS";
        case STK_BUILTIN_ARGS: return L"STK_BUILTIN_ARGS";
        case STK_PAREN: return L"STK_PAREN";
        case STK_GROUP: return L"STK_GROUP";
        default: return L"?";
    }
}

void StackArray::RemoveAt(int index, int count) {
    // With three entries, index 2 and count 2 are reported and nothing is removed, while index 3
    // and count 0 pass and erase nothing.
    if (index < 0 || count < 0 || index + count > Count() || (index >= Count() && count > 0)) {
        ReportBadIndex("StackArray");
        return;
    }
    items_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
}

// Growing frames_ can move the frames, so references to them taken before this call must be taken
// again. The new frame is the top one only if count_ equalled frames_.size() on entry.
StackArray& StackComponent::PushNewFrame() {
    // Most scopes need only a few frames: room for them at once instead of
    // growing one by one.
    if (frames_.empty()) frames_.reserve(kFramesReserve);
    frames_.emplace_back();
    ++count_;
    return frames_.back();
}

// True as soon as the top frame holds an entry of any kind other than the two constructor kinds.
// No frame, or an empty one, gives false.
bool StackComponent::ConstructorHasPendingElement() const {
    if (count_ == 0) return false;
    for (const StackEntry& e : Top().Items())
        if (e.kind != STK_TABLE_NEW && e.kind != STK_TABLE_NEW_KEY) return true;
    return false;
}

void StackComponent::DumpTop(int level, int indent) const {
    if (!TraceOn(level)) return;
    if (count_ == 0) {
        TraceDetail(level, indent, L"(no frame)");
        return;
    }
    DumpFrame(Top(), level, indent);
}

void StackComponent::DumpFrame(const StackArray& f, int level, int indent) {
    if (!TraceOn(level) || f.Empty()) return;
    // Kind names are ASCII; encoded once.
    static const auto names = [] {
        std::vector<std::string> v;
        for (int k = 0; k <= STK_GROUP; ++k) v.push_back(Encoding::ToUtf8(StackKindName(k)));
        return v;
    }();
    // Everything of an entry's line before its text depends only on the
    // entry's index, its kind and its token's kind: for the usual indent of
    // one tab it is encoded once, with the line break and tab that separate
    // it from the entry before.
    constexpr int kIndexes = 16, kStackKinds = STK_GROUP + 1;
    // One slot for each combination of index, stack kind and token kind, filled when first needed.
    // Being per thread, it needs no lock.
    static thread_local std::vector<std::string> prefixes;
    TraceText::Begin(indent);
    for (int i = 0; i < f.Count(); ++i) {
        const int sk = f[i].kind;
        const int tk = f[i].token.kind;
        // These bounds keep the slot number below inside the table, and the cached text contains
        // exactly one tab, so other indents cannot use it.
        if (indent == 1 && i < kIndexes && sk >= 0 && sk < kStackKinds && tk >= 0 && tk < Kind::COUNT) {
            if (prefixes.empty()) prefixes.resize(static_cast<size_t>(kIndexes * kStackKinds * Kind::COUNT));
            // Entry 0 with stack kind 1 and token kind 4 gets slot Kind::COUNT + 4. A finished
            // prefix always has text, so an empty string means not built yet.
            std::string& prefix = prefixes[static_cast<size_t>((i * kStackKinds + sk) * Kind::COUNT + tk)];
            if (prefix.empty()) {
                if (i > 0) prefix = "\n\t";
                prefix += "\xE3\x80\x80si: ";  // U+3000 ideographic space
                prefix += std::to_string(i);
                prefix += " kind: ";
                prefix += names[static_cast<size_t>(sk)];
                prefix += " [";
                prefix += KindNameUtf8(tk);
                prefix += "] ";
            }
            TraceText::PutUtf8(prefix.data(), prefix.size());
            TraceText::Put(f[i].token.text);
            continue;
        }
        // The uncached path, for other indents, entries from index 16 on and kinds out of range.
        // It must write the same layout as the prefix above, or lines of one dump would differ.
        if (i > 0) {
            TraceText::PutUtf8("\n");
            for (int k = 0; k < indent; ++k) TraceText::PutUtf8("\t");
        }
        TraceText::PutUtf8("\xE3\x80\x80si: ");
        TraceText::PutInt(i);
        TraceText::PutUtf8(" kind: ");
        // A kind outside the names table must not index it; StackKindName answers "?" for those.
        if (sk >= 0 && sk <= STK_GROUP) TraceText::PutUtf8(names[static_cast<size_t>(sk)].data(), names[static_cast<size_t>(sk)].size());
        else TraceText::Put(StackKindName(sk));
        TraceText::PutUtf8(" [");
        const std::string& kindName = KindNameUtf8(tk);
        TraceText::PutUtf8(kindName.data(), kindName.size());
        TraceText::PutUtf8("] ");
        TraceText::Put(f[i].token.text);
    }
    TraceText::End();
}

// The level-3 trace of a stack operation: its name, then the frame it changed
// (when one remains). Nothing is formatted when the level is not written.
#define TRACE_OP(name, frame)                                   \
    do {                                                        \
        if (TraceOn(3)) {                                       \
            Trace(3, 1, name);                                  \
            DumpFrame(frame, 3, 1);                             \
        }                                                       \
    } while (0)

void StackComponent::RegistStack(int kind, Token&& t) {
    ++stackEpoch;
    // The engine guarantees a top frame; be safe and open one.
    if (count_ == 0) PushFrame();
    Top().Append(kind, std::move(t));
    TRACE_OP(L"StackComponent::RegistStack()", Top());
}

// Copies the token, leaving the caller's as it was, where the overload above moves it.
void StackComponent::RegistStack(int kind, const Token& t) {
    ++stackEpoch;
    if (count_ == 0) PushFrame();
    Top().AppendCopy(kind, t);
    TRACE_OP(L"StackComponent::RegistStack()", Top());
}

// Empties the caller's list but leaves the list object with the caller. It must not be the top
// frame's own list, which grows while list is read and would then be cleared.
void StackComponent::RegistStackFrom(EntryList& list) {
    ++stackEpoch;
    if (count_ == 0) PushFrame();
    auto& items = Top().Items();
    for (auto& e : list) items.push_back(std::move(e));
    list.clear();
    TRACE_OP(L"StackComponent::RegistStack()", Top());
}

void StackComponent::RegistStack(std::vector<StackEntry> list) {
    ++stackEpoch;
    if (count_ == 0) {
        // With no frame open, the list becomes the new frame's entries as a whole instead of being
        // moved one by one.
        PushFrame().Items() = EntryList(std::move(list));
    } else {
        auto& items = Top().Items();
        for (auto& e : list) items.push_back(std::move(e));
    }
    TRACE_OP(L"StackComponent::RegistStack()", Top());
}

// Opens a frame holding just this entry; the frame below is left as it is.
void StackComponent::RaiseLastStacks(StackEntry e) {
    ++stackEpoch;
    PushFrame().Append(std::move(e));
    TRACE_OP(L"StackComponent::RaiseLastStacks()", Top());
}

void StackComponent::TraceRaise(const StackArray& f) { TRACE_OP(L"StackComponent::RaiseLastStacks()", f); }

// Starts a new frame with the token and moves the last entry of the old top frame in behind it.
// With a top frame of a, b and a token x, the result is a frame of a and above it a frame of x, b.
// Without an entry to move, the new frame holds the token alone.
void StackComponent::RaiseLastStacks2(int kind, const Token& t) {
    ++stackEpoch;
    StackArray* below = count_ > 0 && !Top().Empty() ? &Top() : nullptr;
    StackArray& f = PushFrame();  // frames_ may grow: below is taken again
    // The new frame is already counted, so the former top is at count_ - 2.
    if (below) below = &frames_[count_ - 2];
    f.AppendCopy(kind, t);
    if (below) {
        f.Items().push_back(std::move(below->Items().back()));
        // The entry was moved from and must go, or the lower frame would keep an emptied
        // duplicate.
        below->Items().pop_back();
    }
    TRACE_OP(L"StackComponent::RaiseLastStacks2()", f);
}

// The same raise, but always through a newly constructed frame. hasBelow must be true only if the
// former top frame exists and has an entry, because neither is checked here.
void StackComponent::RaiseLastStacks2Grow(int kind, const Token& t, bool hasBelow) {
    StackArray& f = PushNewFrame();
    f.AppendCopy(kind, t);
    if (hasBelow) {
        StackArray& below = frames_[count_ - 2];
        f.Items().push_back(std::move(below.Items().back()));
        below.Items().pop_back();
    }
    TRACE_OP(L"StackComponent::RaiseLastStacks2()", f);
}

void StackComponent::TraceRegist(const StackArray& f) { TRACE_OP(L"StackComponent::RegistStack()", f); }

void StackComponent::TraceRaise2(const StackArray& f) { TRACE_OP(L"StackComponent::RaiseLastStacks2()", f); }

void StackComponent::RaiseLastStacks2(StackEntry e) {
    ++stackEpoch;
    // The last entry of the top frame moves straight into the new frame.
    StackArray* below = count_ > 0 && !Top().Empty() ? &Top() : nullptr;
    StackArray& f = PushFrame();  // frames_ may grow: below is taken again
    if (below) below = &frames_[count_ - 2];
    f.Append(std::move(e));
    if (below) {
        f.Append(std::move(below->Items().back()));
        below->PopLast();
    }
    TRACE_OP(L"StackComponent::RaiseLastStacks2()", f);
}

// Closes the top frame. Its entries are appended to the frame below unless that one starts with an
// STK_FRAME entry or does not exist; then they are dropped. Frames of a and b, c thus become one
// frame of a, b, c. Emptiness is tested before Head, which needs an entry to look at.
void StackComponent::DecreaseLastStacks() {
    ++stackEpoch;
    if (count_ == 0) {
        if (TraceOn(3)) Trace(3, 1, L"StackComponent::DecreaseLastStacks()");
        return;
    }
    bool joined = false;
    if (count_ >= 2 && (frames_[count_ - 2].Empty() || frames_[count_ - 2].Head().kind != STK_FRAME)) {
        auto& below = frames_[count_ - 2].Items();
        // Must happen before PopFrame, while the top frame still owns its entries.
        for (auto& e : Top().Items()) below.push_back(std::move(e));
        joined = true;
    }
    PopFrame();
    // The frame below changed only when it received the entries.
    if (TraceOn(3)) {
        Trace(3, 1, L"StackComponent::DecreaseLastStacks()");
        if (joined) DumpFrame(Top(), 3, 1);
    }
}

// Removes the last entry, or the whole frame when it holds one entry or none, so this operation
// does not leave an empty frame behind.
void StackComponent::DeleteLastStack() {
    ++stackEpoch;
    if (count_ > 0 && Top().Count() >= 2) {
        Top().PopLast();
        TRACE_OP(L"StackComponent::DeleteLastStack()", Top());
        return;
    }
    // The whole frame goes: nothing changed is left to show.
    if (TraceOn(3)) Trace(3, 1, L"StackComponent::DeleteLastStack()");
    if (count_ > 0) PopFrame();
}

void StackComponent::TraceDelete() { Trace(3, 1, L"StackComponent::DeleteLastStacks()"); }

// Removes n entries from the front of the top frame, not from its end. If n is negative or larger
// than the frame, RemoveAt reports it and the frame stays unchanged. Unlike DeleteLastStack, it
// keeps a frame that has become empty.
void StackComponent::RemoveStack(int n) {
    ++stackEpoch;
    if (TraceOn(3)) {
        Trace(3, 1, L"StackComponent::RemoveStack()");
        TraceDetail(3, 1, L"0 < " + IntText(n) + L" >");
    }
    if (count_ == 0) {
        ReportBadIndex("StackArrays");
        return;
    }
    Top().RemoveAt(0, n);
    if (TraceOn(3)) DumpFrame(Top(), 3, 1);
}

// Works on the frame the caller passes, which need not be the top one. The range is traced before
// the removal, so a rejected range still appears in the trace, followed by the unchanged frame.
void StackComponent::DeleteStacks(int start, int count, StackArray& frame) {
    ++stackEpoch;
    if (TraceOn(3)) {
        Trace(3, 1, L"StackComponent::DeleteStacks()");
        TraceDetail(3, 1, IntText(start) + L" < " + IntText(count) + L" >");
    }
    frame.RemoveAt(start, count);
    if (TraceOn(3)) DumpFrame(frame, 3, 1);
}
