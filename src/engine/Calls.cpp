// User functions (definition, call, parameter binding, return) and group
// section lines.
#include "engine/Engine.h"
#include "engine/Code.h"
#include "frontend/Components.h"
#include "runtime/TableStore.h"
#include "support/Errors.h"
#include "support/Trace.h"
#include "engine/Observer.h"

using namespace ContainerControl;
using Tables::MapTableId;

namespace Engine {

bool RecogniseFunctionDefinition(const Token& t, StepRequest& step) {
    (void)step;
    const Token& next = Peek(1);
    if (next.kind != Kind::STATEMENT) return false;
    if (!Eq(next.text, L"function")) SyntaxErrorAtCurrent(36);
    const Token& name = Peek(2);
    if (name.kind != Kind::TOKEN) SyntaxErrorAtCurrent(36);
    Advance(2);
    const Token nameToken = Components::CurrentRecordRef();
    Token value(Kind::FUNCTION, IntText(GetPosition()), nameToken.row);
    value.aux = ScriptId(GetPath());
    Field f(nameToken.text, value, GetPath());
    NoteNamesChanged();
    if (Eq(t.text, L"local")) {
        Scope& s = CurrentScope();
        SetInScope(s, f, nameToken.row);
    } else {
        Globals().SetTraced(f, nameToken.row);
    }
    Code::SkipToEnd();
    return true;
}

// Whether record pos of c is the name of a function definition.
static bool NamesDefinition(const Component& c, int pos) {
    if (pos < 2 || pos >= c.records.Count()) return false;
    const Token& keyword = c.records[pos - 1];
    return c.records[pos].kind == Kind::TOKEN && keyword.kind == Kind::STATEMENT && Eq(keyword.text, L"function");
}

bool RecogniseCall(const Token& t) {
    Field qualified;
    const Field* f = FindVariable(t.text);
    if (!f && t.text.find(L"::") != std::wstring::npos) {
        qualified = GetVariable(t.text);
        f = &qualified;
    }
    if (!f || f->value.kind != Kind::FUNCTION) SyntaxErrorAtCurrent(2);
    // The value knows its defining script; a field that was only assigned a
    // copy of the value has no source of its own.
    const std::wstring* path = ScriptPath(f->value.aux);
    if (!path) path = &f->source;
    // A definition whose script is no longer loaded, or whose records are
    // gone (the position no longer names a definition), cannot be reached.
    const int component = FindComponent(*path);
    if (component < 0 || !NamesDefinition(Components::List()[static_cast<size_t>(component)],
                                          TextToInt(f->value.text)))
        SyntaxErrorAtCurrent(2);
    Token position(Kind::NUMBER, f->value.text);
    Token source(Kind::STRING, *path);
    StackComponent& stack = CurrentScope().stack;
    stack.RaiseLastStacks(STK_CALL, std::move(position));
    stack.RegistStack(STK_CALL, std::move(source));
    stack.RegistStack(STK_CALL, Token(Kind::STRING, t.text));
    return true;
}

// ")" read again with the call frame on top: the callee scope opens with a
// copy of the frame, TABLE arguments copied under fresh identifiers.
void CompleteCall() {
    StackComponent& stack = CurrentScope().stack;
    stack.RegistStack(STK_FRAME, Token(Kind::NUMBER, IntText(GetPosition())));
    stack.RegistStack(STK_FRAME, Token(Kind::STRING, GetPath()));
    // The frame is removed right away: its entries move out.
    StackArray frame = stack.TakeTopEntries(StackArray::NoStorage{});
    stack.DeleteLastStacks();

    const std::wstring source = frame[1].token.text;
    const bool crossScript = source != GetPath();
    // Within a script (and with the detailed trace off) the copies are made
    // lazily: the callee's scope gets a pending copy of each argument's
    // table, filled in when first read.
    if (!crossScript && !TraceOn(3)) {
        const int callerLevel = CurrentDepth();
        Scope& callee = AddScope();
        std::shared_ptr<CopyMap> map;
        for (int i = 3; i < frame.Count(); ++i) {
            StackEntry& e = frame.At(i);
            if (e.kind != STK_VALUE || e.token.kind != Kind::TABLE) continue;
            const int id = Tables::CopyForCall(TextToInt(e.token.text), callee.tables.mut(), callerLevel, map);
            e.token.text = IntText(id);
        }
        callee.stack.RegistStack(frame.Items().TakeVector());
        return;
    }

    // Trees of the TABLE arguments, collected where the caller sees them.
    std::vector<std::pair<int, int>> tableArgs;  // (entry index, old id)
    TableArray copies;
    for (int i = 3; i < frame.Count(); ++i) {
        const StackEntry& e = frame[i];
        if (e.kind != STK_VALUE || e.token.kind != Kind::TABLE) continue;
        const int oldId = TextToInt(e.token.text);
        tableArgs.emplace_back(i, oldId);
        TableArray tree = Tables::CollectTableTree(oldId, Tables::Source::Scopes);
        for (int k = 0; k < tree.Count(); ++k)
            if (copies.IndexOf(tree[k].id) < 0) copies.AppendShared(tree, k);
    }

    if (crossScript) AddContainer(FindComponent(source));
    Scope& callee = AddScope();

    // Fresh identifiers, chosen where the callee runs (one translation list
    // for the whole call), so the callee works on copies.
    if (!tableArgs.empty()) {
        IdMap map;
        for (auto& a : tableArgs) frame.At(a.first).token.text = IntText(MapTableId(a.second, map));
        for (int k = 0; k < copies.Count(); ++k) MapTableId(copies[k].id, map);
        Tables::RenumberTableTree(copies, map);
    }
    callee.stack.RegistStack(frame.Items().TakeVector());
    if (copies.Count() > 0) {
        TableArray& tables = callee.tables.mut();
        for (int k = 0; k < copies.Count(); ++k) tables.AppendShared(copies, k);
    }
}

// Reduction of a STK_CALL head: move to the definition and bind parameters next.
void StartCall(Scope* scope) {
    StackArray& f = scope->stack.Top();
    if (f.Count() < 3) Assert(45);
    // The call-name stack holds the bare name: a body finds its definition
    // scope by that name, also when it was called as Group::name.
    std::wstring name = f[2].token.text;
    const size_t qualifier = name.rfind(L"::");
    if (qualifier != std::wstring::npos) name.erase(0, qualifier + 2);
    if (Observe::Armed()) Observe::OnCall(name);
    SelectComponent(f[1].token.text);
    SetPosition(TextToInt(f.Head().token.text));
    f.Head().kind = STK_PARAMS;
    ++stackEpoch;
    PushCall(name);
    if (Observe::Armed()) Observe::OnFunctionStart();
}

void BindParameter(const Token& t) {
    Scope& s = CurrentScope();
    StackArray& f = s.stack.Top();
    if (f.Count() <= 3) Assert(43);
    const StackEntry& e = f[3];
    NoteNamesChanged();
    if (e.kind == STK_VALUE) {
        Token value = e.token;
        if (Observe::Armed()) Observe::OnWrite(t.text, value);
        SetInScope(s, Field(t.text, value), t.row);
        s.stack.DeleteStacks(3, 1, f);
    } else if (e.kind == STK_FRAME) {
        if (Observe::Armed()) Observe::OnWrite(t.text, Token());
        SetInScope(s, Field(t.text, Token()), t.row);
    } else {
        Assert(43);
    }
}

void EndParameterList() {
    StackComponent& stack = CurrentScope().stack;
    if (stack.Top().Count() < 2) Assert(45);
    stack.RemoveStack(stack.Top().Count() - 2);
    if (Observe::Armed()) Observe::OnFunctionEntry(Components::CurrentRecordRef().row);
}

// Whether a container below the current one runs the script at path.
static bool ScriptRunsBelow(const std::wstring& path) {
    const auto& all = Containers();
    for (int i = CurrentContainerIndex() - 1; i >= 0; --i)
        if (GetPathAt(all[static_cast<size_t>(i)]->componentIndex) == path) return true;
    return false;
}

// Reduction of a STK_RETURN head: back to the caller with the returned values.
void FinishCall(Scope* scope) {
    if (scope->stack.Top().Count() < 2) Assert(45);
    // The callee's scope closes below: its return frame's entries move out.
    StackArray f = scope->stack.TakeTopEntries();
    // Both are read before the frame changes; the callee's component stays
    // where it is when the current one changes.
    const std::wstring& calleePath = GetPath();
    const std::wstring& callerPath = f[1].token.text;
    SelectComponent(callerPath);
    const bool crossScript = calleePath != callerPath;
    SetPosition(TextToInt(f.Head().token.text));
    f.RemoveAt(0, 2);
    // Every returned table reaches the caller with its tree. Within one
    // script the tables the callee's scopes hold move to the caller's scope;
    // from another script they are copied under identifiers of this one.
    TableArray returned;
    const int callerLevel = CurrentDepth() - 1;
    if (f.Count() > 0 && (crossScript || ScopeAt(callerLevel).stack.AcceptsValues())) {
        for (const StackEntry& e : f.Items()) {
            if (e.token.kind != Kind::TABLE) continue;
            const int id = TextToInt(e.token.text);
            if (!crossScript) {
                Tables::KeepForCaller(callerLevel, id);
                continue;
            }
            TableArray tree = Tables::CollectTableTree(id, Tables::Source::Scopes);
            for (int k = 0; k < tree.Count(); ++k)
                if (returned.IndexOf(tree[k].id) < 0) returned.AppendShared(tree, k);
        }
    }
    DelScope();
    if (crossScript) {
        // What the call wrote into its script's top-level variables stays
        // with that script (module state), as the end of a script run keeps
        // it; a script still running keeps its own live top level instead.
        if (!ScriptRunsBelow(calleePath)) SaveScriptScope(CurrentContainer().componentIndex);
        RemoveContainer();
    }
    Scope& caller = CurrentScope();
    if (f.Count() > 0 && caller.stack.AcceptsValues()) {
        if (returned.Count() > 0) {
            // Identifiers of another script's tables may be taken here.
            IdMap map;
            for (StackEntry& e : f.Items())
                if (e.token.kind == Kind::TABLE) e.token.text = IntText(MapTableId(TextToInt(e.token.text), map));
            for (int k = 0; k < returned.Count(); ++k) MapTableId(returned[k].id, map);
            Tables::RenumberTableTree(returned, map);
        }
        for (StackEntry& e : f.Items()) e.kind = STK_VALUE;
        caller.stack.RegistStackFrom(f.Items());
        if (returned.Count() > 0) {
            TableArray& tables = caller.tables.mut();
            for (int k = 0; k < returned.Count(); ++k) tables.AppendShared(returned, k);
        }
    }
    PopCall();
}

void RecogniseGroupSection(const Token& t) {
    (void)t;
    const Token& name = Peek(1);
    if (name.kind != Kind::TOKEN) SyntaxErrorAtCurrent(21);
    const Token& close = Peek(2);
    if (!(close.kind == Kind::KEYWORD && Eq(close.text, L"]"))) SyntaxErrorAtCurrent(22);
    const Token& after = Peek(3);
    const std::wstring g = name.text;
    Scope& s = CurrentScope();
    if (after.kind == Kind::EOL) {
        GroupRegistry& reg = s.groups.mut();
        reg.RegisterGroup(g);
        reg.activeGroups.clear();
        reg.OpenGroup(g);
        Advance(2);
    } else if (after.kind == Kind::OPERATOR && Eq(after.text, L"+")) {
        GroupRegistry& reg = s.groups.mut();
        reg.RegisterGroup(g);
        reg.OpenGroup(g);
        Advance(3);
    } else if (after.kind == Kind::OPERATOR && Eq(after.text, L"-")) {
        GroupRegistry& reg = s.groups.mut();
        reg.RegisterGroup(g);
        reg.CloseGroup(g);
        Advance(3);
    } else {
        SyntaxErrorAtCurrent(22);
    }
}

}  // namespace Engine
