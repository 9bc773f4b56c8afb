// Shared declarations of the execution engine: the interpreter loop, the
// reduction, statements, calls and table expressions.
#pragma once
#include <cstdint>
#include <string>

#include "engine/Observer.h"
#include "engine/Operators.h"
#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "support/Errors.h"
#include "support/Token.h"
#include "support/Trace.h"

namespace Program {
// Runs the current component from its position until an exception ends it.
// resume: the component continues after a child script (no new "main" entry).
void Interpreter(bool resume = false);
// Called before a run ends at the end of the records, a stop or a top-level return.
void EndOfRunHook();
// A budget of interpreter steps shared by every run until it is set again:
// when it is used up, runs stop at their next step as if stopped by the user.
// Negative: no budget (the default). The fuzz target uses it so that an input
// always stops at the same statement.
void SetStepBudget(long long steps);
// True when a budget was set and a run stopped because it was used up.
bool StepBudgetExhausted();
// For a caller that makes the interpreter's next step itself: true, with the
// step counted, where the interpreter would make it (no stop requested, the
// budget not used up); false, changing nothing, where it would stop the run.
bool TakeStep();
// A step taken but not made after all, counted back.
void ReturnStep();
// With QUENLOFT_COUNT_STEPS set: the steps the frames read, by record, to
// standard error (for a process that ends without running destructors).
void ReportStepCounts();
}  // namespace Program

// The position "do" appends carries this mark, so that a loop frame filled
// by stray values on one line is never taken for a complete loop.
constexpr int kDoMark = -1;

// What the dispatch of one token asks of the interpreter loop.
struct StepRequest {
    bool stepBack = false;  // read the same token again at the next step
    bool skipPost = false;  // go straight to advancing (Resume)
};

namespace Expire {
void ExpireSwitch(Scope* scope, int threshold);
}

