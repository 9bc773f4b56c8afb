// Calls of user functions in one step, beside the token-by-token reading of
// the call through its frames.
//
// A call NAME ( ARGS ) whose arguments are lone operands or decoded
// expressions, of a function defined in the running script with a plain
// parameter list, enters the callee at once: its scope opens, the parameters
// are bound there, the call is entered on the call-name stack, and the body
// is read next by the ordinary interpreter loop. The reading through frames
// would push the call frame, the argument frame, re-read ")" and move the
// frame into the callee scope, then bind the parameters token by token; it
// ends in exactly this state: the same callee scope holding the same base
// frame (the return position and the caller's path, as text), the same
// variables, the position on the ")" of the parameter list.
//
// A "return VALUE" whose function's base frame is reached through scopes with
// nothing pending (loop frames aside, which the return removes) hands the
// value straight to the caller's frame, as the return frame's reduction and
// the call's completion would.
//
// Anything else (an error on the way, tables, another script, a group being
// read, an observed call whose entry does more than report, or passes a
// table) declines before changing anything, and the ordinary reading runs
// from the same record. An observed call reports what the frames report, in
// their order: the arguments' reads, the call, the start, the definition's
// row, each parameter's write, the entry.
#include "engine/FastCalls.h"

#include <cstdio>
#include <cstdlib>

#include "engine/Code.h"
#include "engine/Engine.h"
#include "engine/FastObserve.h"
#include "frontend/Components.h"
#include "runtime/TableStore.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "engine/Observer.h"

using namespace ContainerControl;

