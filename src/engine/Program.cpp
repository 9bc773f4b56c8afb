// Program::Interpreter: one source record per step. Each record is dispatched
// by its kind to a recogniser, which pushes frames on the current scope's
// evaluation stack and may ask for a reduction (Expire::ExpireSwitch).
#include "engine/Engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "frontend/Components.h"
#include "frontend/WordTables.h"
#include "runtime/Field.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/Globals.h"
#include "support/Trace.h"
#include "engine/Observer.h"

using namespace ContainerControl;

namespace {
int braceDepth = 0;

void DispatchName(const Token& t, StepRequest& step, StackComponent& stack, int headKind);

// True when the name holds "::" (a group qualifier).
bool HasQualifier(const std::wstring& name) {
    const wchar_t* d = name.data();
    for (size_t i = 1, n = name.size(); i < n; ++i)
        if (d[i] == L':' && d[i - 1] == L':') return true;
    return false;
}

// The aux of an assignment head made by the name dispatch: at most this,
// the name record's position below it (records' own aux are never negative,
// and -1 marks the position "do" appends).
constexpr int kAssignMark = -2;

// Where the variable read or assigned at each record was found.
PerRecord<VarSlot> readSlots;

VarSlot& ReadSlot(size_t pos) { return readSlots.At(pos); }

// stack: the working scope's stack (the steps below hand it on).
void DispatchTokenName(const Token& record, StepRequest& step, StackComponent& stack) {
    // 1. Group qualifier waiting for its name.
    const int headKind = stack.HeadKind();
    if (headKind == STK_GROUP) {
        Token t = record;
        t.text = stack.Top().Head().token.text + L"::" + t.text;
        stack.DeleteLastStacks();
        DispatchName(t, step, stack, stack.HeadKind());
        return;
    }
    DispatchName(record, step, stack, headKind);
}

// headKind: the working stack's head kind.
void DispatchName(const Token& t, StepRequest& step, StackComponent& stack, int headKind) {
    // The working stack's head, the position and the next record (Peek(1)),
    // taken once for the checks below (none of which changes them before it
    // decides).
    // 2. Parameter of a definition being bound.
    if (headKind == STK_PARAMS) {
        Engine::BindParameter(t);
        return;
    }
    int position = 0;
    const Token* following = &ComponentsDetail::nilRecord;
    if (Components::HasCurrent()) {
        const Component& c = Components::CurrentComponent();
        position = c.startPosition;
        const long long i = static_cast<long long>(position) + 1;
        if (i >= 0 && i < c.records.Count()) following = &c.records[static_cast<int>(i)];
    }
    const Token& next = *following;
    // 3. User call.
    if (IsKeyword(next, L"(")) {
        Engine::RecogniseCall(t);
        return;
    }
    // 4. Table names: only after a table frame's head, or before a keyword
    // ("." or "[") or a statement word ("in"); before anything else the
    // check would decline.
    if ((next.kind == Kind::KEYWORD || next.kind == Kind::STATEMENT || headKind == STK_TABLE_REF ||
         headKind == STK_TABLE_NEW) &&
        Engine::RecogniseTableName(t, stack, headKind, next))
        return;
    // 5. Group qualifier.
    if (IsKeyword(next, L"::")) {
        stack.RaiseLastStacks(STK_GROUP, t);
        Advance(1);
        return;
    }
    // 6. Assignment. The head carries the name record's position, so that
    // the assignment can remember where it found the variable.
    if (next.kind == Kind::OPERATOR && Eq(next.text, L"=")) {
        // Copied in place, then marked (the frame's trace shows no aux).
        stack.RaiseLastStacks(STK_ASSIGN, t);
        stack.Top().Head().token.aux = Engine::AssignPositionMark(position);
        Advance(1);
        return;
    }
    // 7. Variable read. A bare name is found through the place remembered
    // for its record (looked up again whenever the names may have changed);
    // a qualified one is resolved afresh.
    const Field* f = nullptr;
    const bool bare = !HasQualifier(t.text);
    if (bare) {
        f = FindVariableCached(t.text, ReadSlot(static_cast<size_t>(position)));
        if (f && f->value.kind != Kind::TEXTBOX && f->value.kind != Kind::FILE) {
            // A value held in the variable itself is copied straight onto the stack.
            if (Observe::Armed()) Observe::OnRead(t.text, f->value);
            stack.PushValue(f->value);
            return;
        }
    }
    Token value;
    if (!bare) value = ReadVariable(t.text);
    else if (f) value = ResolveValue(*f);
    if (Observe::Armed()) Observe::OnRead(t.text, value);
    Engine::PushValue(std::move(value));
    (void)step;
}

void EndOfLine(StepRequest& step, Scope& scope) {
    StackComponent& stack = scope.stack;
    int head = stack.HeadKind();
    switch (head) {
        case -1:
            if (stack.HasFrame()) stack.DeleteLastStacks();  // an empty frame
            return;
        case STK_VALUE:
        case STK_LOCAL:
        case STK_ASSIGN:
            Expire::ExpireSwitch(&scope, 0);
            step.stepBack = true;
            return;
        case STK_BUILTIN:
            if (Eq(stack.Top().Head().token.text, L"Resume")) {
                Expire::ExpireSwitch(&scope, 0);
                step.skipPost = true;
                return;
            }
            Expire::ExpireSwitch(&scope, 0);
            step.stepBack = true;
            return;
        case STK_CALL:
        case STK_RETURN:
        case STK_OPERATOR:
        case STK_STATEMENT:
        case STK_POSITION:
        case STK_TABLE_NEW:
        case STK_TABLE_NEW_KEY:
        case STK_TABLE_REF:
        case STK_TABLE_KEY:
        case STK_TABLE_END:
        case STK_TABLE_REF_READY:
        case STK_TABLE_NEW_READY:
            Expire::ExpireSwitch(&scope, 0);
            return;
        default:
            return;  // an open construct continues on the next line
    }
}

void OpenParen(const Token& t, StackComponent& stack) {
    if (stack.HeadIs(STK_PARAMS)) {
        const Token& next = Peek(1);
        if (IsKeyword(next, L")")) return;
        if (next.kind != Kind::TOKEN) SyntaxErrorAtCurrent(30);
        return;
    }
    if (stack.HeadIs(STK_CALL)) {
        stack.RaiseLastStacks(STK_CALL_ARGS, t);
    } else if (stack.HeadIs(STK_BUILTIN) && !Eq(stack.Top().Head().token.text, L"..")) {
        // ".." takes no argument list: a "(" after it groups its right operand.
        stack.RaiseLastStacks(STK_BUILTIN_ARGS, t);
    } else {
        stack.RaiseLastStacks(STK_PAREN, t);
    }
}

void CloseParen(StepRequest& step, Scope& scope) {
    StackComponent& stack = scope.stack;
    switch (stack.HeadKind()) {
        case STK_PARAMS:
            Engine::EndParameterList();
            return;
        case STK_CALL:
            Engine::CompleteCall();
            Engine::Reduce(0);
            return;
        case STK_BUILTIN:
            if (Eq(stack.Top().Head().token.text, L"..")) {
                step.stepBack = true;
                Expire::ExpireSwitch(&scope, 0);
                return;
            }
            Expire::ExpireSwitch(&scope, 0);
            return;
        case STK_PAREN:
            Expire::ExpireSwitch(&scope, 0);
            return;
        case STK_OPERATOR:
            step.stepBack = true;
            Expire::ExpireSwitch(&scope, 5);
            return;
        case STK_TABLE_REF_READY:
        case STK_CALL_ARGS:
        case STK_BUILTIN_ARGS:
            step.stepBack = true;
            Expire::ExpireSwitch(&scope, 0);
            return;
        default:
            Assert(46);
    }
}

void Comma(StepRequest& step, Scope& scope) {
    StackComponent& stack = scope.stack;
    const Token& next = Peek(1);
    const bool beforeClose = IsKeyword(next, L")");
    int head = stack.HeadKind();
    if (head == STK_PARAMS) {
        if (next.kind != Kind::TOKEN) SyntaxErrorAtCurrent(30);
        return;
    }
    if (!beforeClose) {
        if (head == STK_BUILTIN && Eq(stack.Top().Head().token.text, L"..")) {
            step.stepBack = true;
            Expire::ExpireSwitch(&scope, 0);
            return;
        }
        if (head == STK_CALL || head == STK_BUILTIN || head == STK_CALL_ARGS ||
            head == STK_BUILTIN_ARGS) {
            Expire::ExpireSwitch(&scope, 4);
            return;
        }
        if (head == STK_PAREN || head == STK_OPERATOR) {
            step.stepBack = true;
            Expire::ExpireSwitch(&scope, 4);
            return;
        }
    }
    if (head == STK_TABLE_NEW) {
        Engine::MarkReady(stack.Top());
        Expire::ExpireSwitch(&scope, 3);
        return;
    }
    if (beforeClose) SyntaxErrorAtCurrent(33);
    Expire::ExpireSwitch(&scope, 1);
}

void DispatchKeyword(const Token& t, StepRequest& step, Scope& scope) {
    const std::wstring& w = t.text;
    if (Eq(w, L"(")) {
        OpenParen(t, scope.stack);
    } else if (Eq(w, L")")) {
        CloseParen(step, scope);
    } else if (Eq(w, L",")) {
        Comma(step, scope);
    } else if (Eq(w, L"{")) {
        Engine::OpenConstructor(t);
        Engine::Reduce(0);
    } else if (Eq(w, L"}")) {
        Engine::CloseConstructor(t, step);
    } else if (Eq(w, L"[")) {
        if (Engine::RecogniseIndex(t) == 0) Engine::RecogniseGroupSection(t);
    } else if (Eq(w, L"]")) {
        Assert(52);
    } else if (Eq(w, L"..")) {
        Engine::PushConcatenation(t);
    } else {
        Assert(7);
    }
}

// The statement fast path, then the expression shortcut, where they apply.
bool TakenByFastPath(const Token& t) {
    if (Engine::TryStatementFastPath(t)) return true;
    switch (t.kind) {
        case Kind::NUMBER:
        case Kind::STRING:
        case Kind::NIL:
        case Kind::BOOL:
        case Kind::TOKEN:
            return Engine::TryExpressionShortcut();
        case Kind::KEYWORD:
            if (Eq(t.text, L"(")) return Engine::TryExpressionShortcut();
            if (Eq(t.text, L"{")) return Engine::TryConstructorStep(t);
            if (Eq(t.text, L",") || Eq(t.text, L"}"))
                return Engine::TryConstructorStep(t) || Engine::TryContinuationShortcut();
            // After a call's value: the rest of its expression.
            return (Eq(t.text, L"..") || Eq(t.text, L")")) && Engine::TryContinuationShortcut();
        case Kind::EOL:
            return Engine::TryContinuationShortcut();
        case Kind::INTERNALS:
            return Engine::TryExpressionShortcut();
        case Kind::OPERATOR:
            if (Eq(t.text, L"not")) return Engine::TryExpressionShortcut();
            return !Eq(t.text, L"=") && Engine::TryContinuationShortcut();
        default:
            return false;
    }
}

// QUENLOFT_COUNT_STEPS=1: at exit, standard error gets how many steps the
// frames read in runs with the fast paths open, by record, beside the steps a
// fast path took (a measuring aid; nothing else changes).
struct StepCounts {
    bool on = false;
    long long fast = 0, frames = 0;
    std::map<std::wstring, long long> byRecord;
    StepCounts() {
        const char* e = std::getenv("QUENLOFT_COUNT_STEPS");
        on = e && *e && std::strcmp(e, "0") != 0;
    }
    void Report() {
        if (!on) return;
        on = false;
        std::fprintf(stderr, "steps: %lld by fast paths, %lld by the frames\n", fast, frames);
        std::vector<std::pair<long long, std::wstring>> sorted;
        for (const auto& [k, v] : byRecord) sorted.emplace_back(v, k);
        std::sort(sorted.rbegin(), sorted.rend());
        for (size_t i = 0; i < sorted.size() && i < 40; ++i)
            std::fprintf(stderr, "%12lld  %ls\n", sorted[i].first, sorted[i].second.c_str());
    }
    ~StepCounts() { Report(); }
} stepCounts;

void CountFramesStep(const Token& t) {
    ++stepCounts.frames;
    std::wstring key;
    switch (t.kind) {
        case Kind::TOKEN: key = L"name"; break;
        case Kind::NUMBER: key = L"number"; break;
        case Kind::STRING: key = L"string"; break;
        case Kind::EOL: key = L"line end"; break;
        case Kind::INTERNALS: key = L"built-in " + t.text; break;
        default: key = t.text; break;
    }
    if (Components::HasCurrent()) {
        const Component& c = Components::CurrentComponent();
        key += L"  (row " + std::to_wstring(t.row) + L" of " + c.filePath + L")";
    }
    ++stepCounts.byRecord[key];
}

// scope: the working scope, taken once for the step (a fast path that
// declines changes nothing).
void Dispatch(const Token& t, StepRequest& step, bool fast, Scope& scope) {
    // fast false: the gate is closed (a traced run, or one whose steps are
    // checked, reads every token), and the fast paths are not even asked.
    if (fast) {
        if (TakenByFastPath(t)) {
            if (stepCounts.on) ++stepCounts.fast;
            return;
        }
        if (stepCounts.on) CountFramesStep(t);
    }
    switch (t.kind) {
        case Kind::OPERATOR: {
            const int op = Engine::OperatorCodeOf(t.text);
            if (Engine::PushOperatorOn(scope.stack, t, op)) {
                step.stepBack = true;
                Expire::ExpireSwitch(&scope, Engine::OperatorPriority(op));
            }
            return;
        }
        case Kind::STATEMENT:
            Engine::RecogniseStatement(t, step);
            return;
        case Kind::INTERNALS:
            CurrentScope().stack.RaiseLastStacks(STK_BUILTIN, t);
            return;
        case Kind::TOKEN:
            DispatchTokenName(t, step, scope.stack);
            return;
        case Kind::NUMBER:
        case Kind::STRING:
        case Kind::NIL:
        case Kind::BOOL:
            Engine::PushValueOn(scope.stack, t);
            return;
        case Kind::EOL:
            EndOfLine(step, scope);
            return;
        case Kind::KEYWORD:
            DispatchKeyword(t, step, scope);
            return;
        default:
            SyntaxErrorAtCurrent(35);
    }
}
}  // namespace

