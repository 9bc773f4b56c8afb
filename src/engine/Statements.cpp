// Statements: recognisers that push statement frames, and the executors the
// reduction calls for complete frames. Blocks are found by scanning forward.
#include "engine/Engine.h"
#include "engine/Code.h"
#include "frontend/Components.h"
#include "frontend/WordTables.h"
#include "runtime/TableStore.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/Trace.h"
#include "engine/Observer.h"

using namespace ContainerControl;

namespace {

bool IsStatement(const Token& t, const wchar_t* w) { return t.kind == Kind::STATEMENT && t.text == w; }

Token PositionToken() { return Token(Kind::NUMBER, IntText(GetPosition())); }

Token DoPositionToken() {
    Token t = PositionToken();
    t.aux = kDoMark;
    return t;
}

const std::wstring& HeadWord(const StackComponent& stack) {
    static const std::wstring none;
    if (!stack.HasFrame() || stack.Top().Empty() || stack.Top().Head().kind != STK_STATEMENT)
        return none;
    return stack.Top().Head().token.text;
}

void PushStatement(const wchar_t* word, int row) {
    CurrentScope().stack.RaiseLastStacks(STK_STATEMENT, Token(Kind::STATEMENT, word, row));
}

// The same for the statement word of record t itself (its text and row).
void PushStatement(const Token& t) {
    StackComponent& stack = CurrentScope().stack;
    stack.RaiseLastStacks(STK_STATEMENT, t);
    // Copied in place; a statement entry carries no record index.
    Token& word = stack.Top().Head().token;
    word.kind = Kind::STATEMENT;
    word.aux = 0;
}

// "do": completes the loop frame on top and runs its first test.
void RecogniseDo() {
    StackComponent& stack = CurrentScope().stack;
    const std::wstring word = HeadWord(stack);
    Token pos = DoPositionToken();
    int answer;
    if (Eq(word, L"for")) {
        int n = stack.Top().Count();
        if (n < 3) SyntaxErrorAtCurrent(4);
        if (n > 4) SyntaxErrorAtCurrent(25);
        if (n == 3) stack.RegistStack(STK_VALUE, Token(Kind::NUMBER, L"1"));
        stack.RegistStack(STK_VALUE, pos);
        answer = Engine::ForTest(stack.Top());
    } else if (Eq(word, L"foreach")) {
        int n = stack.Top().Count();
        if (n < 4) SyntaxErrorAtCurrent(23);
        if (n > 4) SyntaxErrorAtCurrent(24);
        stack.RegistStack(STK_VALUE, pos);
        answer = Engine::ForeachStep(stack.Top(), true);
    } else if (Eq(word, L"while")) {
        int n = stack.Top().Count();
        if (n < 2) SyntaxErrorAtCurrent(26);
        if (n > 2) SyntaxErrorAtCurrent(27);
        stack.RegistStack(STK_VALUE, pos);
        answer = Engine::WhileTest(stack.Top());
    } else {
        SyntaxErrorAtCurrent(8);
    }
    if (answer == 0) {
        // The loop frame lives in the scope that held the statement; the test
        // opened no scope when it answered 0.
        CurrentScope().stack.DeleteLastStacks();
        Code::SkipToEnd();
    }
}

void RecogniseFor(const Token& t) {
    PushStatement(L"for", t.row);
    const Token* name = &Peek(1);
    const Token* eq = &Peek(2);
    if (IsStatement(*name, L"local")) {
        name = &Peek(2);
        eq = &Peek(3);
        if (name->kind != Kind::TOKEN || !IsOperator(*eq, L"=")) SyntaxErrorAtCurrent(5);
        Token n = *name;
        Advance(1);
        CurrentScope().stack.RegistStack(STK_VALUE, n);
        return;
    }
    if (name->kind != Kind::TOKEN || !IsOperator(*eq, L"=")) SyntaxErrorAtCurrent(5);
    CurrentScope().stack.RegistStack(STK_VALUE, *name);
}

void RecogniseForeach(const Token& t) {
    PushStatement(L"foreach", t.row);
    Token key;
    if (IsStatement(Peek(1), L"local")) {
        key = Peek(2);
        if (key.kind != Kind::TOKEN) SyntaxErrorAtCurrent(39);
        Advance(2);
    } else {
        key = Peek(1);
        if (key.kind != Kind::TOKEN) SyntaxErrorAtCurrent(39);
        Advance(1);
    }
    CurrentScope().stack.RegistStack(STK_VALUE, key);
}

void RecogniseIn() {
    const Token& name = Peek(1);
    if (name.kind != Kind::TOKEN) SyntaxErrorAtCurrent(28);
    StackComponent& stack = CurrentScope().stack;
    if (stack.HasFrame()) stack.RegistStack(STK_VALUE, name);
    Advance(1);
}

// An if or elseif frame complete with its condition and the position of
// its branch (where "then" stands): the branch is taken, skipped to the next
// elseif (1) or opened at else or left at end (0). The frame itself stays
// for the caller.
int RunIfFrame(const Token& condition) {
    if (IsTrue(condition)) {
        AddScope();
        return 0;
    }
    int answer = Code::SkipToBranch();
    if (answer == 1) return 1;
    if (answer == 2) AddScope();
    return 0;
}

void RecogniseThen() {
    Scope* scope = &CurrentScope();
    StackComponent* stack = &scope->stack;
    if (!stack->HeadIs(STK_STATEMENT)) {
        // Pending operators of the condition first.
        Engine::Reduce(5);
        scope = &CurrentScope();
        stack = &scope->stack;
        if (!stack->HeadIs(STK_STATEMENT)) SyntaxErrorAtCurrent(35);
    }
    const StackArray& f = stack->Top();
    const std::wstring& word = f.Head().token.text;
    if (!TraceOn(3) && f.Count() == 2 && (Eq(word, L"if") || Eq(word, L"elseif"))) {
        // Untraced, the position entry would only be read back at once to
        // set the position where it already is, and go with its frame: the
        // frame is run without it, exactly as the reduction below runs it.
        const int code = RunIfFrame(f[1].token);
        stack->DeleteLastStacks();
        if (code == 1) stack->RaiseLastStacks(STK_STATEMENT, Token(Kind::STATEMENT, L"elseif"));
        return;
    }
    stack->RegistStack(STK_POSITION, PositionToken());
    Engine::Reduce(0);
}

// "elseif"/"else" reached at the end of an executed branch.
void LeaveBranch() {
    // With no block open there is no branch to leave: the word is out of place.
    if (CurrentContainer().scopes.size() <= 1) SyntaxErrorAtCurrent(35);
    DelScope();
    Code::SkipToEnd();
}

}  // namespace