namespace {

const Token& RecordAt(const std::vector<Token>& records, int i) {
    if (i < 0 || i >= static_cast<int>(records.size())) return ComponentsDetail::nilRecord;
    return records[static_cast<size_t>(i)];
}

bool IsLoopFrame(const StackArray& f) {
    if (f.Empty() || f.Head().kind != STK_STATEMENT) return false;
    const std::wstring& w = f.Head().token.text;
    return Eq(w, L"while") || Eq(w, L"for") || Eq(w, L"foreach");
}

// The value of one argument starting at start, and the record after it
// (a "," that another argument follows, or the closing ")"). A lone name is
// read as the frames read it, through slot; false where the ordinary reading
// must run. lone: the argument is a lone name.
bool Argument(const std::vector<Token>& records, int start, int& end, Token& value, VarSlot& slot,
              bool& lone) {
    const Token& first = RecordAt(records, start);
    const Token& next = RecordAt(records, start + 1);
    lone = first.kind == Kind::TOKEN && (IsKeyword(next, L")") || IsKeyword(next, L","));
    if (lone) {
        if (NameHasQualifier(first.text)) return false;
        const Field* f = FindVariableCached(first.text, slot);
        if (f) {
            // Reading a file or a text box is left to the ordinary reading.
            if (f->value.kind == Kind::FILE || f->value.kind == Kind::TEXTBOX) return false;
            value = f->value;
        } else {
            value = Token();
        }
        end = start + 1;
    } else if (!Engine::ValueOfExpression(start, end, value)) {
        return false;
    }
    const Token& after = RecordAt(records, end);
    if (IsKeyword(after, L")")) return true;
    return IsKeyword(after, L",") && !IsKeyword(RecordAt(records, end + 1), L")");
}

// The value of a complete binary operator frame [op, a, b] as the reduction
// computes it; false where it would stop with an error.
bool OperatorValue(const StackArray& f, Token& result) {
    using namespace Engine;
    if (f.Count() != 3 || f[1].kind != STK_VALUE || f[2].kind != STK_VALUE) return false;
    const int op = OperatorCodeOf(f.Head().token.text);
    if (op == OP_NONE || op == OP_NOT) return false;
    long long r = 0;
    if (BinaryResult(op, f[1].token, f[2].token, r) != 0) return false;
    WriteResult(r, result);
    return true;
}

bool IsReturnFrame(const StackArray& f) {
    return !f.Empty() && f.Head().kind == STK_STATEMENT && Eq(f.Head().token.text, L"return");
}

// Reused from call to call (calls set up here never nest in this function).
std::vector<Token> arguments;

// What a call fast path remembers at one call site of the decoded form
// (dropped with it when records change).
struct CallSite {
    VarSlot callee;  // where the callee's name was found
    // The arguments, known after a first call taken from here: where each
    // starts and ends, and whether it is a lone name (read through its slot).
    struct Arg {
        int start = 0;
        int end = 0;
        bool lone = false;
        VarSlot slot;
        // NAME op NUMBER with an arithmetic or ordering operator (a
        // recursion's n - 1): computed here as the decoded program computes
        // it, the name read through slot. OP_NONE: another shape.
        int op = Engine::OP_NONE;
        int32_t literal = 0;
    };
    bool argsKnown = false;
    std::vector<Arg> args;
    Token closeText{Kind::NUMBER, std::wstring()};  // the site's ")" as text: the base frame's return position
    // The callee last entered from here, found in this script: its value's
    // text (the definition's position) and script identity, its parameter
    // names (records), whether they are all different, and where its body
    // is read from.
    bool calleeKnown = false;
    std::wstring definition;
    int aux = 0;
    std::vector<const Token*> parameters;
    bool distinct = true;
    int bodyStart = 0;
};

// The remembered answers of the decoded call site whose callee is record
// pos of the current component, and the site's ")"; nullptr where no call
// starts there.
[[gnu::always_inline]] inline CallSite* SiteAt(int pos, int& close) {
    const Code::Decoded& code = Code::Current();
    if (static_cast<size_t>(static_cast<unsigned>(pos)) >= code.siteAt.size()) return nullptr;
    const int k = code.siteAt[static_cast<size_t>(pos)];
    if (k < 0) return nullptr;
    const Code::Site& s = code.sites[static_cast<size_t>(k)];
    if (!s.memo) s.memo = std::make_shared<CallSite>();
    close = s.close;
    return static_cast<CallSite*>(s.memo.get());
}

// The shape NAME op NUMBER ending the argument at start (the records after
// it are a ")" or a ","), op arithmetic or ordering: its operator and number
// into a; false for any other shape.
bool NameOpNumber(const std::vector<Token>& records, int start, CallSite::Arg& a) {
    const Token& name = RecordAt(records, start);
    const Token& op = RecordAt(records, start + 1);
    const Token& number = RecordAt(records, start + 2);
    const Token& after = RecordAt(records, start + 3);
    if (name.kind != Kind::TOKEN || NameHasQualifier(name.text) || op.kind != Kind::OPERATOR ||
        number.kind != Kind::NUMBER || !(IsKeyword(after, L")") || IsKeyword(after, L",")))
        return false;
    const int code = Engine::OperatorCodeOf(op.text);
    if (!Engine::IsNumericOperator(code)) return false;
    a.op = code;
    a.literal = TextToInt(number.text);
    return true;
}

// NAME op NUMBER as the decoded program of those three records runs it: the
// name must hold a number, and the operator must give a result (no division
// by zero); the value is the computed number's token.
bool NameOpNumberValue(const std::wstring& name, CallSite::Arg& a, Token& value) {
    const Field* f = FindVariableCached(name, a.slot);
    int32_t x;
    if (!f || !Engine::NumberOperand(f->value, x)) return false;
    long long r;
    if (!Engine::NumericResult(a.op, x, a.literal, r)) return false;
    Engine::WriteResult(r, value);
    return true;
}

// The arguments' values into arguments, their count into count: read the
// way the site's records were read before, or read afresh (and remembered).
bool ReadArguments(const std::vector<Token>& records, int pos, int close, CallSite& site, int& count) {
    if (site.argsKnown) {
        count = static_cast<int>(site.args.size());
        for (int k = 0; k < count; ++k) {
            CallSite::Arg& a = site.args[static_cast<size_t>(k)];
            Token& value = arguments[static_cast<size_t>(k)];
            if (a.op != Engine::OP_NONE) {
                const bool read = NameOpNumberValue(records[static_cast<size_t>(a.start)].text, a, value);
#ifdef QUENLOFT_CHECK_REMEMBERED
                // The shape's answer is the decoded program's.
                Token fresh;
                int end;
                const bool ran = Engine::ValueOfExpression(a.start, end, fresh);
                if (ran != read || (read && (end != a.end || fresh.kind != value.kind || fresh.text != value.text))) {
                    std::fprintf(stderr, "an argument read by its shape differs from its program\n");
                    std::abort();
                }
#endif
                if (!read) return false;
                continue;
            }
            if (a.lone) {
                const Field* f = FindVariableCached(records[static_cast<size_t>(a.start)].text, a.slot);
                if (f) {
                    if (f->value.kind == Kind::FILE || f->value.kind == Kind::TEXTBOX) return false;
                    value = f->value;
                } else {
                    value = Token();
                }
            } else {
                int end;
                if (!Engine::ValueOfExpression(a.start, end, value) || end != a.end) return false;
            }
        }
        return true;
    }
    std::vector<CallSite::Arg> found;
    int at = pos + 2;
    count = 0;
    if (!IsKeyword(RecordAt(records, at), L")")) {
        for (;;) {
            if (static_cast<int>(arguments.size()) <= count) arguments.emplace_back();
            CallSite::Arg a;
            a.start = at;
            if (!Argument(records, at, a.end, arguments[static_cast<size_t>(count)], a.slot, a.lone))
                return false;
            // Read by its own shape from the next call on (the same value:
            // the decoded program of a name, an operator and a number).
            if (a.end == at + 3) NameOpNumber(records, at, a);
            ++count;
            at = a.end;
            found.push_back(a);
            if (IsKeyword(RecordAt(records, at), L")")) break;
            ++at;  // past ","
        }
    }
    // The arguments end at the site's ")".
    if (at != close) return false;
    site.args = std::move(found);
    IntTextInto(close, site.closeText.text);
    site.argsKnown = true;
    return true;
}

// The callee's parameter list ( NAME , NAME ... ) at the function value's
// definition, where the callee is defined in the script that runs (no
// container to enter); remembered for the next call from the site.
[[gnu::always_inline]] inline bool CalleeParameters(const std::vector<Token>& records, const Field& f,
                                                    CallSite& site) {
    const int aux = f.value.aux;
    // A script identity names its path for good, and the path's component
    // changes only with recordsEpoch: the answer stands while both do.
    if (site.calleeKnown && site.aux == aux && SameName(site.definition, f.value.text)) return true;
    site.calleeKnown = false;
    const std::wstring* path = ScriptPath(aux);
    const bool lasting = path != nullptr;
    if (!path) path = &f.source;
    if (FindComponent(*path) != currentComponent) return false;
    // Only the name of a definition (anything else is the slow path's error).
    const int at = TextToInt(f.value.text);
    const Token& keyword = RecordAt(records, at - 1);
    if (RecordAt(records, at).kind != Kind::TOKEN || keyword.kind != Kind::STATEMENT || !Eq(keyword.text, L"function"))
        return false;
    int q = at + 1;
    if (!IsKeyword(RecordAt(records, q), L"(")) return false;
    site.parameters.clear();
    site.distinct = true;
    ++q;
    if (!IsKeyword(RecordAt(records, q), L")")) {
        for (;;) {
            const Token& name = RecordAt(records, q);
            if (name.kind != Kind::TOKEN) return false;
            for (const Token* p : site.parameters)
                if (p->text == name.text) site.distinct = false;
            site.parameters.push_back(&name);
            const Token& after = RecordAt(records, q + 1);
            q += 2;
            if (IsKeyword(after, L")")) {
                --q;
                break;
            }
            if (!IsKeyword(after, L",")) return false;
        }
    }
    // The line's end after the parameter list meets the base frame and
    // changes nothing: the body's first record is read next.
    site.bodyStart = RecordAt(records, q + 1).kind == Kind::EOL ? q + 1 : q;
    if (lasting) {
        AssignText(site.definition, f.value.text);
        site.aux = aux;
        site.calleeKnown = true;
    }
    return true;
}

// A base frame's caller path kept with the script whose path it holds: the
// path of component `component` while the components are those of `epoch`
// (a component's path changes only with the components, which move
// recordsEpoch). The next call from that script takes the text as it is,
// instead of copying the path over it again.
struct SparePath {
    std::wstring text;
    int component = -1;
    unsigned long long epoch = 0;
};
std::vector<SparePath> sparePaths;

// The caller's path as the base frame's text: a kept copy of it, or a kept
// storage written over, or a new text.
Token CallerPath() {
    Token t;
    t.kind = Kind::STRING;
    if (!sparePaths.empty()) {
        SparePath& spare = sparePaths.back();
        const bool same = spare.component == currentComponent && spare.epoch == recordsEpoch;
        t.text = std::move(spare.text);
        sparePaths.pop_back();
        if (same) return t;
    }
    AssignText(t.text, GetPath());
    return t;
}

// path: the text of a base frame whose caller runs in the current component
// (its path).
void KeepPath(std::wstring& path) {
    if (path.capacity() <= TextStorage::kInline || sparePaths.size() >= 8) return;
    sparePaths.emplace_back();
    SparePath& spare = sparePaths.back();
    spare.text = std::move(path);
    spare.component = currentComponent;
    spare.epoch = recordsEpoch;
}

// A base frame whose caller runs in the current script, made as a call
// taken here makes it: the return position as a number and the caller's
// path as a text, neither with a row or an aux. Such a frame is kept in its
// closed scope, and the next call taken here into that scope rewrites only
// its return position (and the path, for another script).
bool BaseFrameKept(const StackArray& frame) {
    const Token& close = frame[0].token;
    const Token& path = frame[1].token;
    return close.kind == Kind::NUMBER && close.row == 0 && close.aux == 0 && path.kind == Kind::STRING &&
           path.row == 0 && path.aux == 0;
}

// FindComponent(path) == currentComponent. The search runs from the last
// component down, so for the last one the comparison with its path is the
// whole answer.
[[gnu::always_inline]] inline bool IsCurrentPath(const std::wstring& path) {
    const std::vector<Component>& all = ComponentsDetail::components;
    const int current = currentComponent;
    if (current >= 0 && static_cast<size_t>(current) + 1 == all.size()) return all.back().filePath == path;
    return FindComponent(path) == current;
}

bool ReturnTo(Token* value, int pending);
inline bool EnterCallee(const Token& t, CallSite& site, int count, const Field& f,
                        const std::vector<Token>& records, int pos, int close, bool observed);

// Arguments the frames read (a call among them, say): the call frame the
// name's recogniser pushes and the argument frame its "(" opens, where the
// callee is one this script defines; the first argument is read next. t: the
// callee's name at record pos, f its variable.
[[gnu::noinline]] bool CallFrames(const Token& t, const std::vector<Token>& records, int pos, const Field& f,
                                  CallSite& site) {
    if (!CalleeParameters(records, f, site) || IsKeyword(RecordAt(records, pos + 2), L")")) return false;
    const std::wstring* path = ScriptPath(f.value.aux);
    if (!path) path = &f.source;
    StackComponent& stack = CurrentScope().stack;
    stack.RaiseLastStacks(STK_CALL, Token(Kind::NUMBER, f.value.text));
    stack.RegistStack(STK_CALL, Token(Kind::STRING, *path));
    stack.RegistStack(STK_CALL, Token(Kind::STRING, t.text));
    stack.RaiseLastStacks(STK_CALL_ARGS, RecordAt(records, pos + 1));
    SetPosition(pos + 1);
    return true;
}

}  // namespace

