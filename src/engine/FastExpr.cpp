// The expression shortcut: an arithmetic, comparison or logical expression
// made only of literals, plain variable reads, operators and parentheses is
// evaluated in one step instead of token by token through the frames.
//
// It is taken only where the token-by-token reading provably ends in the same
// state: the expression's value appended to the frame that receives it, and
// the position on the word that ends the expression, read next as usual.
// Anything else (an error on the way, a shape the frames would read
// differently) declines, and the ordinary reading runs from the same token.
// Nothing is changed before the shortcut knows it succeeds. Only with the
// detailed trace off (the trace describes every token); in an observed run
// the reads are reported as the frames report them (FastObserve.h), and
// what follows a user call is left to the frames.
//
// User calls inside an expression: a program may end before a user call's
// name (it suspends). What it computed before the call is left on the frames
// exactly as the frames would hold it when they read the call's name: an
// operator frame with its left operand for each operator still waiting, a
// parenthesis frame for each open parenthesis, a ".." frame with its left
// operand. The call path then enters the callee, and its return hands the
// value to the top frame, as the frames' return does. After the call, at the
// record that follows it, the chain of those frames above the receiving one
// (whoever made them) gives the shape a program starts from: its operands
// are the frames' operands, its waiting operators the frames' operators. It
// runs to the expression's end, or suspends again before the next call.
#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/Engine.h"
#include "engine/BuiltinCall.h"
#include "engine/HeldNumbers.h"
#include "engine/Code.h"
#include "engine/FastObserve.h"
#include "frontend/Components.h"
#include "runtime/TableStore.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/Trace.h"

using namespace ContainerControl;
using namespace Engine;

namespace Engine::Detail {
bool shortcutAllowed = true;
bool debugObserving = false;
}  // namespace Engine::Detail

namespace {

constexpr int OP_PAREN = OP_NONE + 1;  // an open parenthesis on the operator stack
constexpr int OP_CALL_PAREN = OP_NONE + 2;  // the "(" of a built-in's arguments there
constexpr int OP_CALL = OP_NONE + 3;  // a program item: a built-in called with its arguments
constexpr int OP_CONCAT = OP_NONE + 4;  // a ".." on the operator stack

// Built-ins that compute a value from their arguments and do nothing else
// (no output, no file, no table or variable changed, no waiting): a program
// may call them and still give way to the frames afterwards.
bool ComputingBuiltin(const std::wstring& name) {
    static const wchar_t* const names[] = {L"GetType", L"ToNumber", L"ToString", L"Cat", L"Len",
                                           L"Cut", L"CutFront", L"CutEnd", L"Find", L"TableSize"};
    for (const wchar_t* n : names)
        if (name == n) return true;
    return false;
}

int TokenOperator(const Token& t) { return t.kind == Kind::OPERATOR ? OperatorCodeOf(t.text) : OP_NONE; }


// One item of a decoded postfix program: an operand (a literal record, or
// the record of a name read when the program runs) or an operator.
struct Item {
    int op = OP_NONE;                // OP_NONE: operand
    const Token* record = nullptr;
    bool number = false;             // a NUMBER literal: its value is below
    int32_t value = 0;
    bool canonical = false;          // a NUMBER literal written as its value is

