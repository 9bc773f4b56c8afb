#include "runtime/Stack.h"

#include "app/Errors.h"
#include "app/Trace.h"
#include "runtime/Field.h"

unsigned long long stackEpoch = 0;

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
    if (index < 0 || count < 0 || index + count > Count() || (index >= Count() && count > 0)) {
        ReportBadIndex("StackArray");
        return;
    }
    items_.erase(items_.begin() + index, items_.begin() + index + count);
}

bool StackComponent::ConstructorHasPendingElement() const {
    if (frames_.empty()) return false;
    for (const StackEntry& e : frames_.back().Items())
        if (e.kind != STK_TABLE_NEW && e.kind != STK_TABLE_NEW_KEY) return true;
    return false;
}

void StackComponent::DumpTop(int level, int indent) const {
    if (!TraceOn(level)) return;
    if (frames_.empty()) {
        TraceDetail(level, indent, L"(no frame)");
        return;
    }
    std::wstring s;
    const StackArray& f = frames_.back();
    for (int i = 0; i < f.Count(); ++i) {
        s += L"\u3000si: " + IntText(i) + L" kind: " + StackKindName(f[i].kind) + L" [" +
             KindName(f[i].token.kind) + L"] " + f[i].token.text;
        if (i + 1 < f.Count()) s += L"\n" + std::wstring(static_cast<size_t>(indent), L'\t');
    }
    TraceDetail(level, indent, s);
}

void StackComponent::RegistStack(int kind, Token t) {
    ++stackEpoch;
    if (TraceOn(3)) Trace(3, 1, L"StackComponent::RegistStack()");
    if (frames_.empty()) {
        // The engine guarantees a top frame; be safe and open one.
        frames_.emplace_back();
    }
    frames_.back().Append(kind, std::move(t));
}

void StackComponent::RegistStack(std::vector<StackEntry> list) {
    ++stackEpoch;
    if (TraceOn(3)) Trace(3, 1, L"StackComponent::RegistStack()");
    if (frames_.empty()) {
        StackArray f;
        f.Items() = std::move(list);
        frames_.push_back(std::move(f));
        return;
    }
    auto& items = frames_.back().Items();
    for (auto& e : list) items.push_back(std::move(e));
}

void StackComponent::RaiseLastStacks(StackEntry e) {
    ++stackEpoch;
    if (TraceOn(3)) Trace(3, 1, L"StackComponent::RaiseLastStacks()");
    StackArray f;
    f.Append(std::move(e));
    frames_.push_back(std::move(f));
}

void StackComponent::RaiseLastStacks2(StackEntry e) {
    ++stackEpoch;
    if (TraceOn(3)) Trace(3, 1, L"StackComponent::RaiseLastStacks2()");
    StackArray f;
    f.Append(std::move(e));
    if (!frames_.empty() && !frames_.back().Empty()) {
        f.Append(std::move(frames_.back().Items().back()));
        frames_.back().PopLast();
    }
    frames_.push_back(std::move(f));
}

void StackComponent::DecreaseLastStacks() {
    ++stackEpoch;
    if (TraceOn(3)) Trace(3, 1, L"StackComponent::DecreaseLastStacks()");
    if (frames_.empty()) return;
    StackArray top = std::move(frames_.back());
    frames_.pop_back();
    if (!frames_.empty() && HeadKind() != STK_FRAME) {
        auto& items = frames_.back().Items();
        for (auto& e : top.Items()) items.push_back(std::move(e));
    }
}

void StackComponent::DeleteLastStack() {
    ++stackEpoch;
    if (TraceOn(3)) Trace(3, 1, L"StackComponent::DeleteLastStack()");
    if (frames_.empty()) return;
    if (frames_.back().Count() >= 2) {
        frames_.back().PopLast();
    } else {
        frames_.pop_back();
    }
}

void StackComponent::DeleteLastStacks() {
    ++stackEpoch;
    if (TraceOn(3)) Trace(3, 1, L"StackComponent::DeleteLastStacks()");
    if (!frames_.empty()) frames_.pop_back();
}

void StackComponent::RemoveStack(int n) {
    ++stackEpoch;
    if (TraceOn(3)) {
        Trace(3, 1, L"StackComponent::RemoveStack()");
        TraceDetail(3, 1, L"0 < " + IntText(n) + L" >");
    }
    if (frames_.empty()) {
        ReportBadIndex("StackArrays");
        return;
    }
    frames_.back().RemoveAt(0, n);
}

void StackComponent::DeleteStacks(int start, int count, StackArray& frame) {
    ++stackEpoch;
    if (TraceOn(3)) {
        Trace(3, 1, L"StackComponent::DeleteStacks()");
        TraceDetail(3, 1, IntText(start) + L" < " + IntText(count) + L" >");
    }
    frame.RemoveAt(start, count);
}