namespace Engine {

bool TryCallFastPath(const Token& t) {
    if (!RunningContainer()) return false;
    // Observed: taken where the callee's entry only reports, with the hooks
    // the frames call (below).
    const bool observed = Observe::Armed();
    if (observed && !Observe::QuietEntry(t.text)) return false;
    Scope& caller = CurrentScope();
    const int head = caller.stack.HeadKind();
    if (head == STK_GROUP || head == STK_PARAMS || !caller.groups->activeGroups.empty()) return false;
    if (NameHasQualifier(t.text)) return false;
    const int pos = GetPosition();
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    int close;
    CallSite* const known = SiteAt(pos, close);
    if (!known) return false;
    CallSite& site = *known;
    const Field* f = FindCalleeCached(t.text, site.callee);
    if (!f || f->value.kind != Kind::FUNCTION) return false;
    int count;
    if (!ReadArguments(records, pos, close, site, count)) return CallFrames(t, records, pos, *f, site);
    if (!CalleeParameters(records, *f, site)) return false;
    return EnterCallee(t, site, count, *f, records, pos, close, observed);
}

bool TryCallFromFrames() {
    // The frames at this ")": the call frame (the callee's position, its
    // script and name) and its argument frame on it, whose values move into
    // the call frame before ")" is read again and the call completes.
    if (Observe::Armed() || !RunningContainer()) return false;
    Scope& caller = CurrentScope();
    if (!caller.groups->activeGroups.empty()) return false;
    StackComponent& stack = caller.stack;
    const int frames = stack.FrameCount();
    if (frames < 2) return false;
    const StackArray& args = stack.Top();
    const StackArray& call = stack.FrameAt(frames - 2);
    if (args.Empty() || args.Head().kind != STK_CALL_ARGS || call.Count() != 3 || call.Head().kind != STK_CALL)
        return false;
    const int close = GetPosition();
    const Code::Decoded& code = Code::Current();
    if (static_cast<size_t>(static_cast<unsigned>(close)) >= code.partner.size()) return false;
    const int pos = code.partner[static_cast<size_t>(close)] - 1;
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    const Token& name = RecordAt(records, pos);
    if (name.kind != Kind::TOKEN || NameHasQualifier(name.text) || name.text != call[2].token.text) return false;
    int siteClose;
    CallSite* const known = SiteAt(pos, siteClose);
    if (!known || siteClose != close) return false;
    CallSite& site = *known;
    // The callee the call frame names (its definition's position, in this
    // script) is the one the name gives now.
    const Field* f = FindCalleeCached(name.text, site.callee);
    if (!f || f->value.kind != Kind::FUNCTION || f->value.text != call[0].token.text ||
        !IsCurrentPath(call[1].token.text) || call[1].token.text != GetPath())
        return false;
    if (!CalleeParameters(records, *f, site)) return false;
    const int count = args.Count() - 1;
    for (int k = 0; k < count; ++k) {
        const StackEntry& e = args[k + 1];
        if (e.kind != STK_VALUE || e.token.kind == Kind::FILE || e.token.kind == Kind::TEXTBOX) return false;
    }
    // Committed: the values taken, the two frames gone as the call's
    // completion removes them.
    if (static_cast<int>(arguments.size()) < count) arguments.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) arguments[static_cast<size_t>(k)] = std::move(stack.Top().At(k + 1).token);
    stack.DeleteLastStacks();
    stack.DeleteLastStacks();
    IntTextInto(close, site.closeText.text);
    return EnterCallee(name, site, count, *f, records, pos, close, false);
}

}  // namespace Engine