    mutable VarSlot slot;            // where a name was found last
    // A table read NAME[KEY]... / NAME.FIELD...: its steps in Decoded::steps
    // (from path, count steps), NAME being record; -1 for anything else.
    int path = -1;
    int steps = 0;
    // OP_CALL: the built-in's record is record, its argument count value,
    // and close the index of its ")" (where the frames call it).
    int close = -1;
};

// One key of a table read: a literal or a field name (its text is the key),
// or a name whose value is the key.
struct PathStep {
    const Token* key = nullptr;
    bool variable = false;
    mutable VarSlot slot;
};

// An operand during evaluation: a token as read, or a computed number.
// No default values: the fixed operand storage below is left uninitialised;
// every operand is written whole before it is read.
struct Val {
    const Token* token;
    long long number;
    bool known;  // a token whose number is already known
};

// The operand rules of the operator module (Operators.h) on these operands:
// the number an arithmetic operand stands for, false where the frames would
// report a type error.
inline bool NumberOperand(const Val& v, int32_t& out) {
    if (!v.token || v.known) {
        out = static_cast<int32_t>(v.number);
        return true;
    }
    return Engine::NumberOperand(*v.token, out);
}

inline bool LogicOperand(const Val& v, int32_t& out) {
    if (!v.token || v.known) return NumberOperand(v, out);
    return Engine::LogicOperand(*v.token, out);
}

// Text equality of two operands, as the frames compare them (computed
// numbers are written in their canonical form).
bool SameText(const Val& a, const Val& b) {
    if (!a.token && !b.token) return a.number == b.number;
    if (a.token && b.token) return a.token->text == b.token->text;
    const Val& computed = a.token ? b : a;
    const Val& read = a.token ? a : b;
    static std::wstring text;
    IntTextInto(computed.number, text);
    return text == read.token->text;
}

// A name followed by one of these is not a plain variable read.
bool NameIsPlainRead(const Token& next) {
    switch (next.kind) {
        case Kind::KEYWORD:
            return !(Eq(next.text, L"(") || Eq(next.text, L".") || Eq(next.text, L"[") ||
                     Eq(next.text, L"::"));
        case Kind::STATEMENT:
            return !Eq(next.text, L"in");
        case Kind::OPERATOR:
            return !Eq(next.text, L"=");
        default:
            return true;
    }
}

// The frames that receive an expression's value, and the word that must end it there.
enum Receiver { R_NONE, R_ASSIGN, R_RETURN, R_IF, R_WHILE, R_ARGS, R_TABLE, R_ELEMENT };

Receiver ReceiverOf(const StackEntry& head) {
    switch (head.kind) {
        case STK_ASSIGN:
        case STK_LOCAL:
            return R_ASSIGN;
        case STK_CALL_ARGS:
        case STK_BUILTIN_ARGS:
            return R_ARGS;
        case STK_STATEMENT: {
            const std::wstring& w = head.token.text;
            if (Eq(w, L"if") || Eq(w, L"elseif")) return R_IF;
            if (Eq(w, L"while")) return R_WHILE;
            if (Eq(w, L"return")) return R_RETURN;
            return R_NONE;
        }
        default:
            return R_NONE;
    }
}

// A table write's frame (NAME, its keys, the last key as STK_ASSIGN) waiting
// for its value, or holding it (withValue) as its last entry.
bool TableWriteFrame(const StackArray& f, bool withValue) {
    const int n = f.Count();
    if (n < 2 + (withValue ? 1 : 0) || f.Head().kind != STK_TABLE_REF_READY) return false;
    if (withValue && f[n - 1].kind != STK_VALUE) return false;
    return f[n - 1 - (withValue ? 1 : 0)].kind == STK_ASSIGN;
}

// The receiving frames a program with user calls may start from or go on
// to: an assignment, a local definition, a return, an if or while header (the
// expression in parentheses) or a table write, waiting for the expression's
// value or holding it (withValue) as its last entry.
// A constructor's frame whose named element (its only entry but the
// table) waits for its value, or holds it (withValue).
bool ElementFrame(const StackArray& f, bool withValue) {
    if (f.Count() != (withValue ? 3 : 2) || f.Head().kind != STK_TABLE_NEW_READY || f[1].kind != STK_ASSIGN)
        return false;
    return !withValue || f[2].kind == STK_VALUE;
}

Receiver ReceiverOfFrame(const StackArray& f, bool withValue) {
    if (f.Empty()) return R_NONE;
    if (f.Head().kind == STK_TABLE_REF_READY) return TableWriteFrame(f, withValue) ? R_TABLE : R_NONE;
    if (f.Head().kind == STK_TABLE_NEW_READY) return ElementFrame(f, withValue) ? R_ELEMENT : R_NONE;
    const Receiver r = ReceiverOf(f.Head());
    if (r == R_NONE || r == R_ARGS) return R_NONE;
    if (f.Count() != (withValue ? 2 : 1)) return R_NONE;
    if (withValue && f[1].kind != STK_VALUE) return R_NONE;
    return r;
}

bool EndsExpression(Receiver r, const Token& t, const Token& after, bool topLevelOperator) {
    switch (r) {
        case R_ASSIGN:
        case R_RETURN:
        case R_TABLE:
            return t.kind == Kind::EOL;
        case R_IF:
            return t.kind == Kind::STATEMENT && Eq(t.text, L"then");
        case R_WHILE:
            // "do" takes the loop frame as it is: an operator still pending
            // there is an error the ordinary reading reports.
            return t.kind == Kind::STATEMENT && Eq(t.text, L"do") && !topLevelOperator;
        case R_ARGS:
            return IsKeyword(t, L")") || (IsKeyword(t, L",") && !IsKeyword(after, L")"));
        case R_ELEMENT:
            return IsKeyword(t, L"}") || (IsKeyword(t, L",") && !IsKeyword(after, L")"));
        default:
            return false;
    }
}

// An operator waiting on the decoder's stack: its code (or OP_PAREN,
// OP_CALL_PAREN, OP_CONCAT), the record it was read from, or for one the
// frames hold already (a seed) the index of its frame in the chain.
struct PendingOp {
    int op;
    const Token* record;
    int frame;
};

// An expression decoded once from the records: its postfix program and
// where it ends. Decoding depends only on the records, so it is kept until
// the records of any script change.
struct Decoded {
    bool ok = false;              // an expression of the shape taken whole
    int start = 0;
    int end = 0;                  // index of the record that ends it
    bool topLevelOperator = false;
    int operators = 0;
    // Only arithmetic and ordering operators over number literals and names
    // (RunNumber runs it).
    bool numeric = false;
    // Exactly two operands and "==" or "~=" (a loop's test): compared
    // without the operand array.
    bool pair = false;
    std::vector<Item> program;
    std::vector<PathStep> steps;  // the keys of the program's table reads
    int reads = 0;                // table reads in the program
    int calls = 0;                // built-in calls in the program
    VarSlot slot;                 // a lone name or an assignment's target at start
    // For an assignment's name at start: whether its value up to the line's
    // end is a decoded program with operators (PLAN_PROGRAM, the program at
    // pool index valueIndex), decided on the first visit.
    int plan = 0;
    size_t valueIndex = 0;
    // For an assignment's name at start: a number it held aside was written
    // into the variable before anything read it (the next statement read
    // variables otherwise): it stores its numbers directly from then on.
    bool storesDirectly = false;
    // Programs that start from frames or end at a user call (Decode's shape
    // and stopAtCall): the shape they were decoded for, and the next
    // decoding kept for the same record (pool index + 1; 0: none).
    std::vector<int> shape;
    int other = 0;
    bool tokens = false;    // table entries read as the frames push them (never as numbers)
    bool suspends = false;  // ends before the user call at callAt
    int callAt = -1;
    std::vector<PendingOp> pending;  // the operators waiting there, bottom first
};

enum { PLAN_UNKNOWN = 0, PLAN_PROGRAM, PLAN_OTHER };

struct DecodeCache {
    unsigned long long epoch = ~0ULL;
    std::vector<std::vector<int>> slots;  // [component][position] -> pool index + 1
    std::vector<Decoded> pool;
} cache;

bool Qualified(const Token& t) {
    const std::wstring& w = t.text;
    for (size_t i = 1; i < w.size(); ++i)
        if (w[i] == L':' && w[i - 1] == L':') return true;
    return false;
}

// A table read starting at the name record pos (followed by "[" or "."), as
// the frames read it: each key a literal or a name in "[ ]", or a field name
// after "."; the read complete before the next record, which must not make
// it a write, a call or a longer path. Appends the operand and returns the
// index of the record after the read; -1 for any other shape.
int DecodeTableRead(const std::vector<Token>& records, int pos, Decoded& d) {
    const int n = static_cast<int>(records.size());
    const Token& base = records[static_cast<size_t>(pos)];
    if (Qualified(base)) return -1;
    Item item{OP_NONE, &base, false, 0, false, {}};
    item.path = static_cast<int>(d.steps.size());
    int i = pos + 1;
    for (;;) {
        if (i >= n) return -1;
        const Token& w = records[static_cast<size_t>(i)];
        if (IsKeyword(w, L"[")) {
            if (i + 2 >= n || !IsKeyword(records[static_cast<size_t>(i + 2)], L"]")) return -1;
            const Token& key = records[static_cast<size_t>(i + 1)];
            PathStep step;
            step.key = &key;
            if (key.kind == Kind::TOKEN) {
                if (Qualified(key)) return -1;
                step.variable = true;
            } else if (key.kind != Kind::NUMBER && key.kind != Kind::STRING) {
                return -1;
            }
            d.steps.push_back(step);
            i += 3;
        } else if (IsKeyword(w, L".")) {
            if (i + 1 >= n) return -1;
            const Token& field = records[static_cast<size_t>(i + 1)];
            if (field.kind != Kind::TOKEN || Qualified(field)) return -1;
            PathStep step;
            step.key = &field;
            d.steps.push_back(step);
            i += 2;
            // A field name before "(" is a call, before "in" a loop's name.
            if (i < n) {
                const Token& after = records[static_cast<size_t>(i)];
                if (IsKeyword(after, L"(") || IsKeyword(after, L"::") ||
                    (after.kind == Kind::STATEMENT && Eq(after.text, L"in")))
                    return -1;
            }
        } else {
            break;
        }
    }
    const Token& after = i < n ? records[static_cast<size_t>(i)] : ComponentsDetail::nilRecord;
    // "=" makes it a write.
    if (after.kind == Kind::OPERATOR && Eq(after.text, L"=")) return -1;
    item.steps = static_cast<int>(d.steps.size()) - item.path;
    d.program.push_back(item);
    ++d.reads;
    return i;
}

// shape (nullptr: a plain expression): what the frames hold when the program
// starts, the chain of frames above the receiving one, as SeedShape gives it:
// shape[0] is 1 where the last of them holds a value the program goes on
// from (a continuation) and 0 where the program starts with an operand; then
// one code per frame of the chain, bottom first (a binary operator or "not"
// with its left operand, OP_PAREN, OP_CONCAT with its left operand). Their
// operands are the program's first items (path -2, seeds in order).
// stopAtCall: a user call met where an operand starts ends the program there
// (suspends: the operators still waiting are handed to the frames before the
// call, as the frames would hold them when they read the call's name).
void Decode(const std::vector<Token>& records, int start, Decoded& d, const std::vector<int>* shape = nullptr,
            bool stopAtCall = false) {
    const int n = static_cast<int>(records.size());
    const Token& nil = ComponentsDetail::nilRecord;
    // Shunting-yard over the records, with the frames' priorities: an
    // operator first reduces every pending operator of equal or higher
    // priority, a parenthesis reduces up to its opener.
    std::vector<PendingOp> ops;
    std::vector<Item> calls;  // the built-in calls whose arguments are being read
    std::vector<PendingOp> concats;  // the ".." on the operator stack (record or frame)
    d.ok = false;
    d.start = start;
    d.program.clear();
    d.steps.clear();
    d.reads = 0;
    d.calls = 0;
    d.suspends = false;
    d.callAt = -1;
    d.pending.clear();
    bool expectOperand = true;
    bool previousNot = false;
    int depth = 0;
    int pos = start;
    auto pushOp = [&](int op, const Token* record) { ops.push_back(PendingOp{op, record, -1}); };
    auto popOp = [&]() {
        d.program.push_back(Item{ops.back().op, nullptr, false, 0, false, {}});
        ops.pop_back();
    };
    if (shape) {
        d.shape = *shape;
        d.tokens = true;
        const bool continuation = (*shape)[0] != 0;
        int seeds = continuation ? 1 : 0;
        for (size_t k = 1; k < shape->size(); ++k) {
            const int op = (*shape)[k];
            if (op != OP_PAREN && op != OP_NOT) ++seeds;
        }
        for (int k = 0; k < seeds; ++k) {
            Item seed{OP_NONE, nullptr, false, k, false, {}};
            seed.path = -2;
            d.program.push_back(seed);
        }
        for (size_t k = 1; k < shape->size(); ++k) {
            const int op = (*shape)[k];
            const int frame = static_cast<int>(k) - 1;
            ops.push_back(PendingOp{op, nullptr, frame});
            if (op == OP_PAREN) {
                ++depth;
            } else if (op == OP_CONCAT) {
                concats.push_back(PendingOp{op, nullptr, frame});
                ++d.operators;
            } else {
                ++d.operators;
                if (depth == 0) d.topLevelOperator = true;
            }
        }
        expectOperand = !continuation;
        previousNot = !continuation && !ops.empty() && ops.back().op == OP_NOT;
    }
    for (;; ++pos) {
        if (pos >= n) return;
        const Token& t = records[static_cast<size_t>(pos)];
        if (expectOperand) {
            switch (t.kind) {
                case Kind::NUMBER: {
                    const int32_t v = TextToInt(t.text);
                    d.program.push_back(Item{OP_NONE, &t, true, v, IntText(v) == t.text, {}});
                    break;
                }
                case Kind::STRING:
                case Kind::NIL:
                case Kind::BOOL:
                    d.program.push_back(Item{OP_NONE, &t, false, 0, false, {}});
                    break;
                case Kind::TOKEN: {
                    const Token& next = pos + 1 < n ? records[static_cast<size_t>(pos + 1)] : nil;
                    if (IsKeyword(next, L"[") || IsKeyword(next, L".")) {
                        const int after = DecodeTableRead(records, pos, d);
                        if (after < 0) return;
                        pos = after - 1;
                        break;
                    }
                    if (stopAtCall && IsKeyword(next, L"(") && pos > start) {
                        // A user call: the program ends before its name, the
                        // operators waiting (no built-in's arguments among
                        // them) handed to the frames.
                        for (const PendingOp& o : ops)
                            if (o.op == OP_CALL_PAREN) return;
                        d.pending = ops;
                        d.suspends = true;
                        d.callAt = pos;
                        d.end = pos;
                        d.ok = true;
                        d.numeric = false;
                        d.pair = false;
                        return;
                    }
                    if (!NameIsPlainRead(next)) return;
                    d.program.push_back(Item{OP_NONE, &t, false, 0, false, {}});
                    break;
                }
                case Kind::INTERNALS: {
                    // A built-in that only computes, with its arguments in "( )".
                    if (!ComputingBuiltin(t.text) || pos + 1 >= n ||
                        !IsKeyword(records[static_cast<size_t>(pos + 1)], L"("))
                        return;
                    pushOp(OP_CALL_PAREN, &records[static_cast<size_t>(pos + 1)]);
                    calls.push_back(Item{OP_CALL, &t, false, 0, false, {}});
                    ++depth;
                    ++pos;
                    previousNot = false;
                    if (pos + 1 < n && IsKeyword(records[static_cast<size_t>(pos + 1)], L")")) {
                        // No arguments.
                        ++pos;
                        ops.pop_back();
                        --depth;
                        calls.back().close = pos;
                        d.program.push_back(calls.back());
                        calls.pop_back();
                        ++d.calls;
                        break;
                    }
                    continue;
                }
                case Kind::KEYWORD:
                    if (!Eq(t.text, L"(")) return;
                    pushOp(OP_PAREN, &t);
                    ++depth;
                    previousNot = false;
                    continue;
                case Kind::OPERATOR:
                    // "not not" makes the frames re-read the second "not" forever.
                    if (TokenOperator(t) != OP_NOT || previousNot) return;
                    pushOp(OP_NOT, &t);
                    ++d.operators;
                    if (depth == 0) d.topLevelOperator = true;
                    previousNot = true;
                    continue;
                default:
                    return;
            }
            expectOperand = false;
            previousNot = false;
            continue;
        }
        // After an operand: a binary operator, a closing parenthesis, or the end.
        const int op = TokenOperator(t);
        if (op != OP_NONE && op != OP_NOT) {
            const int p = OperatorClassOf(op);
            while (!ops.empty() && ops.back().op != OP_PAREN && ops.back().op != OP_CALL_PAREN &&
                   ops.back().op != OP_CONCAT && OperatorClassOf(ops.back().op) >= p)
                popOp();
            pushOp(op, &t);
            ++d.operators;
            if (depth == 0) d.topLevelOperator = true;
            expectOperand = true;
            continue;
        }
        if (depth == 0 && IsKeyword(t, L"..")) {
            // ".." takes the operand just read (the frames raise the last
            // value into its frame) and everything up to the line's end, a
            // further ".." included, as its second: it waits on the operator
            // stack until the end. Only outside parentheses, and only where
            // the expression ends the line (checked below).
            pushOp(OP_CONCAT, &t);
            concats.push_back(PendingOp{OP_CONCAT, &t, -1});
            ++d.operators;
            expectOperand = true;
            continue;
        }
        if (depth > 0 && (IsKeyword(t, L")") || IsKeyword(t, L","))) {
            while (ops.back().op != OP_PAREN && ops.back().op != OP_CALL_PAREN) popOp();
            const bool call = ops.back().op == OP_CALL_PAREN;
            if (IsKeyword(t, L",")) {
                // Another argument follows (a "," before ")" is the frames' own case).
                if (!call || pos + 1 >= n || IsKeyword(records[static_cast<size_t>(pos + 1)], L")")) return;
                ++calls.back().value;
                expectOperand = true;
                continue;
            }
            ops.pop_back();
            --depth;
            if (call) {
                Item c = calls.back();
                calls.pop_back();
                ++c.value;
                c.close = pos;
                d.program.push_back(c);
                ++d.calls;
            }
            continue;
        }
        if (depth > 0) return;
        break;
    }
    if (!concats.empty() && records[static_cast<size_t>(pos)].kind != Kind::EOL) return;
    while (!ops.empty()) {
        if (ops.back().op == OP_CONCAT) {
            // Called at the line's end, where the frames reduce it; one the
            // frames hold takes its row from its frame (steps: its index).
            Item c{OP_CALL, concats.back().record, false, 2, false, {}};
            c.close = pos;
            c.steps = concats.back().frame;
            concats.pop_back();
            d.program.push_back(c);
            ++d.calls;
            ops.pop_back();
        } else {
            popOp();
        }
    }
    d.end = pos;
    d.ok = true;
    d.numeric = d.operators > 0;
    for (const Item& it : d.program) {
        if (it.path == -2) {
            d.numeric = false;
            continue;
        }
        if (it.path >= 0) continue;  // read as a number where it holds one
        if (it.op == OP_CALL) {
            d.numeric = false;
            continue;
        }
        const bool fits = it.op == OP_NONE ? it.number || it.record->kind == Kind::TOKEN
                                           : IsNumericOperator(it.op);
        if (!fits) d.numeric = false;
    }
    d.pair = !shape && d.program.size() == 3 && d.program[0].op == OP_NONE && d.program[1].op == OP_NONE &&
             d.program[0].path == -1 && d.program[1].path == -1 &&
             (d.program[2].op == OP_EQ || d.program[2].op == OP_NE);
}

struct LastComponent {
    unsigned long long epoch = ~0ULL;
    int component = -1;
    const int* slots = nullptr;  // cache.slots of that component
    size_t count = 0;
} last;

// The program decoded at record start of the current component for shape
// (nullptr: a plain expression), kept in c (decoded now if it was not yet);
// slots gets that component's slots in c.
Decoded& DecodedIn(DecodeCache& c, int start, const std::vector<int>* shape, std::vector<int>*& slots) {
    if (c.epoch != recordsEpoch) {
        c.slots.clear();
        c.pool.clear();
        c.epoch = recordsEpoch;
    }
    const int comp = currentComponent;
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    if (static_cast<int>(c.slots.size()) <= comp) c.slots.resize(static_cast<size_t>(comp) + 1);
    slots = &c.slots[static_cast<size_t>(comp)];
    if (slots->size() < records.size()) slots->resize(records.size(), 0);
    // A start past the records (a statement cut off by the script's end)
    // decodes to nothing: the frames read on.
    if (start < 0 || static_cast<size_t>(start) >= records.size()) {
        static Decoded none;
        none = Decoded();
        return none;
    }
    // Shaped programs of one record are chained; the first whose shape is
    // this one is it. owner: the pool entry whose link is followed (-1: the
    // record's slot).
    int owner = -1;
    int k = (*slots)[static_cast<size_t>(start)];
    while (shape && k != 0 && c.pool[static_cast<size_t>(k - 1)].shape != *shape) {
        owner = k - 1;
        k = c.pool[static_cast<size_t>(owner)].other;
    }
    if (k == 0) {
        Decoded fresh;
        Decode(records, start, fresh, shape, shape != nullptr);
        c.pool.push_back(std::move(fresh));
        k = static_cast<int>(c.pool.size());
        if (owner < 0) (*slots)[static_cast<size_t>(start)] = k;
        else c.pool[static_cast<size_t>(owner)].other = k;
    }
    return c.pool[static_cast<size_t>(k - 1)];
}

// The decoded expression at record start, decoded now if it was not yet.
[[gnu::noinline]] Decoded& DecodeAt(int start) {
    std::vector<int>* kept;
    Decoded& d = DecodedIn(cache, start, nullptr, kept);
    std::vector<int>& slots = *kept;
    const int comp = currentComponent;
    // The next lookups in this component take the short way below.
    last.epoch = recordsEpoch;
    last.component = comp;
    last.slots = slots.data();
    last.count = slots.size();
    return d;
}

// The decoded expression starting at record start of the current component.
// Already decoded (the usual case): one check of the component and the
// records' epoch, and one indexing.
inline Decoded& DecodedAt(int start) {
    if (last.epoch == recordsEpoch && last.component == currentComponent &&
        static_cast<size_t>(start) < last.count) {
        const int k = last.slots[static_cast<size_t>(start)];
        if (k != 0) return cache.pool[static_cast<size_t>(k - 1)];
    }
    return DecodeAt(start);
}

// The key of a table read's step as the frames take it: the literal's or
// field name's text, or the value of the name (nil's empty text for an
// undefined one). False for a file or a text box, read only by the frames.
bool StepKey(const PathStep& s, const std::wstring*& key, std::wstring& spare) {
    if (!s.variable) {
        key = &s.key->text;
        return true;
    }
    const Field* f = FindVariableCached(s.key->text, s.slot);
    if (!f) {
        spare.clear();
        key = &spare;
        return true;
    }
    if (Held::count) {
        if (const Held::Number* h = Held::Find(f)) {
            IntTextInto(h->value, spare);
            key = &spare;
            return true;
        }
    }
    if (f->value.kind == Kind::FILE || f->value.kind == Kind::TEXTBOX) return false;
    key = &f->value.text;
    return true;
}

// Runs the table read of operand it: its value as an integer (number true)
// where the entry holds a number as one, otherwise as a token in spare. False
// where the frames would report an error (no table, a missing key on the
// way) or read more than a value (a file or a text box).
bool ReadTable(const Decoded& d, const Item& it, bool asToken, bool& number, int32_t& value, Token& spare) {
    const Field* base = FindVariableCached(it.record->text, it.slot);
    if (!base || base->value.kind != Kind::TABLE) return false;
    if (Held::count && Held::Find(base)) return false;
    int current = TextToInt(base->value.text);
    static thread_local std::wstring keyText;
    const PathStep* step = d.steps.data() + it.path;
    for (int k = 0; k < it.steps; ++k, ++step) {
        const std::wstring* key;
        if (!StepKey(*step, key, keyText)) return false;
        TableLoc loc = Tables::FindTable(current);
        if (!loc) return false;
        const EntryArray& entries = loc.Get().entries;
        const int i = entries.Find(*key);
        if (k + 1 < it.steps) {
            // Entering a key needs a table there.
            if (i < 0 || entries.KindAt(i) != Kind::TABLE) return false;
            int32_t id;
            if (entries.IntegerValueAt(i, id)) current = id;
            else current = TextToInt(entries.ValueAt(i).text);
            continue;
        }
        if (i < 0) {
            number = false;
            spare = Token();
            return true;
        }
        const int kind = entries.KindAt(i);
        if (kind == Kind::FILE || kind == Kind::TEXTBOX) return false;
        if (!asToken && kind == Kind::NUMBER && entries.IntegerValueAt(i, value)) {
            number = true;
            return true;
        }
        number = false;
        entries.ValueInto(i, spare);
        return true;
    }
    return false;
}

// Calls the built-in of item it with the argc operands at args, as the
// frames call it at its ")" (the position there while it runs, for the row
// of an error it reports); its value into result. False where the frames
// must call it: a trace is written (the dispatcher's lines), or an argument
// is a file or a text box.
bool CallBuiltin(const Item& it, const Val* args, int argc, Token& result) {
    if (TraceOn(0)) return false;
    const bool concat = it.record->kind == Kind::KEYWORD;
    if (concat && argc == 2 && args[0].token && args[1].token && args[0].token->kind == Kind::STRING &&
        args[1].token->kind == Kind::STRING) {
        // Two texts: the concatenation built-in's value, without its dispatch.
        result.row = 0;
        result.aux = 0;
        result.kind = Kind::STRING;
        result.text.assign(args[0].token->text);
        result.text += args[1].token->text;
        return true;
    }
    StackArray frame;
    if (concat) frame.Append(STK_BUILTIN, Token(Kind::KEYWORD, L"..", it.record->row));
    else frame.Append(STK_BUILTIN, *it.record);
    for (int k = 0; k < argc; ++k) {
        const Val& v = args[k];
        if (v.token) {
            if (v.token->kind == Kind::FILE || v.token->kind == Kind::TEXTBOX) return false;
            frame.Append(STK_VALUE, *v.token);
        } else {
            frame.Append(STK_VALUE, Token(Kind::NUMBER, IntText(v.number)));
        }
    }
    const int position = GetPosition();
    SetPosition(it.close);
    result = Engine::RunBuiltin(frame);
    SetPosition(position);
    return true;
}

// A computed number written as its token over result's own storage: a
// caller that keeps its token from pass to pass allocates nothing here.
void NumberToken(long long number, Token& result) {
    result.row = 0;
    result.aux = 0;
    result.kind = Kind::NUMBER;
    IntTextInto(number, result.text);
}

// Spare tokens for the values of table reads, one per read of a program.
Token* ReadSpares(int reads) {
    static thread_local std::vector<Token> spares;
    if (static_cast<int>(spares.size()) < reads) spares.resize(static_cast<size_t>(reads));
    return spares.data();
}

// A program whose operators all take two numbers (d.numeric): each operand
// the program reads must be a number, or some operator of the program would
// decline, so it runs on integers alone. The same answer as Run's general
// loop: false where that declines, otherwise the same computed number.
bool RunNumber(const Decoded& d, long long& out) {
    const size_t count = d.program.size();
    long long fixed[32];
    std::vector<long long> heap;
    long long* st = fixed;
    if (count > 32) {
        heap.resize(count);
        st = heap.data();
    }
    size_t top = 0;
    for (const Item* it = d.program.data(), *last = it + count; it != last; ++it) {
        const int op = it->op;
        if (op == OP_NONE) {
            if (it->number) {
                st[top++] = it->value;
                continue;
            }
            if (it->path >= 0) {
                bool isNumber;
                int32_t v;
                Token spare;
                if (!ReadTable(d, *it, false, isNumber, v, spare)) return false;
                if (!isNumber) {
                    if (spare.kind != Kind::NUMBER) return false;
                    v = TextToInt(spare.text);
                }
                st[top++] = v;
                continue;
            }
            // A name that does not hold a number (nil, a text, a file or a
            // text box, read only by the ordinary reading) makes its operator decline.
            const Field* f = FindVariableCached(it->record->text, it->slot);
            if (Held::count) {
                if (const Held::Number* h = Held::Find(f)) {
                    st[top++] = h->value;
                    continue;
                }
            }
            if (!f || f->value.kind != Kind::NUMBER) return false;
            st[top++] = TextToInt(f->value.text);
            continue;
        }
        if (top < 2) return false;
        long long r;
        if (!NumericResult(op, static_cast<int32_t>(st[top - 2]), static_cast<int32_t>(st[top - 1]), r))
            return false;
        st[--top - 1] = r;
    }
    if (top != 1) return false;
    out = st[0];
    return true;
}

// The token an operand item stands for as the general loop reads it: its
// literal record, the variable's value, the nil record for an undefined
// name; nullptr for a file or a text box (left to the ordinary reading).
inline const Token* OperandToken(const Item& it) {
    const Token* record = it.record;
    if (record->kind != Kind::TOKEN) return record;
    const Field* f = FindVariableCached(record->text, it.slot);
    if (!f) return &ComponentsDetail::nilRecord;
    if (f->value.kind == Kind::FILE || f->value.kind == Kind::TEXTBOX) return nullptr;
    return &f->value;
}

// A pair's operand as an integer whose canonical text is the text the
// frames compare: a number held aside, or a number literal written as its
// value. False for anything else (compared as texts by the general loop).
inline bool HeldPairOperand(const Item& it, int32_t& out) {
    if (it.number) {
        out = it.value;
        return it.canonical;
    }
    if (it.record->kind != Kind::TOKEN) return false;
    const Held::Number* h = Held::Find(FindVariableCached(it.record->text, it.slot));
    if (!h) return false;
    out = h->value;
    return true;
}

// Runs a decoded program; false where the frames would read the expression
// differently (a file or text box read, a type error, division by zero).
// Operands live in a plain array and each operator writes its result over its
// left operand, so a step is a few loads and stores.
// What a shaped program runs with (nullptr for a plain one).
struct Shaped {
    const Val* seeds;           // its first operands
    const Token* const* heads;  // the head entries of its chain of frames (a ".." there gives its row)
    std::vector<Token>* left;   // a suspended program's operands, bottom first, as the frames would hold them
};

bool Run(const Decoded& d, Val& out, const Shaped* shaped = nullptr) {
    if (d.numeric) {
        out.token = nullptr;
        out.known = false;
        return RunNumber(d, out.number);
    }
    if (d.pair && Held::count) {
        // Two canonical integers: their texts are equal exactly when they are.
        int32_t a, b;
        if (HeldPairOperand(d.program[0], a) && HeldPairOperand(d.program[1], b)) {
            out.token = nullptr;
            out.known = false;
            out.number = (a == b) == (d.program[2].op == OP_EQ) ? 1 : 0;
            return true;
        }
    } else if (d.pair) {
        // What the general loop below does with these three items: both
        // operands read as tokens, in order, and their texts compared.
        const Token* a = OperandToken(d.program[0]);
        if (!a) return false;
        const Token* b = OperandToken(d.program[1]);
        if (!b) return false;
        out.token = nullptr;
        out.known = false;
        out.number = SameName(a->text, b->text) == (d.program[2].op == OP_EQ) ? 1 : 0;
        return true;
    }
    const size_t count = d.program.size();
    // Operands never outnumber the program's items.
    Val fixed[32];
    std::vector<Val> heap;
    Val* st = fixed;
    if (count > 32) {
        heap.resize(count);
        st = heap.data();
    }
    size_t top = 0;
    const Token& nil = ComponentsDetail::nilRecord;
    Token* spares = d.reads + d.calls ? ReadSpares(d.reads + d.calls) : nullptr;
    for (const Item* it = d.program.data(), *last = it + count; it != last; ++it) {
        const int op = it->op;
        if (op == OP_NONE) {
            const Token* record = it->record;
            if (it->path == -2) {
                if (!shaped) return false;
                st[top++] = shaped->seeds[it->value];
                continue;
            }
            if (it->path >= 0) {
                bool isNumber;
                int32_t v;
                Token& spare = *spares++;
                // A lone read gives the entry's token as the frames push it.
                if (!ReadTable(d, *it, count == 1 || d.tokens, isNumber, v, spare)) return false;
                if (isNumber) st[top++] = Val{nullptr, v, false};
                else st[top++] = Val{&spare, 0, false};
                continue;
            }
            if (record->kind != Kind::TOKEN) {
                st[top++] = Val{record, it->value, it->number};
                continue;
            }
            const Field* f = FindVariableCached(record->text, it->slot);
            if (Held::count) {
                // A number held aside reads as the number its text stands for.
                if (const Held::Number* h = Held::Find(f)) {
                    st[top++] = Val{nullptr, h->value, false};
                    continue;
                }
            }
            const Token* v = &nil;
            if (f) {
                // Reading a file or a text box may report a problem: left to
                // the ordinary reading, which reads once.
                if (f->value.kind == Kind::FILE || f->value.kind == Kind::TEXTBOX) return false;
                v = &f->value;
            }
            st[top++] = Val{v, 0, false};
            continue;
        }
        if (op == OP_CALL) {
            const int argc = it->value;
            if (top < static_cast<size_t>(argc)) return false;
            Token& spare = *spares++;
            if (!it->record) {
                // A ".." the frames hold: its frame's head gives the row.
                if (!shaped) return false;
                Item c = *it;
                c.record = shaped->heads[it->steps];
                if (!CallBuiltin(c, st + (top - static_cast<size_t>(argc)), argc, spare)) return false;
            } else if (!CallBuiltin(*it, st + (top - static_cast<size_t>(argc)), argc, spare)) {
                return false;
            }
            top -= static_cast<size_t>(argc);
            st[top++] = Val{&spare, 0, false};
            continue;
        }
        long long r;
        if (op == OP_NOT) {
            if (top < 1) return false;
            if (NotResult(st[top - 1], r) != 0) return false;
            st[top - 1] = Val{nullptr, r, false};
            continue;
        }
        if (top < 2) return false;
        Val& a = st[top - 2];
        const Val& b = st[top - 1];
        if (BinaryResult(op, a, b, r) != 0) return false;
        --top;
        a = Val{nullptr, r, false};
    }
    if (d.suspends) {
        if (!shaped || !shaped->left) return false;
        std::vector<Token>& left = *shaped->left;
        left.resize(top);
        for (size_t k = 0; k < top; ++k) {
            const Val& v = st[k];
            Token& t = left[k];
            if (v.token) t = *v.token;
            else NumberToken(v.number, t);
        }
        return true;
    }
    if (top != 1) return false;
    out = st[0];
    return true;
}

// The program's value: a token read (copied into result), or a computed
// number left as its integer (computed true) for the caller to write.
bool Evaluate(const Decoded& d, Token& result, long long& number, bool& computed) {
    Val v;
    if (!Run(d, v)) return false;
    computed = !v.token;
    if (v.token) result = *v.token;
    else number = v.number;
    return true;
}

// The shape of "NAME = value" with NAME at record pos, decided from the
// records alone: the value's program where the general path would run it
// (no ".." after its first record, which the append and the concatenation
// take; not a lone operand; a program with operators that ends at the line's
// end).
void PlanAssignment(int pos) {
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    const int n = static_cast<int>(records.size());
    const int start = pos + 2;
    int plan = PLAN_OTHER;
    size_t valueIndex = 0;
    if (start + 1 < n) {
        const Token& first = records[static_cast<size_t>(start)];
        const Token& next = records[static_cast<size_t>(start + 1)];
        const bool lone = next.kind != Kind::OPERATOR && !IsKeyword(next, L"..") &&
                          (first.kind == Kind::NUMBER || first.kind == Kind::STRING || first.kind == Kind::NIL ||
                           first.kind == Kind::BOOL || first.kind == Kind::TOKEN);
        if (first.kind != Kind::EOL && !IsKeyword(next, L"..") && !lone) {
            const Decoded& d = DecodedAt(start);
            if (d.ok && !(d.operators == 0 && d.end - start < 3) && d.end < n &&
                records[static_cast<size_t>(d.end)].kind == Kind::EOL) {
                plan = PLAN_PROGRAM;
                valueIndex = static_cast<size_t>(&d - cache.pool.data());
            }
        }
    }
    // Looked up again: decoding the value may have moved the pool.
    Decoded& at = DecodedAt(pos);
    at.plan = plan;
    at.valueIndex = valueIndex;
}

// The rows of records start..pos-1, recorded where a group section of the
// current scope records the rows read.
void RecordRows(const std::vector<Token>& records, int start, int pos) {
    Scope& scope = CurrentScope();
    if (scope.groups->activeGroups.empty()) return;
    for (int k = start; k < pos; ++k) {
        const int row = records[static_cast<size_t>(k)].row;
        if (scope.groups->NeedsRow(row)) scope.groups.mut().RecordRow(row);
    }
}

// After an expression's value went to its receiving frame, the expression
// ending at record pos: an assignment whose line end meets a pending
// operator is reduced at once (the line end not read again); everywhere
// else the word that ends the expression is read next.
void GoOnAfter(Receiver receiver, bool topLevelOperator, int pos) {
    // A table write's line end reduces its frame once, whatever it holds.
    if ((receiver == R_ASSIGN && topLevelOperator) || receiver == R_TABLE) {
        SetPosition(pos);
        Reduce(0);
        return;
    }
    if (receiver == R_ASSIGN) {
        // The line's end reduces the assignment and is read again; read
        // again with nothing left to reduce (no frame, or a function's base
        // frame) it changes nothing, and the position moves past it.
        SetPosition(pos);
        Reduce(0);
        const StackComponent& stack = CurrentScope().stack;
        if (stack.HasFrame() && (stack.Top().Empty() || stack.Top().Head().kind != STK_FRAME)) SetPosition(pos - 1);
        return;
    }
    SetPosition(pos - 1);
}

// Programs that start from frames or end at a user call, by component and
// record, one per shape of the frames they start from (apart from the
// expressions: the same record may start both kinds).
DecodeCache segments;

LastComponent lastSegments;  // as last, for segments

// The shaped program at record start. Already decoded (the usual case): the
// component's slots as last kept them, then the record's chain.
Decoded& SegmentAt(int start, const std::vector<int>& shape) {
    if (lastSegments.epoch == recordsEpoch && lastSegments.component == currentComponent &&
        static_cast<size_t>(start) < lastSegments.count) {
        for (int k = lastSegments.slots[static_cast<size_t>(start)]; k != 0;) {
            Decoded& d = segments.pool[static_cast<size_t>(k - 1)];
            if (d.shape == shape) return d;
            k = d.other;
        }
    }
    std::vector<int>* slots;
    Decoded& d = DecodedIn(segments, start, &shape, slots);
    lastSegments.epoch = recordsEpoch;
    lastSegments.component = currentComponent;
    lastSegments.slots = slots->data();
    lastSegments.count = slots->size();
    return d;
}

// Up to this many frames of operators and parentheses above a receiving one
// are taken as a program's start.
constexpr int kChain = 16;

// A suspended program d has run: its operands (left) and the operators still
// waiting become the frames the frames would hold at the call's name, in
// place of the chain frames of the stack above the receiving one at index
// receiving (heads: their head entries); seedInReceiver: the receiving
// frame's last entry was the program's first operand (it moves up, as an
// operator raised over it takes it). The call's name is read next.
bool Suspend(StackComponent& stack, int receiving, const Decoded& d, const Val* seeds, const Token* const* heads,
             bool seedInReceiver) {
    static std::vector<Token> left;
    Val out;
    const Shaped shaped{seeds, heads, &left};
    if (!Run(d, out, &shaped)) return false;
    size_t operands = 0;
    for (const PendingOp& p : d.pending)
        if (p.op != OP_PAREN && p.op != OP_NOT) ++operands;
    if (operands != left.size()) return false;
    // The heads of the chain frames that stay, copied before the frames go.
    static std::vector<Token> kept;
    if (kept.size() < d.pending.size()) kept.resize(d.pending.size());
    for (size_t k = 0; k < d.pending.size(); ++k)
        if (!d.pending[k].record) kept[k] = *heads[d.pending[k].frame];
    // Committed.
    while (stack.FrameCount() > receiving + 1) stack.DeleteLastStacks();
    if (seedInReceiver) stack.Top().PopLast();
    size_t next = 0;
    for (size_t k = 0; k < d.pending.size(); ++k) {
        const PendingOp& p = d.pending[k];
        if (p.op == OP_CONCAT) {
            if (p.record) stack.RaiseLastStacks(STK_BUILTIN, Token(Kind::KEYWORD, L"..", p.record->row));
            else stack.RaiseLastStacks(STK_BUILTIN, static_cast<const Token&>(kept[k]));
        } else {
            const int kind = p.op == OP_PAREN ? STK_PAREN : STK_OPERATOR;
            stack.RaiseLastStacks(kind, p.record ? *p.record : static_cast<const Token&>(kept[k]));
        }
        // Copied into the frame's kept entry (the storage here stays for the next time).
        if (p.op != OP_PAREN && p.op != OP_NOT) stack.RegistStack(STK_VALUE, static_cast<const Token&>(left[next++]));
    }
    ++stackEpoch;
    SetPosition(d.callAt - 1);
    return true;
}

// The start of an expression whose program ends at a user call, the
// receiving frame (receiver) on top of stack: the operands and operators
// before the call, read as the frames read them, left on the frames.
bool StartBeforeCall(StackComponent& stack, Receiver receiver, int start) {
    if (receiver == R_NONE || receiver == R_ARGS || !CurrentScope().groups->activeGroups.empty()) return false;
    // A call right at the start is the call path's (nothing before it).
    const Code::Decoded& code = Code::Current();
    if (static_cast<size_t>(start) + 1 < code.word.size() && code.word[static_cast<size_t>(start) + 1] == Code::K_OPEN &&
        Components::CurrentComponent().records[start].kind == Kind::TOKEN)
        return false;
    if (!ReceiverOfFrame(stack.Top(), false)) return false;
    static const std::vector<int> startShape{0};
    const Decoded& d = SegmentAt(start, startShape);
    if (!d.ok || !d.suspends) return false;
    // An if or while header's expression in its parentheses.
    if ((receiver == R_IF || receiver == R_WHILE) && (d.pending.empty() || d.pending[0].op != OP_PAREN)) return false;
    if (Held::count) Held::FlushAll();
    return Suspend(stack, stack.TopIndex(), d, nullptr, nullptr, false);
}

}  // namespace

