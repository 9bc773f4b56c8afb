// Expire::ExpireSwitch: reduces the evaluation stack of a scope while the top
// frame's priority is at least the threshold, dispatching on the head's entry
// kind. Also the operator, value, parenthesis and built-in frame algorithms.
#include <climits>

#include "engine/BuiltinCall.h"
#include "engine/Engine.h"
#include "frontend/Components.h"
#include "support/Errors.h"
#include "support/Trace.h"

using namespace ContainerControl;

namespace Engine {

void PushValue(const Token& v) { PushValueOn(CurrentScope().stack, v); }

void PushValue(Token&& v) { PushValueOn(CurrentScope().stack, std::move(v)); }

bool PushOperator(const Token& t) { return PushOperatorOn(CurrentScope().stack, t, OperatorCodeOf(t.text)); }

bool PushOperatorOn(StackComponent& stack, const Token& t, int op) {
    if (!stack.HasFrame()) return false;
    // The top frame taken once for both checks (an empty one has priority 0).
    const StackArray& top = stack.Top();
    if (!top.Empty()) {
        // Checked first: a base frame (priority 6) would otherwise ask for a
        // reduction that can never change it, and the operator would be re-read forever.
        if (top.Head().kind == STK_FRAME) return false;
        if (Priority(top) >= OperatorPriority(op)) return true;
    }
    if (op == OP_NOT) {
        stack.RaiseLastStacks(STK_OPERATOR, t);
    } else {
        stack.RaiseWithLast(STK_OPERATOR, t);
    }
    return false;
}

void PushConcatenation(const Token& t) {
    Token name(Kind::KEYWORD, L"..", t.row);
    StackComponent& stack = CurrentScope().stack;
    // A base frame's entries are return positions, never an operand.
    if (!stack.HasFrame() || stack.HeadKind() == STK_FRAME) {
        stack.RaiseLastStacks(STK_BUILTIN, std::move(name));
        return;
    }
    stack.RaiseLastStacks2(STK_BUILTIN, name);
}

}  // namespace Engine

namespace {

// Returns false when the operator frame is still waiting for operands.
// op: the code of the frame's head (never OP_NONE: its priority asked it);
// threshold: the reduction's.
bool ComputeOperator(Scope* scope, int op, int threshold) {
    using namespace Engine;
    StackComponent& stack = scope->stack;
    StackArray& f = stack.Top();
    const int arity = op == OP_NOT ? 2 : 3;
    if (f.Count() != arity) return false;
    long long r = 0;
    const int fault = op == OP_NOT ? NotResult(f[1].token, r) : BinaryResult(op, f[1].token, f[2].token, r);
    if (fault) SyntaxErrorAtCurrent(fault);
    if (!TraceOn(3)) {
        // Untraced, a result that completes an arithmetic or ordering frame
        // right below, which the reduction would compute next with its two
        // numbers, is handed to it as a number: the frame goes and the one
        // below is computed here, and the text of the result between them,
        // which nothing reads, is never written. Anything else (another
        // operator, an operand that is no number, a division by zero) is
        // left to the reduction's next step as before.
        while (stack.FrameCount() >= 2) {
            const StackArray& below = stack.FrameAt(stack.TopIndex() - 1);
            if (below.Count() != 2 || below.Head().kind != STK_OPERATOR) break;
            const int belowOp = OperatorCodeOf(below.Head().token.text);
            if (!IsNumericOperator(belowOp) || OperatorPriority(belowOp) < threshold) break;
            int32_t left;
            if (!NumberOperand(below[1].token, left)) break;
            long long next = 0;
            if (!NumericResult(belowOp, left, static_cast<int32_t>(r), next)) break;
            stack.DeleteLastStacks();
            r = next;
        }
    }
    // The result is written into the first operand's storage (no new text
    // for it), then the frame goes.
    Token& result = stack.Top().At(1).token;
    // Room for any 32-bit number (a short operand's inline storage has less).
    if (result.text.capacity() < 11) TextStorage::Fit(result.text, 11);
    WriteResult(r, result);
    if (!TraceOn(3) && stack.FrameCount() >= 2) {
        // Untraced, the result moves straight into the frame below (unless
        // that is a base frame), as deleting the frame and then registering
        // the value would leave it.
        StackArray& below = stack.FrameAt(stack.TopIndex() - 1);
        if (below.Empty() || below.Head().kind != STK_FRAME) below.Append(STK_VALUE, std::move(result));
        stack.DeleteLastStacks();
        return true;
    }
    Token moved = std::move(result);
    stack.DeleteLastStacks();
    if (stack.AcceptsValues()) stack.RegistStack(STK_VALUE, std::move(moved));
    return true;
}

void CloseParenFrame(Scope* scope) {
    StackComponent& stack = scope->stack;
    if (!TraceOn(3) && stack.FrameCount() >= 2) {
        // Untraced, the entries after the opening one move straight onto the
        // frame below, as removing it, deleting the frame and registering
        // what was left would put them there.
        StackArray& top = stack.Top();
        EntryList& below = stack.FrameAt(stack.TopIndex() - 1).Items();
        for (int i = 1; i < top.Count(); ++i) below.push_back(std::move(top.At(i)));
        stack.DeleteLastStacks();
        return;
    }
    stack.DeleteStacks(0, 1, stack.Top());
    if (stack.Top().Count() > 0) {
        // Swapped through a kept buffer so the pooled frame keeps its storage.
        static thread_local EntryList rest;
        rest.clear();
        rest.swap(stack.Top().Items());
        stack.DeleteLastStacks();
        stack.RegistStackFrom(rest);
    } else {
        stack.DeleteLastStacks();
    }
}

void CallBuiltin(Scope* scope) {
    StackComponent& stack = scope->stack;
    const bool resume = Eq(stack.Top().Head().token.text, L"Resume");
    // Resume leaves its frame in place; every other built-in's frame is
    // removed after the call, so its entries move out instead of being copied
    // (Run and the like remove the emptied frame themselves and do not return).
    StackArray args = resume ? stack.Top() : stack.TakeTopEntries();
    Token result = Engine::RunBuiltin(args);
    if (resume) return;
    stack.DeleteLastStacks();
    if (stack.AcceptsValues()) stack.RegistStack(STK_VALUE, std::move(result));
}

}  // namespace