namespace {

// The callee entered from site with the count values in arguments (t the
// callee's name at record pos, its ")" at close, f its definition): its
// scope, its parameters, its base frame, the call entry, and the position
// where its body is read next. Observed, the frames' reports are made on
// the way; false, changing nothing, where an observed call must be left to
// the frames.
[[gnu::always_inline]] inline bool EnterCallee(const Token& t, CallSite& site, int count, const Field& f,
                                               const std::vector<Token>& records, int pos, int close,
                                               bool observed) {
    // Where the callee's name was just found is its definition level: the
    // call entry takes it instead of searching for it at the first read.
    const int definitionLevel = KnownDefinitionLevel(site.callee);
    bool tables = false;
    for (int k = 0; k < count; ++k)
        if (arguments[static_cast<size_t>(k)].kind == Kind::TABLE) tables = true;
    // Observed: the definition's "(" (its row observed as the callee
    // starts) and ")".
    int definition = 0;
    int closeAt = 0;
    if (observed) {
        definition = TextToInt(f.value.text);
        closeAt = RecordAt(records, site.bodyStart).kind == Kind::EOL ? site.bodyStart - 1 : site.bodyStart;
        // Observed: the call's records and the parameter list each on one
        // row (the frames observe no other record in between); tables are
        // left to the frames.
        if (tables || !Engine::RecordsOnOneRow(pos, close) || !Engine::RecordsOnOneRow(definition + 1, site.bodyStart)) return false;
        // What the frames report up to the call's reduction: the arguments'
        // reads, then the call.
        Engine::ObserveReads(pos + 2, close);
        SetPosition(close);
        Observe::OnCall(t.text);
    }
    const int callerLevel = CurrentDepth();
    // Committed. The callee's name as the call-name stack holds it.
    KeptCallFrame kept;
    // Observed, the parameters are bound after the definition's row is
    // observed, one by one, as the frames bind them.
    const bool bindHere = site.distinct && !tables && !observed;
    Scope& callee = bindHere ? AddCallScope(site.parameters, arguments, count, &kept) : AddScope();
    if (tables) {
        // Tables passed are copied for the callee, lazily, in the order of
        // the arguments (as the call's completion copies them).
        std::shared_ptr<CopyMap> map;
        for (int k = 0; k < count; ++k) {
            Token& value = arguments[static_cast<size_t>(k)];
            if (value.kind != Kind::TABLE) continue;
            const int id = Tables::CopyForCall(TextToInt(value.text), callee.tables.mut(), callerLevel, map);
            value.text = IntText(id);
        }
    }
    StackComponent& stack = callee.stack;
    if (kept.component >= 0) {
        // The base frame of the scope's last call, left as a return taken
        // here made it (BaseFrameKept): the return position written over,
        // the caller's path written again unless it is this script's.
        StackArray& frame = stack.Top();
        AssignText(frame.At(0).token.text, site.closeText.text);
        if (kept.component != currentComponent || kept.epoch != recordsEpoch)
            AssignText(frame.At(1).token.text, GetPath());
    } else {
        stack.RaiseLastStacks(STK_FRAME, site.closeText);
        stack.RegistStack(STK_FRAME, CallerPath());
    }
    PushCall(t.text, definitionLevel);
    if (observed) {
        // The callee starts, and its definition's row is read: the frames'
        // position on the "(" after the definition's name.
        SetPosition(definition);
        Observe::OnFunctionStart();
        SetPosition(definition + 1);
        Observe::OnRecord(records[static_cast<size_t>(definition + 1)]);
    }
    // Parameters that differ are in the new scope already (appended in
    // order, as storing each by name into the empty scope would); others
    // are stored by name, the last of a name winning.
    if (!bindHere) {
        static Field bound;
        const std::vector<const Token*>& parameters = site.parameters;
        for (size_t k = 0; k < parameters.size(); ++k) {
            const Token& p = *parameters[k];
            AssignText(bound.name, p.text);
            if (static_cast<int>(k) < count) bound.value = std::move(arguments[k]);
            else bound.value = Token();
            if (observed) {
                NoteNamesChanged();
                Observe::OnWrite(p.text, bound.value);
            }
            SetInScope(callee, std::move(bound), p.row);
        }
        if (!parameters.empty()) NoteNamesChanged();
    }
    if (observed) {
        // The parameter list's end: the entry, at the frames' position.
        SetPosition(closeAt);
        Observe::OnFunctionEntry(records[static_cast<size_t>(closeAt)].row);
    }
    SetPosition(site.bodyStart);
    return true;
}

}  // namespace