namespace Engine {

bool RecogniseVariableDefinition(const Token& t) {
    const bool local = Eq(t.text, L"local");
    const int err = local ? 37 : 38;
    const Token& name = Peek(1);
    if (name.kind != Kind::TOKEN) SyntaxErrorAtCurrent(err);
    const Token& after = Peek(2);
    if (IsOperator(after, L"=")) {
        if (Peek(3).kind == Kind::EOL) SyntaxErrorAtCurrent(err);
        Token n = name;
        if (local) {
            CurrentScope().stack.RaiseLastStacks(STK_LOCAL, n);
        } else {
            DeclareGlobal(Field(n.text, Token()), n.row);
            CurrentScope().stack.RaiseLastStacks(STK_ASSIGN, n);
        }
        Advance(2);
        return true;
    }
    if (after.kind == Kind::EOL) {
        Token n = name;
        if (local) {
            CurrentScope().stack.RaiseLastStacks(STK_LOCAL, n);
        } else {
            DeclareGlobal(Field(n.text, Token()), n.row);
        }
        Advance(1);
        return true;
    }
    SyntaxErrorAtCurrent(err);
}

namespace {
enum StatementWord {
    W_OTHER, W_LOCAL, W_GLOBAL, W_IF, W_ELSEIF, W_ELSE, W_THEN, W_FOR, W_FOREACH, W_IN, W_WHILE, W_DO,
    W_RETURN, W_END, W_BREAK, W_CONTINUE
};
// The statement word, told by its length first (one or two compares
// instead of a compare with every word in turn).
StatementWord StatementWordOf(const std::wstring& w) {
    switch (w.size()) {
        case 2:
            if (Eq(w, L"if")) return W_IF;
            if (Eq(w, L"in")) return W_IN;
            if (Eq(w, L"do")) return W_DO;
            return W_OTHER;
        case 3:
            if (Eq(w, L"end")) return W_END;
            if (Eq(w, L"for")) return W_FOR;
            return W_OTHER;
        case 4:
            if (Eq(w, L"then")) return W_THEN;
            if (Eq(w, L"else")) return W_ELSE;
            return W_OTHER;
        case 5:
            if (Eq(w, L"while")) return W_WHILE;
            if (Eq(w, L"local")) return W_LOCAL;
            if (Eq(w, L"break")) return W_BREAK;
            return W_OTHER;
        case 6:
            if (Eq(w, L"elseif")) return W_ELSEIF;
            if (Eq(w, L"return")) return W_RETURN;
            if (Eq(w, L"global")) return W_GLOBAL;
            return W_OTHER;
        case 7:
            return Eq(w, L"foreach") ? W_FOREACH : W_OTHER;
        case 8:
            return Eq(w, L"continue") ? W_CONTINUE : W_OTHER;
        default:
            return W_OTHER;
    }
}
}  // namespace

// An untraced "end" of a while body with nothing pending in it, where the
// loop goes on: what closing the body's scope and the reduction below
// (the while frame's test: the position after "do", the body's scope
// opened again) leave, with the scope renewed in place. False, changing
// nothing, anywhere else.
static bool RenewWhileBody(Scope& body) {
    if (body.stack.HasFrame()) return false;
    Container* running = RunningContainer();
    if (!running || running->depth == 0) return false;
    StackComponent& outer = running->scopes[static_cast<size_t>(running->depth - 1)]->stack;
    if (!outer.HasFrame()) return false;
    const StackArray& f = outer.Top();
    if (f.Count() != 3 || f.Head().kind != STK_STATEMENT || !Eq(f.Head().token.text, L"while") ||
        f[2].token.aux != kDoMark || !IsTrue(f[1].token))
        return false;
    const int doPosition = TextToInt(f[2].token.text);
    RenewTopScope();
    SetPosition(doPosition);
    return true;
}

void RecogniseStatement(const Token& t, StepRequest& step) {
    switch (StatementWordOf(t.text)) {
        case W_LOCAL:
        case W_GLOBAL:
            if (RecogniseFunctionDefinition(t, step)) return;
            RecogniseVariableDefinition(t);
            return;
        case W_IF:
            PushStatement(t);
            return;
        case W_ELSEIF:
        case W_ELSE:
            LeaveBranch();
            return;
        case W_THEN:
            RecogniseThen();
            return;
        case W_FOR:
            RecogniseFor(t);
            return;
        case W_FOREACH:
            RecogniseForeach(t);
            return;
        case W_IN:
            RecogniseIn();
            return;
        case W_WHILE:
            PushStatement(L"while", t.row);
            return;
        case W_DO:
            RecogniseDo();
            return;
        case W_RETURN:
            PushStatement(L"return", t.row);
            return;
        case W_END:
            if (!TraceOn(3)) {
                // Untraced, the end frame would be deleted as the first act of its
                // reduction: the block is closed without it, and the reduction goes
                // on below as after it.
                Scope* scope = &CurrentScope();
                if (RenewWhileBody(*scope)) return;
                CloseBlock(scope);
                Expire::ExpireSwitch(scope, 0);
                return;
            }
            PushStatement(t);
            Reduce(0);
            return;
        case W_BREAK:
        case W_CONTINUE:
            PushStatement(t);
            Reduce(0);
            return;
        default:
            Assert(6);
    }
}

void ExecuteLocal(Scope* scope) {
    StackComponent& stack = scope->stack;
    StackArray& f = stack.Top();
    const Token name = f.Head().token;
    Token value = f.Count() >= 2 ? f[1].token : Token();
    // A bare declaration is no use of the variable; an initial value is one write.
    if (f.Count() >= 2 && Observe::Armed()) Observe::OnWrite(name.text, value);
    stack.DeleteLastStacks();
    DeclareLocal(Field(name.text, value), name.row);
}

void ExecuteAssign(Scope* scope) {
    StackComponent& stack = scope->stack;
    StackArray& f = stack.Top();
    const int row = f.Head().token.row;
    VarSlot* slot = AssignSlot(f.Head().token);
    // The name and value are taken from their entries in place (no
    // temporaries moved through).
    Field field;
    field.name = std::move(f.Head().token.text);
    if (f.Count() >= 2) {
        Token& v = f.At(1).token;
        field.value.row = v.row;
        field.value.aux = v.aux;
        field.value.kind = v.kind;
        field.value.text = std::move(v.text);
    }
    if (Observe::Armed()) Observe::OnWrite(field.name, field.value);
    stack.DeleteLastStacks();
    if (slot) AssignVariableCached(std::move(field), row, *slot);
    else AssignVariable(std::move(field), row);
    // The store may hand back the variable's old text: its storage is reused.
    TextStorage::Keep(field.value.text);
}

int WhileTest(StackArray& frame) {
    if (IsTrue(frame[1].token)) {
        SetPosition(TextToInt(frame[2].token.text));
        AddScope();
        return 2;
    }
    return 0;
}


// The field a name reads: a bare name's found in place (no copy), a
// qualified or undefined one as GetVariable gives it, kept in held. With a
// slot, a bare name is found through it (checked in place, as everywhere).
static const Field& VariableField(const std::wstring& name, Field& held, VarSlot* slot = nullptr) {
    if (slot && !NameHasQualifier(name)) {
        if (const Field* f = FindVariableCached(name, *slot)) return *f;
    } else if (const Field* f = FindVariable(name)) {
        return *f;
    }
    held = GetVariable(name);
    return held;
}

namespace {
// Where a for loop's counter was found last, per component and position of
// the loop's "do" (the statement's identity while the records stay the same).
PerRecord<VarSlot> forSlots;

VarSlot* SlotOfFor(int doPos) {
    if (!Components::HasCurrent() || doPos < 0) return nullptr;
    if (doPos > Components::CurrentComponent().records.Count()) return nullptr;
    return &forSlots.At(static_cast<size_t>(doPos));
}
}  // namespace

// The test with the counter's value known: the body's scope opened at "do"
// when the counter is still inside the limit.
// reopen: the body's scope was emptied in place (EmptyTopScopeForRenewal)
// and is opened again instead of added.
// stepv and doPos: the frame's step and "do" position as numbers.
static int ForTestOf(StackArray& frame, int32_t value, int32_t stepv, int doPos, bool reopen = false) {
    const int32_t limit = TextToInt(frame[2].token.text);
    if ((stepv > 0 && limit >= value) || (stepv < 0 && value >= limit)) {
        SetPosition(doPos);
        if (reopen) ReopenTopScope();
        else AddScope();
        return 2;
    }
    return 0;
}

int ForTest(StackArray& frame) {
    Field held;
    const int doPos = TextToInt(frame[4].token.text);
    const Field& v = VariableField(frame[1].token.text, held, SlotOfFor(doPos));
    if (v.value.kind != Kind::NUMBER) Assert(2);
    return ForTestOf(frame, TextToInt(v.value.text), TextToInt(frame[3].token.text), doPos);
}

int ForStep(StackArray& frame, bool reopen) {
    const std::wstring& name = frame[1].token.text;
    const int doPos = TextToInt(frame[4].token.text);
    VarSlot* slot = SlotOfFor(doPos);
    Field held;
    const Field& v = VariableField(name, held, slot);
    if (v.value.kind != Kind::NUMBER) {
        if (reopen) DelScope();
        Assert(24);
    }
    const int32_t stepv = TextToInt(frame[3].token.text);
    const long long next = static_cast<long long>(TextToInt(v.value.text)) + stepv;
    // A step past the 32-bit range would wrap the counter back inside the
    // limit and loop forever: the loop ends there, as at its normal end,
    // and the counter keeps the value it had in the body.
    if (next > INT32_MAX || next < INT32_MIN) {
        if (reopen) DelScope();
        return 0;
    }
    if (Observe::Armed()) Observe::OnWrite(name, Token(Kind::NUMBER, IntText(next)));
    const int row = frame[1].token.row;
    const bool qualified = NameHasQualifier(name);
    // Stored through the slot, the counter's field holds next as a NUMBER:
    // the test reads that without looking the name up again.
    if (slot && !qualified && StoreNumberCached(name, next, row, *slot)) {
        const int r = ForTestOf(frame, static_cast<int32_t>(next), stepv, doPos, reopen);
        if (!reopen) return r;
        if (r == 2) return 3;
        DelScope();
        return 0;
    }
    // Elsewhere the step runs as it does after the body's scope closed.
    if (reopen) DelScope();
    if (slot && !qualified) AssignVariableCached(Field(name, Token(Kind::NUMBER, IntText(next))), row, *slot);
    else AssignVariable(Field(name, Token(Kind::NUMBER, IntText(next))), row);
    return ForTest(frame);
}

namespace {
// Where a foreach statement found its table, key and value names last,
// per component and position of the loop's body (the statement's identity
// while the records stay the same).
struct ForeachSlots {
    VarSlot table, key, value;
};
PerRecord<ForeachSlots> foreachSlots;

ForeachSlots* SlotsOfForeach(int doPos) {
    if (!Components::HasCurrent() || doPos < 0) return nullptr;
    if (doPos > Components::CurrentComponent().records.Count()) return nullptr;
    return &foreachSlots.At(static_cast<size_t>(doPos));
}
}  // namespace

int ForeachStep(StackArray& frame, bool first) {
    // The names stay in the frame: storing changes variables and tables,
    // never the stack.
    const std::wstring& keyName = frame[1].token.text;
    const std::wstring& valueName = frame[2].token.text;
    const int doPos = TextToInt(frame[4].token.text);
    ForeachSlots* slots = SlotsOfForeach(doPos);
    Field held;
    const Field& table = VariableField(frame[3].token.text, held, slots ? &slots->table : nullptr);
    if (table.value.kind != Kind::TABLE) SyntaxErrorAtCurrent(28);
    TableLoc loc = Tables::FindTable(TextToInt(table.value.text));
    if (!loc) return 0;
    const EntryArray& entries = loc.Get().entries;
    int index = -1;
    if (first) {
        index = entries.Count() > 0 ? 0 : -1;
    } else {
        Field heldKey;
        int at = entries.Find(VariableField(keyName, heldKey, slots ? &slots->key : nullptr).value.text);
        if (at >= 0 && at + 1 < entries.Count()) index = at + 1;
    }
    if (index < 0) return 0;
    // Both values are copied out before either is stored: storing can move
    // tables, and with them the entries read here.
    Field key(keyName, Token(Kind::STRING, entries.NameAt(index)));
    Field value(valueName, entries.ValueAt(index));
    if (Observe::Armed()) {
        Observe::OnWrite(keyName, key.value);
        Observe::OnWrite(valueName, value.value);
    }
    const int keyRow = frame[1].token.row;
    const int valueRow = frame[2].token.row;
    if (slots) {
        AssignVariableCached(std::move(key), keyRow, slots->key);
        AssignVariableCached(std::move(value), valueRow, slots->value);
    } else {
        AssignVariable(std::move(key), keyRow);
        AssignVariable(std::move(value), valueRow);
    }
    SetPosition(doPos);
    AddScope();
    return 2;
}

// end, its own frame deleted: a function body's base frame becomes a
// return; otherwise the block's scope closes.
int CloseBlock(Scope*& scope) {
    if (scope->stack.HasFrame()) {
        if (scope->stack.HeadKind() != STK_FRAME) SyntaxErrorAtCurrent(3);
        scope->stack.Top().Head().kind = STK_RETURN;
        return 3;
    }
    // An "end" with no block open.
    if (CurrentGroup() == -1 && CurrentContainer().depth == 0) SyntaxErrorAtCurrent(3);
    DelScope();
    scope = &CurrentScope();
    return 3;
}

static int ExecuteBreakContinue(Scope*& scope, bool isContinue) {
    const int code = isContinue ? 3 : 0;
    // The search stays within the running call's own scopes: a function body
    // without a loop of its own never leaves into its caller's loop.
    const std::vector<int>& bases = CallBaseDepths();
    const int base = bases.empty() ? 0 : bases.back();
    while (CurrentGroup() == -1 && CurrentContainer().depth > base) {
        DelScope();
        scope = &CurrentScope();
        const std::wstring& word = HeadWord(scope->stack);
        int posIndex = -1;
        if (Eq(word, L"for") || Eq(word, L"foreach")) posIndex = 4;
        else if (Eq(word, L"while")) posIndex = 2;
        if (posIndex >= 0 && scope->stack.Top().Count() > posIndex) {
            SetPosition(TextToInt(scope->stack.Top()[posIndex].token.text));
            Code::SkipToEnd();
            return code;
        }
    }
    SyntaxErrorAtCurrent(isContinue ? 32 : 31);
}

static bool IsLoopWord(const std::wstring& w) { return Eq(w, L"while") || Eq(w, L"for") || Eq(w, L"foreach"); }

static void KeepReturnedTables(const StackArray& values) {
    const int below = CurrentDepth() - 1;
    for (int i = 1; i < values.Count(); ++i)
        if (values[i].token.kind == Kind::TABLE) Tables::KeepForCaller(below, TextToInt(values[i].token.text));
}

static int ExecuteReturn(Scope*& scope) {
    // The return frame is deleted below: its entries move out first.
    StackArray values = scope->stack.TakeTopEntries();
    StackComponent* stack = &scope->stack;
    while (stack->HasFrame() && stack->HeadKind() != STK_FRAME) stack->DeleteLastStacks();
    for (;;) {
        if (stack->HeadKind() == STK_FRAME) {
            values.RemoveAt(0, 1);
            auto& items = stack->Top().Items();
            for (auto& e : values.Items()) items.push_back(std::move(e));
            stack->Top().Head().kind = STK_RETURN;
            ++stackEpoch;
            return 3;
        }
        if (CurrentGroup() != -1 || CurrentContainer().depth == 0) {
            Program::EndOfRunHook();
            throw InterpreterException{Ending::Finished};
        }
        // Returned tables made in the block being left go down with the
        // values, so that the call's finish hands them to the caller.
        KeepReturnedTables(values);
        DelScope();
        scope = &CurrentScope();
        stack = &scope->stack;
        // Leaving loop bodies: their loop frames go too, so the values reach
        // the function's base frame below them.
        while (IsLoopWord(HeadWord(*stack))) stack->DeleteLastStacks();
    }
}

int ExecuteStatement(Scope*& scope, bool& incomplete) {
    StackArray& f = scope->stack.Top();
    // Only compared before the frame changes.
    const std::wstring& word = f.Head().token.text;
    const int n = f.Count();
    incomplete = false;
    if (Eq(word, L"if") || Eq(word, L"elseif")) {
        if (n != 3) { incomplete = true; return 2; }
        // A condition followed by something other than "then".
        if (f[2].kind != STK_POSITION) SyntaxErrorAtCurrent(35);
        if (IsTrue(f[1].token)) SetPosition(TextToInt(f[2].token.text));
        return RunIfFrame(f[1].token);
    }
    if (Eq(word, L"for")) {
        if (n != 5) { incomplete = true; return 2; }
        if (f[n - 1].token.aux != kDoMark) SyntaxErrorAtCurrent(8);
        return ForStep(f) == 2 ? 2 : 0;
    }
    if (Eq(word, L"foreach")) {
        if (n != 5) { incomplete = true; return 2; }
        if (f[n - 1].token.aux != kDoMark) SyntaxErrorAtCurrent(8);
        return ForeachStep(f, false);
    }
    if (Eq(word, L"while")) {
        if (n != 3) { incomplete = true; return 2; }
        if (f[n - 1].token.aux != kDoMark) SyntaxErrorAtCurrent(8);
        return WhileTest(f);
    }
    if (Eq(word, L"end")) {
        scope->stack.DeleteLastStacks();
        return CloseBlock(scope);
    }
    if (Eq(word, L"break")) return ExecuteBreakContinue(scope, false);
    if (Eq(word, L"continue")) return ExecuteBreakContinue(scope, true);
    if (Eq(word, L"return")) return ExecuteReturn(scope);
    Assert(5);
}

}  // namespace Engine