namespace Expire {

void ExpireSwitch(Scope* scope, int threshold) {
    if (TraceOn(3)) Trace(3, 0, L"Expire::ExpireSwitch()");
    for (;;) {
        StackComponent& stack = scope->stack;
        if (!stack.HasFrame()) return;
        if (stack.Top().Empty()) {
            stack.DeleteLastStacks();
            return;
        }
        if (TraceOn(3)) stack.DumpTop(3, 1);
        const StackEntry& head = stack.Top().Head();
        const int headKind = head.kind;
        // An operator's code is asked once, for its priority and its result.
        int op = Engine::OP_NONE;
        if (headKind == STK_OPERATOR) {
            op = Engine::OperatorCodeOf(head.token.text);
            if (Engine::OperatorPriority(op) < threshold) return;
        } else if (Engine::Priority(stack.Top()) < threshold) {
            return;
        }
        switch (headKind) {
            case STK_CALL:
                Engine::StartCall(scope);
                return;
            case STK_FRAME:
                return;
            case STK_RETURN:
                Engine::FinishCall(scope);
                return;
            case STK_VALUE:
                stack.DeleteLastStacks();
                return;
            case STK_LOCAL:
                Engine::ExecuteLocal(scope);
                return;
            case STK_ASSIGN:
                Engine::ExecuteAssign(scope);
                return;
            case STK_BUILTIN:
                CallBuiltin(scope);
                return;
            case STK_OPERATOR:
                if (!ComputeOperator(scope, op, threshold)) return;
                continue;
            case STK_STATEMENT: {
                bool incomplete = false;
                int code = Engine::ExecuteStatement(scope, incomplete);
                if (incomplete) return;
                if (code == 0) {
                    scope->stack.DeleteLastStacks();
                    return;
                }
                if (code == 1) {
                    scope->stack.DeleteLastStacks();
                    scope->stack.RaiseLastStacks(
                        STK_STATEMENT, Token(Kind::STATEMENT, L"elseif"));
                    return;
                }
                if (code == 2) return;
                continue;
            }
            case STK_TABLE_NEW:
            case STK_TABLE_REF:
                return;
            case STK_TABLE_END: {
                stack.DeleteLastStacks();
                // The constructor's TABLE becomes a plain operand of the frame below.
                if (stack.HasFrame() && !stack.Top().Empty()) stack.Top().Head().kind = STK_VALUE;
                stack.DecreaseLastStacks();
                return;
            }
            case STK_TABLE_REF_READY:
            case STK_TABLE_NEW_READY:
                if (Engine::ApplyTableFrame(scope)) continue;
                return;
            case STK_CALL_ARGS:
            case STK_BUILTIN_ARGS:
            case STK_PAREN:
                CloseParenFrame(scope);
                return;
            default:
                Assert(20);
        }
    }
}

}  // namespace Expire