namespace Engine {

bool TryReturnFastPath(Token& value, int pending) { return ReturnTo(&value, pending); }

bool TryFunctionEnd() {
    // The body's "end" with the function's base frame on top: the frames
    // turn it into a return frame without values and finish the call.
    // (Observed, the frames do it.)
    if (Observe::Armed()) return false;
    const StackComponent& stack = CurrentScope().stack;
    if (!stack.HasFrame() || stack.Top().Empty() || stack.Top().Head().kind != STK_FRAME) return false;
    return ReturnTo(nullptr, 0);
}

}  // namespace Engine

namespace {

// value: the returned value, nullptr for a return without one.
bool ReturnTo(Token* value, int pending) {
    Container* running = RunningContainer();
    if (!running) return false;
    Container& c = *running;
    // The scope whose top frame is the function's base frame: the scopes
    // above it hold no frame (but the pending ones of the return's own line
    // in the first), the loop frames of the scopes left on the way excepted
    // (the return removes them).
    int level = c.depth;
    int keep = 0;  // frames that stay in that scope (the base frame the top one)
    for (bool first = true;; first = false) {
        StackComponent& stack = c.scopes[static_cast<size_t>(level)]->stack;
        int k = stack.FrameCount();
        if (first) k -= pending;
        else
            while (k > 0 && IsLoopFrame(stack.FrameAt(k - 1))) --k;
        if (k > 0) {
            keep = k;
            break;
        }
        if (level == 0) return false;  // a return at the top level ends the run
        --level;
    }
    const StackArray& base = c.scopes[static_cast<size_t>(level)]->stack.FrameAt(keep - 1);
    if (base.Count() != 2 || base[0].kind != STK_FRAME || base[1].kind != STK_FRAME) return false;
    // The caller runs in the same script (no container to leave).
    if (!IsCurrentPath(base[1].token.text)) return false;
    const int back = TextToInt(base[0].token.text);

    for (int k = 0; k < pending; ++k) CurrentScope().stack.DeleteLastStacks();
    // Committed: the scopes above the base frame's close, then the callee's
    // (the base frame kept in it for the next call, or its path's text).
    StackArray& frame = c.scopes[static_cast<size_t>(level)]->stack.FrameAt(keep - 1);
    const bool reusable = BaseFrameKept(frame);
    if (!reusable) KeepPath(frame.At(1).token.text);
    while (c.depth > level) {
        // A returned table made in the block being left goes down with it.
        if (value && value->kind == Kind::TABLE) Tables::KeepForCaller(c.depth - 1, TextToInt(value->text));
        DelScope();
        StackComponent& stack = CurrentScope().stack;
        while (stack.HasFrame() && IsLoopFrame(stack.Top())) stack.DeleteLastStacks();
    }
    SetPosition(back);
    // A returned table reaches the caller with its tree (as the call's
    // finish keeps it), where the caller takes the value.
    if (value && value->kind == Kind::TABLE && level > 0 &&
        c.scopes[static_cast<size_t>(level - 1)]->stack.AcceptsValues())
        Tables::KeepForCaller(level - 1, TextToInt(value->text));
    KeptCallFrame described;
    described.component = currentComponent;
    described.epoch = recordsEpoch;
    DelCallScope(reusable ? &described : nullptr);
    StackComponent& callerStack = CurrentScope().stack;
    if (value && callerStack.AcceptsValues()) callerStack.RegistStack(STK_VALUE, std::move(*value));
    PopCall();
    return true;
}

}  // namespace

namespace Engine {

const Token& ReturnWord(int row) {
    static Token word(Kind::STATEMENT, L"return");
    word.row = row;
    return word;
}

bool TryLineEndReturn() {
    StackComponent& stack = CurrentScope().stack;
    const int n = stack.FrameCount();
    if (n == 0) return false;
    StackArray& top = stack.Top();
    if (IsReturnFrame(top)) {
        // return without a value (observed, the frames return)
        if (top.Count() == 1) return !Observe::Armed() && ReturnTo(nullptr, 1);
        // return VALUE
        if (top.Count() != 2 || top[1].kind != STK_VALUE) return false;
        Token value = top[1].token;
        return TryReturnFastPath(value, 1);
    }
    // return A op B: the operator frame on the return frame.
    if (n < 2 || top.Empty() || top.Head().kind != STK_OPERATOR) return false;
    const StackArray& below = stack.FrameAt(n - 2);
    if (below.Count() != 1 || !IsReturnFrame(below)) return false;
    Token value;
    if (!OperatorValue(top, value)) return false;
    return TryReturnFastPath(value, 2);
}

}  // namespace Engine
