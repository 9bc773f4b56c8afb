// Table constructors ({ ... }) and field access (t.a, t["k"], t[i]): the
// recognisers push table frames, and the reduction applies ready frames
// through RunTableProgram.
#include "engine/Engine.h"
#include "frontend/Components.h"
#include "runtime/TableProgram.h"
#include "runtime/TableStore.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/Trace.h"
#include "engine/Observer.h"

using namespace ContainerControl;

namespace {
// The dotted name of a field access frame (t.a.b) and the value it assigns,
// for the observation of variable uses.
std::wstring AccessName(const StackArray& f, Token* assigned) {
    // Builds the name from the head and the key entries: for t.a.b = 5 it gives "t.a.b" and sets
    // assigned to 5. A key from t[i] is joined with the same dot, by the text of the resolved
    // value, so i = 3 reads as "t.3".
    std::wstring name = f.Head().token.text;
    for (int i = 1; i < f.Count(); ++i) {
        const StackEntry& e = f[i];
        if (e.kind == STK_TABLE_KEY || e.kind == STK_TABLE_READ || e.kind == STK_ASSIGN) {
            name += L"." + e.token.text;
        } else if (e.kind == STK_VALUE && assigned) {
            *assigned = e.token;
        }
    }
    return name;
}
}  // namespace