namespace Engine {
// Reduces the current scope's stack with the threshold.
void Reduce(int threshold);

// The reduction priority of a frame, from its head. Inline: the reduction
// and every operator push ask it.
inline int Priority(const StackArray& frame) {
    if (frame.Empty()) return 0;
    const StackEntry& head = frame.Head();
    switch (head.kind) {
        case STK_FRAME:
        case STK_VALUE:
            return 6;
        case STK_LOCAL:
        case STK_ASSIGN:
            return 1;
        case STK_BUILTIN:
        case STK_CALL_ARGS:
        case STK_BUILTIN_ARGS:
            return 2;
        case STK_OPERATOR:
            return OperatorPriority(OperatorCodeOf(head.token.text));
        case STK_TABLE_NEW:
        case STK_TABLE_REF:
        case STK_TABLE_REF_READY:
        case STK_TABLE_NEW_READY:
            return 3;
        case STK_PAREN:
            return 4;
        default:
            return 0;
    }
}
inline int HeadPriority(const StackComponent& stack) { return stack.HasFrame() ? Priority(stack.Top()) : 0; }

// Algorithm 1: append a value to the top frame unless there is none or it is a base frame.
void PushValue(const Token& v);
void PushValue(Token&& v);
// The same on the working scope's stack, already in the caller's hand.
inline void PushValueOn(StackComponent& stack, const Token& v) { stack.PushValue(v); }
inline void PushValueOn(StackComponent& stack, Token&& v) { stack.PushValue(std::move(v)); }
// Algorithm 2: true when a reduction must come first.
bool PushOperator(const Token& t);
// The same on the working scope's stack; op is the operator's code.
bool PushOperatorOn(StackComponent& stack, const Token& t, int op);
void PushConcatenation(const Token& t);

// Statements.
bool RecogniseFunctionDefinition(const Token& t, StepRequest& step);
bool RecogniseVariableDefinition(const Token& t);
void RecogniseStatement(const Token& t, StepRequest& step);
// The aux of an assignment head for the name record at position, and the
// place remembered for that record (nullptr for heads made elsewhere).
int AssignPositionMark(int position);
ContainerControl::VarSlot* AssignSlot(const Token& head);
// Executes a complete STK_STATEMENT frame; returns the code of the reduction
// (0 remove, 1 elseif, 2 keep, 3 continue) and may move the working scope.
int ExecuteStatement(Scope*& scope, bool& incomplete);
// An "end" whose frame is gone (or was never made): closes its block or
// turns the function's base frame into a return; returns 3 (the reduction
// continues) and may move the working scope.
int CloseBlock(Scope*& scope);
void ExecuteLocal(Scope* scope);
void ExecuteAssign(Scope* scope);
// Loop tests shared by "do" and the reduction.
int ForTest(StackArray& frame);
// The counter stepped and tested (2: the body runs again, its scope opened;
// 0: the loop ends). reopen: the body's scope is still there, emptied in
// place (EmptyTopScopeForRenewal); where it returns 2 having opened it again
// (ReopenTopScope) it returns 3 instead, and otherwise the caller deletes it.
int ForStep(StackArray& frame, bool reopen = false);
int ForeachStep(StackArray& frame, bool first);
int WhileTest(StackArray& frame);

// The expression shortcut (FastExpr.cpp): evaluates the expression that
// starts at the current record in one step when that is exactly what reading
// it token by token would do, or reads it up to a user call in it (the frames
// left as at the call's name); returns false (changing nothing) otherwise.
bool TryExpressionShortcut();
// After a value (one a call has just handed back, say) with operator,
// parenthesis or ".." frames waiting above an assignment, local, return,
// if/while, table write or constructor element frame: the rest of the
// expression as one decoded program started from those frames, up to its
// end or to the next user call (the frames left as they would be at the
// call's name), with the same rule.
bool TryContinuationShortcut();
// At "{", at "," after a constructor's named element and at the "}" that
// ends it: what the frames do there, and the next named element's name and
// value (a program up to a user call) taken with it; false (changing
// nothing) where the frames must read it.
bool TryConstructorStep(const Token& t);
// The value of the expression at record start as the frames would compute it
// (a lone literal or name included), with the index of the record after it;
// false (changing nothing) where the ordinary reading must run.
bool ValueOfExpression(int start, int& end, Token& result);
// The value of the plain name at record pos as the frames read it (its
// variable's value, nil where there is none), for a caller that knows the
// record after it ends the value; false where the frames must read it.
bool LoneNameValue(int pos, Token& result);
// The same, except that a computed number is given as its integer (computed
// true, result left as it was) for a caller that writes its text where it goes.
bool ValueOrNumberOfExpression(int start, int& end, Token& result, long long& number, bool& computed);
// NAME = value with NAME at record pos, where the value up to the line's
// end is an expression with operators that the general path (the value of
// what follows "=") would evaluate as a decoded program: the program's value
// (as ValueOrNumberOfExpression gives it) and the index of the line's end,
// with 1. 0: another shape, for the general path; -1: the program declines,
// and so would the general path. With 1, target is SlotAt(pos), valid until
// the next expression is decoded.
int PlannedAssignmentValue(int pos, int& end, Token& result, long long& number, bool& computed,
                           ContainerControl::VarSlot*& target);
// Whether that value counts as true in a condition, without writing it.
bool TruthOfExpression(int start, int& end, bool& truth);
// A place to remember where the name at record position was found (kept
// with the decoded records).
ContainerControl::VarSlot& SlotAt(int position);
// SkipToBranch from the current position, from the decoded jumps; numbers
// held aside are written back first where the scan reports an error.
int SkipToBranchDecoded();
// Whole statements from their decoded form (FastStatements.cpp): an
// assignment, a local definition, an if header, a block's end, a table
// write, an append with "..": carried out in one step where reading them
// token by token provably ends in the same state; false (changing nothing)
// otherwise.
bool TryStatementFastPath(const Token& t);
// On by default; QUENLOFT_SHORTCUT=0 turns it off (to compare the two readings).
void AllowExpressionShortcut(bool allowed);
// The one gate of every fast path: true when no one checks the run step by
// step (switched on, detailed trace not written, no breakpoint or Resume
// waiting at a step's end). An observed run (an inspection, a debug file's
// watches) takes the fast paths too: each reports to the observer what the
// frames would report, in the same order, or declines (Observe::Armed()).
// Fast paths ask only this. Inline: asked on most steps of a run.
namespace Detail {
extern bool shortcutAllowed;
extern bool debugObserving;
}  // namespace Detail
// The same for a run in runMode (the current component's mode, when the
// caller holds the component already): the interpreter asks once per step.
inline bool FastPathsAllowedIn(int runMode) {
    if (!Detail::shortcutAllowed || TraceOn(3)) return false;
    if (!Detail::debugObserving && !RunMode::Observed(runMode)) return true;
    return !Observe::StepChecks();
}
inline bool FastPathsAllowed() { return FastPathsAllowedIn(GetRunMode()); }
// A loaded debug file observes every step; the debug tool sets this.
void SetDebugObserving(bool observing);

// Calls and groups.
bool RecogniseCall(const Token& t);
void CompleteCall();
void StartCall(Scope* scope);
void FinishCall(Scope* scope);
void BindParameter(const Token& t);
void EndParameterList();
void RecogniseGroupSection(const Token& t);

// Tables.
void OpenConstructor(const Token& t);
void CloseConstructor(const Token& t, StepRequest& step);
// Returns true when handled. The working stack, its head kind and the next
// record are the caller's.
bool RecogniseTableName(const Token& t, StackComponent& stack, int head, const Token& next);
// Returns 0 declined, 1 handled.
int RecogniseIndex(const Token& t);
void MarkReady(StackArray& frame);
// Applies a ready table frame; returns true when the reduction continues.
bool ApplyTableFrame(Scope* scope);
// Applies the read frame on top at once, reducing nothing else.
void ApplyReadNow();

int BraceDepth();
void SetBraceDepth(int d);
}  // namespace Engine