namespace Engine {
int AssignPositionMark(int position) { return kAssignMark - position; }
VarSlot* AssignSlot(const Token& head) {
    if (head.aux > kAssignMark || !Components::HasCurrent()) return nullptr;
    const int position = kAssignMark - head.aux;
    // Only for the name record the mark was made at.
    const Component& c = Components::CurrentComponent();
    if (position >= c.records.Count() || !SameName(c.records[position].text, head.text)) return nullptr;
    return &ReadSlot(static_cast<size_t>(position));
}
int BraceDepth() { return braceDepth; }
void SetBraceDepth(int d) { braceDepth = d; }
void Reduce(int threshold) { Expire::ExpireSwitch(&CurrentScope(), threshold); }
}  // namespace Engine

namespace Program {

void EndOfRunHook() {
    // Templates of OutInspectSetting / OutSpecification targets are written by
    // the tools; ordinary runs have nothing to do here.
}

namespace {
bool stepLimited = false;
long long stepsLeft = 0;
}  // namespace

void ReportStepCounts() { stepCounts.Report(); }

void SetStepBudget(long long steps) {
    stepLimited = steps >= 0;
    stepsLeft = steps;
}

bool StepBudgetExhausted() { return stepLimited && stepsLeft < 0; }

bool TakeStep() {
    // The check the interpreter makes before a step, where it lets the step run.
    if (stopRequested.load(std::memory_order_relaxed) || (stepLimited && stepsLeft <= 0)) return false;
    if (stepLimited) --stepsLeft;
    if (stepCounts.on) ++stepCounts.fast;
    return true;
}

void ReturnStep() {
    if (stepLimited) ++stepsLeft;
    if (stepCounts.on) --stepCounts.fast;
}

void Interpreter(bool resume) {
    if (TraceOn(2)) Trace(2, 0, L"Program::Interpreter()");
    if (!resume) PushCall(L"main");
    braceDepth = 0;

    // Guard against re-reading a token forever: a step back that finds the
    // stacks exactly as the previous step back at the same place left them
    // would decide the same way again.
    int lastBackComponent = -1, lastBackPosition = -1;
    unsigned long long lastBackEpoch = ~0ULL;

    for (;;) {
        if (stopRequested.load(std::memory_order_relaxed) || (stepLimited && --stepsLeft < 0)) {
            EndOfRunHook();
            throw InterpreterException{Ending::Stop};
        }
        // The end of the records (AtEnd), then the record at the position
        // (CurrentRecordRef), with the component looked up once.
        const int current = ComponentsDetail::current;
        std::vector<Component>& components = ComponentsDetail::components;
        if (current < 0 || components.begin() + current >= components.end()) {
            EndOfRunHook();
            throw InterpreterException{Ending::Finished};
        }
        Component& component = components[static_cast<size_t>(current)];
        // Steps that end in the component they began in go on here, with the
        // component still in hand (it was checked at the end of the step).
        for (;;) {
            const std::vector<Token>& records = component.records.Items();
            const int position = component.startPosition;
            if (position >= 0 && records.begin() + position >= records.end()) {
                EndOfRunHook();
                throw InterpreterException{Ending::Finished};
            }
            // Records do not move during a step: run state 3 appends only between runs.
            const Token& t = position < 0 ? ComponentsDetail::nilRecord : records[static_cast<size_t>(position)];
            if (TraceOn(3)) TraceTokenDump(3, 1, t);
            Scope* scope = &CurrentScope();
            const GroupRegistry* groups = scope->groups.Peek();
            if (groups && groups->NeedsRow(t.row)) scope->groups.mut().RecordRow(t.row);
            if (Observe::Armed()) {
                Observe::OnRecord(t);
                scope = &CurrentScope();
            }

            StepRequest step;
            // The fast-path gate, asked once per step with the component in
            // hand: a closed gate (a traced run, breakpoints or Resume checking
            // each step, or the fast paths switched off) leaves every token to
            // the frames without asking each fast path in turn.
            Dispatch(t, step, Engine::FastPathsAllowedIn(component.runMode), *scope);
            if (Observe::Armed() && !step.stepBack && !step.skipPost) Observe::OnStepDone();

            if (step.stepBack) {
                const int comp = currentComponent;
                const int pos = GetPosition();
                if (comp == lastBackComponent && pos == lastBackPosition && stackEpoch == lastBackEpoch)
                    SyntaxErrorAtCurrent(35);
                lastBackComponent = comp;
                lastBackPosition = pos;
                lastBackEpoch = stackEpoch;
                StepBack();
            }
            // The next record of the component the step ended in; most steps
            // end where they began, with the component still in hand.
            if (ComponentsDetail::current == current && components.data() + current == &component &&
                components.begin() + current < components.end()) {
                ++component.startPosition;
            } else {
                Advance(1);
                break;
            }
            if (stopRequested.load(std::memory_order_relaxed) || (stepLimited && --stepsLeft < 0)) {
                EndOfRunHook();
                throw InterpreterException{Ending::Stop};
            }
        }
    }
}

}  // namespace Program