namespace Engine {

// Only the two open table kinds change; a frame with another head kind keeps it. The kind is
// written in place through a reference, so the epoch is raised here by hand.
void MarkReady(StackArray& frame) {
    if (frame.Empty()) return;
    int& k = frame.Head().kind;
    if (k == STK_TABLE_NEW) k = STK_TABLE_NEW_READY;
    else if (k == STK_TABLE_REF) k = STK_TABLE_REF_READY;
    ++stackEpoch;
}

// The new frame's head carries the temporary table's id as text, which ties the frame to its
// table. The brace depth goes up with it and comes down again in CloseConstructor.
void OpenConstructor(const Token& t) {
    const int id = Tables::NewTableId();
    Tables::CreateTempTable(id);
    CurrentScope().stack.RaiseLastStacks(STK_TABLE_NEW, Token(Kind::TABLE, IntText(id), t.row));
    SetBraceDepth(BraceDepth() + 1);
}

// Does one step per call. While something is unfinished it reduces that and asks for a step back,
// so that the same "}" is met again; for { 1, 2 } the pending 2 is stored first, and only a later
// call finds a plain STK_TABLE_NEW frame and closes it.
void CloseConstructor(const Token& t, StepRequest& step) {
    StackComponent& stack = CurrentScope().stack;
    const int head = stack.HeadKind();
    // The last element is finished first, as "," would finish it.
    if (head == STK_OPERATOR) {
        step.stepBack = true;
        Reduce(5);
        return;
    }
    if (head == STK_BUILTIN && Eq(stack.Top().Head().token.text, L"..")) {
        step.stepBack = true;
        Reduce(0);
        return;
    }
    if (head == STK_TABLE_NEW_READY) {
        if (stack.Top().Last().kind == STK_ASSIGN) SyntaxErrorAtCurrent(6);  // { a = }
        step.stepBack = true;
        Reduce(1);
        return;
    }
    if (head != STK_TABLE_NEW) SyntaxErrorAtCurrent(6);
    // An element without a key, such as the last value in { 1, 2 }, has not made the frame ready
    // yet, so that is done here before the reduction.
    if (stack.ConstructorHasPendingElement()) {
        MarkReady(stack.Top());
        step.stepBack = true;
        Reduce(3);
        return;
    }
    // depth is the value before this brace closes, so above 1 means another brace is still open
    // around it.
    const int depth = BraceDepth();
    SetBraceDepth(depth - 1);
    if (depth > 1 && stack.Top().Last().kind == STK_TABLE_NEW_KEY) {
        // A nested constructor written as "name = {" closes. Its table is
        // made now if no element made it (an empty nested table stays), then
        // its key goes.
        std::vector<StackEntry> path = stack.Top().Items().ToVector();
        // Only the copy is marked ready and run. The real frame stays STK_TABLE_NEW, because the
        // outer constructor goes on in it after the key is removed.
        path.front().kind = STK_TABLE_NEW_READY;
        RunTableProgram(path);
        stack.DeleteLastStack();
        Reduce(0);
        return;
    }
    stack.RaiseLastStacks(STK_TABLE_END, t);
    Reduce(0);
}

// Returns true when the name was taken as part of a table expression, and false when the caller
// must treat it as something else. What follows the name decides, so the order of the tests
// matters.
bool RecogniseTableName(const Token& t, StackComponent& stack, int head, const Token& next) {
    if (IsOperator(next, L"=")) {
        // A nested "name = {" gets no frame of its own: its key joins the current frame's path.
        // OpenConstructor is not used for this brace, so the depth is raised here.
        if (IsKeyword(Peek(2), L"{") && head == STK_TABLE_NEW) {
            stack.RegistStack(STK_TABLE_NEW_KEY, t);
            Advance(2);
            SetBraceDepth(BraceDepth() + 1);
            Reduce(0);
            return true;
        }
        if (head == STK_TABLE_REF || head == STK_TABLE_NEW) {
            stack.RegistStack(STK_ASSIGN, t);
            // The frame is made ready while the value is still to come; CloseConstructor relies on
            // this to tell "{ a = }" from a finished element.
            MarkReady(stack.Top());
            Advance(1);
            return true;
        }
        return false;
    }
    // In t.a.b the first name raises the frame and the middle one is added as a key. The "." is
    // passed over, but "[" is left in place because RecogniseIndex has to start on it.
    if (IsKeyword(next, L".") || IsKeyword(next, L"[")) {
        if (head == STK_TABLE_REF) stack.RegistStack(STK_TABLE_KEY, t);
        else stack.RaiseLastStacks(STK_TABLE_REF, t);
        if (IsKeyword(next, L".")) Advance(1);
        return true;
    }
    // The name before "in" goes on the stack as the token itself, without a lookup of its value.
    if (next.kind == Kind::STATEMENT && Eq(next.text, L"in")) {
        PushValue(t);
        return true;
    }
    // Nothing continues the path after this name, so it is the last key, and the read is applied
    // at once.
    if (head == STK_TABLE_REF) {
        stack.RegistStack(STK_TABLE_READ, t);
        MarkReady(stack.Top());
        ApplyReadNow();
        return true;
    }
    return false;
}

// Starts with the position on "[" and returns 1 when the index was handled, 0 when it was not. The
// key is a single record, so t[i] works, while t[i + 1] finds "+" where "]" must be and raises
// error 7.
int RecogniseIndex(const Token& t) {
    (void)t;
    StackComponent& stack = CurrentScope().stack;
    const int head = stack.HeadKind();
    if (head != STK_TABLE_REF && head != STK_TABLE_NEW) return 0;
    const Token& keyRecord = Peek(1);
    Token key;
    if (keyRecord.kind == Kind::TOKEN) {
        // The variable is resolved now, so the frame holds the key's value and later changes to
        // the variable do not affect it.
        key = ResolveValue(GetVariable(keyRecord.text));
        if (Observe::Armed()) Observe::OnRead(keyRecord.text, key);
    } else if (keyRecord.kind == Kind::NUMBER || keyRecord.kind == Kind::STRING) {
        key = keyRecord;
    } else {
        return 0;
    }
    if (!IsKeyword(Peek(2), L"]")) SyntaxErrorAtCurrent(7);
    const Token& after = Peek(3);
    // Each branch leaves the position on the last record it used up. For "=" and "." that is the
    // sign itself, 3 records on; before another "[" it is the "]", 2 records on, so that in
    // t[1][2] the second "[" is met in its turn.
    if (IsOperator(after, L"=")) {
        stack.RegistStack(STK_ASSIGN, key);
        MarkReady(stack.Top());
        Advance(3);
        return 1;
    }
    if (head == STK_TABLE_NEW) SyntaxErrorAtCurrent(6);
    if (IsKeyword(after, L".")) {
        stack.RegistStack(STK_TABLE_KEY, key);
        Advance(3);
        return 1;
    }
    if (IsKeyword(after, L"[")) {
        stack.RegistStack(STK_TABLE_KEY, key);
        Advance(2);
        return 1;
    }
    stack.RegistStack(STK_TABLE_READ, key);
    MarkReady(stack.Top());
    Advance(2);
    ApplyReadNow();
    return 1;
}

// Returns true when the reduction continues (after a read).
static bool Apply(Scope* scope, bool continueAfterRead) {
    StackComponent& stack = scope->stack;
    StackArray& f = stack.Top();
    const bool access = f.Head().kind == STK_TABLE_REF_READY;
    std::wstring observed;
    Token assigned;
    // The name and the assigned value are gathered before the run, while the frame's entries are
    // still as the recognisers left them.
    if (access && Observe::Armed() && Observe::Observing()) observed = AccessName(f, &assigned);
    TableProgramResult r = RunTableProgramTaking(f.Items());
    if (!observed.empty()) {
        if (r.code == 3) Observe::OnRead(observed, r.value);
        else if (r.code == 2) Observe::OnWrite(observed, assigned);
    }
    switch (r.code) {
        case 1:
            if (access) Assert(39);
            // The constructor keeps its entries and is only reopened for more. No entry is
            // removed, so the epoch is raised directly to show the changed kind.
            f.Head().kind = STK_TABLE_NEW;
            ++stackEpoch;
            return false;
        case 2:
            if (access) {
                // A finished field assignment drops its whole frame, while a constructor loses
                // just the entries the run consumed and stays open for the next element.
                stack.DeleteLastStacks();
            } else {
                stack.DeleteStacks(r.consumedFrom, r.consumedCount, f);
                f.Head().kind = STK_TABLE_NEW;
            }
            return false;
        case 3:
            // The frame goes first, so that AcceptsValues asks about the one beneath it; f must
            // not be used after this. If that frame takes no values, the result is dropped.
            stack.DeleteLastStacks();
            if (stack.AcceptsValues()) {
                stack.RegistStack(STK_VALUE, r.value);
                return continueAfterRead;
            }
            return false;
        case 4:
            if (access) Assert(41);
            stack.DeleteStacks(r.consumedFrom, r.consumedCount, f);
            f.Head().kind = STK_TABLE_NEW;
            return false;
        default:
            Assert(42);
    }
}

bool ApplyTableFrame(Scope* scope) { return Apply(scope, true); }

// Used by the recognisers, so that the value read is on the stack before the next record is looked
// at.
void ApplyReadNow() { Apply(&CurrentScope(), false); }

}  // namespace Engine