namespace Engine {

bool TryContinuationShortcut() {
    // Observed, the frames read what follows a call: these steps report nothing.
    if (!FastPathsAllowed() || Observe::Armed()) return false;
    Scope& scope = CurrentScope();
    StackComponent& stack = scope.stack;
    const int count = stack.FrameCount();
    if (count == 0 || !scope.groups->activeGroups.empty()) return false;
    // The chain above the receiving frame, top down: operator, parenthesis
    // and ".." frames waiting for their right operand, the top one holding
    // one value more (the value just computed or returned).
    int codes[kChain];
    int chain = 0;
    int at = count - 1;
    for (;; --at) {
        if (at < 0) return false;
        const StackArray& f = stack.FrameAt(at);
        if (f.Empty()) return false;
        const StackEntry& head = f.Head();
        int code, entries;
        if (head.kind == STK_OPERATOR) {
            code = OperatorCodeOf(head.token.text);
            if (code == OP_NONE) return false;
            entries = code == OP_NOT ? 1 : 2;
        } else if (head.kind == STK_PAREN) {
            code = OP_PAREN;
            entries = 1;
        } else if (head.kind == STK_BUILTIN && Eq(head.token.text, L"..")) {
            code = OP_CONCAT;
            entries = 2;
        } else {
            break;
        }
        if (at == count - 1) ++entries;
        if (f.Count() != entries || chain == kChain) return false;
        for (int k = 1; k < entries; ++k)
            if (f[k].kind != STK_VALUE) return false;
        codes[chain++] = code;
    }
    const int start = GetPosition();
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    if (chain == 0) {
        // The receiving frame holds the value: only an operator or ".." after
        // it goes on (anything else is read by the frames as it is).
        const Token& t = records[static_cast<size_t>(start)];
        if (t.kind != Kind::OPERATOR && !IsKeyword(t, L"..")) return false;
    }
    const int receiving = at;
    StackArray& r = stack.FrameAt(receiving);
    const Receiver receiver = ReceiverOfFrame(r, chain == 0);
    if (receiver == R_NONE) return false;
    // An if or while header's expression in its parentheses.
    if ((receiver == R_IF || receiver == R_WHILE) && (chain == 0 || codes[chain - 1] != OP_PAREN)) return false;
    static std::vector<int> shape;
    shape.assign(1, 1);
    Val seeds[2 * kChain + 1];
    const Token* heads[kChain];
    int seedCount = 0;
    for (int k = 0; k < chain; ++k) {
        const int code = codes[chain - 1 - k];
        const StackArray& f = stack.FrameAt(receiving + 1 + k);
        shape.push_back(code);
        heads[k] = &f.Head().token;
        if (code != OP_PAREN && code != OP_NOT) seeds[seedCount++] = Val{&f[1].token, 0, false};
    }
    seeds[seedCount++] = Val{&(chain ? stack.Top() : r).Last().token, 0, false};
    for (int k = 0; k < seedCount; ++k)
        if (seeds[k].token->kind == Kind::FILE || seeds[k].token->kind == Kind::TEXTBOX) return false;
    const Decoded& d = SegmentAt(start, shape);
    if (!d.ok) return false;
    if (Held::count) Held::FlushAll();
    if (d.suspends) return Suspend(stack, receiving, d, seeds, heads, chain == 0);
    // Nothing read and nothing to compute: the frames go on.
    if (d.end == start && chain == 0) return false;
    const int pos = d.end;
    const int n = static_cast<int>(records.size());
    const Token& after = pos + 1 < n ? records[static_cast<size_t>(pos + 1)] : ComponentsDetail::nilRecord;
    if (!EndsExpression(receiver, records[static_cast<size_t>(pos)], after, d.topLevelOperator)) return false;
    Val v;
    const Shaped shaped{seeds, heads, nullptr};
    if (!Run(d, v, &shaped)) return false;
    Token result;
    if (v.token) result = *v.token;
    else NumberToken(v.number, result);
    // Committed.
    while (stack.FrameCount() > receiving + 1) stack.DeleteLastStacks();
    if (chain == 0) stack.Top().At(stack.Top().Count() - 1).token = std::move(result);
    else stack.RegistStack(STK_VALUE, std::move(result));
    ++stackEpoch;
    GoOnAfter(receiver, d.topLevelOperator, pos);
    return true;
}

bool TryConstructorStep(const Token& t) {
    // Observed, constructors are read by the frames.
    if (!FastPathsAllowed() || Observe::Armed()) return false;
    Scope& scope = CurrentScope();
    if (!scope.groups->activeGroups.empty()) return false;
    StackComponent& stack = scope.stack;
    const int pos = GetPosition();
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    const int n = static_cast<int>(records.size());
    const Token& nil = ComponentsDetail::nilRecord;
    const Token& next = pos + 1 < n ? records[static_cast<size_t>(pos + 1)] : nil;
    if (Eq(t.text, L"{")) {
        // What the frames do with "{" (a new table, its frame), then the
        // first element where it is a named one.
        OpenConstructor(t);
        Reduce(0);
    } else if (Eq(t.text, L",")) {
        // A named element with its value, another element after it: the
        // element applied as the frames apply it at ",".
        if (!stack.HasFrame() || !ElementFrame(stack.Top(), true) || IsKeyword(next, L")")) return false;
        Expire::ExpireSwitch(&scope, 1);
    } else if (Eq(t.text, L"}")) {
        // A named element with its value, then the constructor's end: the
        // element applied as "}" applies it, and "}" read again.
        if (!stack.HasFrame() || !ElementFrame(stack.Top(), true)) return false;
        Reduce(1);
        StepRequest again;
        CloseConstructor(t, again);
        // Read once more where the frames would read it again.
        if (again.stepBack) SetPosition(pos - 1);
        return true;
    } else {
        return false;
    }
    // The next element: NAME = value (not a nested "{"), its name read as
    // the frames read it in a constructor, then its value from its start.
    const Token& equals = pos + 2 < n ? records[static_cast<size_t>(pos + 2)] : nil;
    const Token& value = pos + 3 < n ? records[static_cast<size_t>(pos + 3)] : nil;
    if (next.kind != Kind::TOKEN || !IsOperator(equals, L"=") || IsKeyword(value, L"{") ||
        value.kind == Kind::EOL || NameHasQualifier(next.text) || !stack.HasFrame() || stack.Top().Count() != 1 ||
        stack.Top().Head().kind != STK_TABLE_NEW)
        return true;
    stack.RegistStack(STK_ASSIGN, next);
    MarkReady(stack.Top());
    SetPosition(pos + 3);
    if (!TryExpressionShortcut()) SetPosition(pos + 2);
    return true;
}

void AllowExpressionShortcut(bool allowed) { Detail::shortcutAllowed = allowed; }

void SetDebugObserving(bool observing) { Detail::debugObserving = observing; }

bool TryExpressionShortcut() {
    if (!FastPathsAllowed()) return false;
    StackComponent& stack = CurrentScope().stack;
    if (!stack.HasFrame() || stack.Top().Empty()) return false;
    Receiver receiver = ReceiverOf(stack.Top().Head());
    if (stack.Top().Head().kind == STK_TABLE_REF_READY && TableWriteFrame(stack.Top(), false)) receiver = R_TABLE;
    if (stack.Top().Head().kind == STK_TABLE_NEW_READY && ElementFrame(stack.Top(), false)) receiver = R_ELEMENT;
    if (receiver == R_NONE) return false;
    // Observed, table writes and constructors are read by the frames.
    if ((receiver == R_TABLE || receiver == R_ELEMENT) && Observe::Armed()) return false;

    const int start = GetPosition();
    const Decoded& d = DecodedAt(start);
    // A user call in it: what comes before the call, where that is all.
    // (Observed, the frames read it all: these steps report nothing.)
    if (!d.ok) return !Observe::Armed() && StartBeforeCall(stack, receiver, start);
    const int pos = d.end;
    // A lone operand gains nothing.
    if (d.operators == 0 && pos - start < 3) return false;
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    const int n = static_cast<int>(records.size());
    const Token& end = records[static_cast<size_t>(pos)];
    const Token& after = pos + 1 < n ? records[static_cast<size_t>(pos + 1)] : ComponentsDetail::nilRecord;
    if (!EndsExpression(receiver, end, after, d.topLevelOperator)) return false;
    // Observed: only where the frames would report no record after this one.
    const bool observed = Observe::Armed();
    if (observed && !RecordsOnOneRow(start, pos)) return false;
    Token result;
    long long number;
    bool computed;
    if (!Evaluate(d, result, number, computed)) return false;
    if (computed) NumberToken(number, result);

    // Committed: the rows read are recorded as the token-by-token reading would.
    RecordRows(records, start, pos);
    if (observed) ObserveReads(start, pos);
    stack.RegistStack(STK_VALUE, std::move(result));
    GoOnAfter(receiver, d.topLevelOperator, pos);
    return true;
}

// The value of the expression at record start, ending at record end, as the
// frames would compute it (a lone literal or name included); false where the
// ordinary reading must run.
bool ValueOrNumberOfExpression(int start, int& end, Token& result, long long& number, bool& computed) {
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    const int n = static_cast<int>(records.size());
    if (start >= n) return false;
    const Token& first = records[static_cast<size_t>(start)];
    const Token& next = start + 1 < n ? records[static_cast<size_t>(start + 1)] : ComponentsDetail::nilRecord;
    // A lone literal or name followed by a word that is not an operator.
    if (next.kind != Kind::OPERATOR && !IsKeyword(next, L"..")) {
        switch (first.kind) {
            case Kind::NUMBER:
            case Kind::STRING:
            case Kind::NIL:
            case Kind::BOOL:
                end = start + 1;
                result = first;
                computed = false;
                return true;
            case Kind::TOKEN:
                // A table read is a decoded program below.
                if (IsKeyword(next, L"[") || IsKeyword(next, L".")) break;
                if (!NameIsPlainRead(next) || next.kind == Kind::KEYWORD) return false;
                end = start + 1;
                computed = false;
                return LoneNameValue(start, result);
            default:
                break;
        }
    }
    const Decoded& d = DecodedAt(start);
    if (!d.ok || (d.operators == 0 && d.end - start < 3)) return false;
    if (!Evaluate(d, result, number, computed)) return false;
    end = d.end;
    return true;
}

int PlannedAssignmentValue(int pos, int& end, Token& result, long long& number, bool& computed,
                           VarSlot*& target) {
    Decoded* at = &DecodedAt(pos);
    if (at->plan == PLAN_UNKNOWN) {
        PlanAssignment(pos);
        at = &DecodedAt(pos);
    }
    if (at->plan != PLAN_PROGRAM) return 0;
    const Decoded& d = cache.pool[at->valueIndex];
    if (!Evaluate(d, result, number, computed)) return -1;
    end = d.end;
    target = &at->slot;
    return 1;
}

bool LoneNameValue(int pos, Token& result) {
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    if (pos < 0 || static_cast<size_t>(pos) >= records.size()) return false;
    const Token& name = records[static_cast<size_t>(pos)];
    if (name.kind != Kind::TOKEN) return false;
    // Read from the variable: the numbers held aside are written first.
    if (Held::count) Held::FlushAll();
    if (const Field* f = FindVariableCached(name.text, DecodedAt(pos).slot)) {
        // Observed, a file or a text box is read once, by the frames.
        if (Observe::Armed() && (f->value.kind == Kind::FILE || f->value.kind == Kind::TEXTBOX)) return false;
        result = ResolveValue(*f);
    } else {
        result = Token();
    }
    return true;
}

bool ValueOfExpression(int start, int& end, Token& result) {
    long long number;
    bool computed;
    if (!ValueOrNumberOfExpression(start, end, result, number, computed)) return false;
    if (computed) NumberToken(number, result);
    return true;
}

bool TruthOfExpression(int start, int& end, bool& truth) {
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    const int n = static_cast<int>(records.size());
    if (start >= n) return false;
    const Token& first = records[static_cast<size_t>(start)];
    const Token& next = start + 1 < n ? records[static_cast<size_t>(start + 1)] : ComponentsDetail::nilRecord;
    const bool lone = next.kind != Kind::OPERATOR && !IsKeyword(next, L"..") &&
                      (first.kind == Kind::NUMBER || first.kind == Kind::STRING || first.kind == Kind::NIL ||
                       first.kind == Kind::BOOL || first.kind == Kind::TOKEN);
    if (lone) {
        Token value;
        if (!ValueOfExpression(start, end, value)) return false;
        truth = IsTrue(value);
        return true;
    }
    // The decoded program ValueOfExpression would run, without writing its value.
    const Decoded& d = DecodedAt(start);
    if (!d.ok || (d.operators == 0 && d.end - start < 3)) return false;
    Val v;
    if (!Run(d, v)) return false;
    // A computed number is written canonically: its text is "0" exactly when it is 0.
    truth = v.token ? IsTrue(*v.token) : v.number != 0;
    end = d.end;
    return true;
}

VarSlot& SlotAt(int position) { return DecodedAt(position).slot; }

bool HoldsNumbersAt(int position) { return !DecodedAt(position).storesDirectly; }

void StoreNumbersDirectlyAt(int component, int position) {
    if (component == currentComponent) DecodedAt(position).storesDirectly = true;
}

int SkipToBranchDecoded() {
    const int to = Code::Landing(true);
    if (to >= 0) {
        Components::CurrentComponent().startPosition = to;
        return Code::BranchAnswer(to);
    }
    // A scan that reports an error finds the variables holding their values.
    if (Held::count) Held::FlushAll();
    return Code::SkipToBranch();
}

}  // namespace Engine
