// Whole statements carried out in one step from the decoded records, beside
// the token-by-token reading through the frames.
//
// Each path is taken only where reading the statement token by token
// provably ends in the same state: the same calls into the variable store,
// the tables and the built-ins, in the same order, with the same values, and
// the position after the statement's last record. The current scope's stack
// must hold nothing the statement's frames would meet (no frame, or a
// function's base frame), and no group section may be open in the scope (the
// frames record every row read there). Anything else declines before
// changing anything, and the ordinary reading runs from the same record.
// Errors are left to the ordinary reading, or raised by the same call at the
// same record (the line's end, where the frames reduce the statement).
// In an observed run a path reports to the observer what the frames report
// (FastObserve.h), records and line ends included, or declines.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine/BuiltinCall.h"
#include "engine/Code.h"
#include "engine/Engine.h"
#include "engine/FastCalls.h"
#include "engine/FastObserve.h"
#include "engine/HeldNumbers.h"
#include "frontend/Components.h"
#include "runtime/TableStore.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/Trace.h"
#include "engine/Observer.h"

using namespace ContainerControl;

namespace Held {

Number numbers[kMax];
int count = 0;
// Inside ChainStatements: its assignments may hold numbers aside.
bool active = false;

bool Rewrite(const Field* f, int32_t value, int position) {
    for (int k = 0; k < count; ++k) {
        Number& n = numbers[k];
        if (n.place.field != f) continue;
        if (n.saves != topLevelSaves) {
            // The top level was saved since the last write: it saw this value.
            n.saved = n.value;
            n.heldAtSave = true;
            n.saves = topLevelSaves;
        }
        n.value = value;
        n.used = true;
        n.position = position;
        return true;
    }
    return false;
}

bool Write(const NumberPlace& place, int32_t value, int position) {
    if (Rewrite(place.field, value, position)) return true;
    if (count == kMax) return false;
    Number& n = numbers[count++];
    n.place = place;
    n.value = value;
    n.saves = topLevelSaves;
    n.heldAtSave = false;
    n.component = currentComponent;
    n.position = position;
    n.used = false;
    return true;
}

namespace {
// Readers recognise a held number by its field: no field may have moved
// while numbers were held (checked before the first of them is written).
void CheckPlaces() {
#ifdef QUENLOFT_CHECK_REMEMBERED
    for (int k = 0; k < count; ++k) {
        const NumberPlace& p = numbers[k].place;
        if (p.index >= p.scope->vars->Count() || &p.scope->vars.get()[p.index] != p.field) {
            std::fprintf(stderr, "a number held aside lost its variable\n");
            std::abort();
        }
    }
#endif
}

void Flush(const Number& n) {
    // Held for nothing: its assignment stores directly from now on.
    if (!n.used) Engine::StoreNumbersDirectlyAt(n.component, n.position);
    if (n.saves != topLevelSaves) FlushNumber(n.place, n.value, true, n.value, false);
    else FlushNumber(n.place, n.value, n.heldAtSave, n.saved, true);
}
}  // namespace

void FlushAll() {
    CheckPlaces();
    for (int k = 0; k < count; ++k) Flush(numbers[k]);
    count = 0;
}

void FlushScope(const Scope* s) {
    int first = 0;
    while (first < count && numbers[first].place.scope != s) ++first;
    if (first == count) return;
    CheckPlaces();
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        if (numbers[k].place.scope == s) Flush(numbers[k]);
        else numbers[kept++] = numbers[k];
    }
    count = kept;
}

}  // namespace Held

namespace {

const std::vector<Token>& Records() { return Components::CurrentComponent().records.Items(); }

const Token& RecordAt(const std::vector<Token>& records, int i) {
    if (i < 0 || i >= static_cast<int>(records.size())) return ComponentsDetail::nilRecord;
    return records[static_cast<size_t>(i)];
}

// The decoded word of record i of the current component; W_NONE beyond its
// records.
[[gnu::always_inline]] inline uint8_t WordAt(const Code::Decoded& code, int i) {
    return static_cast<size_t>(static_cast<unsigned>(i)) < code.word.size() ? code.word[static_cast<size_t>(i)]
                                                                             : uint8_t(Code::W_NONE);
}

// Nothing on the stack that a statement's frames would meet.
bool CleanStack(const StackComponent& stack) {
    if (!stack.HasFrame()) return true;
    return !stack.Top().Empty() && stack.Top().Head().kind == STK_FRAME;
}

[[gnu::always_inline]] inline bool Quiet(const Scope& scope) { return scope.groups->activeGroups.empty(); }

// The field a bare name at record pos reads, found through the record's
// remembered slot; nullptr for a qualified name (read otherwise) or an
// undefined one.
const Field* BareField(const std::vector<Token>& records, int pos) {
    const Token& t = RecordAt(records, pos);
    if (NameHasQualifier(t.text)) return nullptr;
    return FindVariableCached(t.text, Engine::SlotAt(pos));
}

// A lone literal or a plain name read as the frames push it as an operand
// (the record at pos, followed by next).
bool LoneOperand(const std::vector<Token>& records, int pos, Token& value) {
    const Token& t = RecordAt(records, pos);
    const Token& next = RecordAt(records, pos + 1);
    switch (t.kind) {
        case Kind::NUMBER:
        case Kind::STRING:
        case Kind::NIL:
        case Kind::BOOL:
            value = t;
            return true;
        case Kind::TOKEN: {
            if (next.kind == Kind::OPERATOR || next.kind == Kind::KEYWORD) {
                // Only the end of the operand may follow: a call, a field,
                // a group name or an assignment is read otherwise.
                if (!(IsKeyword(next, L")") || IsKeyword(next, L".."))) return false;
            }
            if (next.kind == Kind::STATEMENT && Eq(next.text, L"in")) return false;
            if (NameHasQualifier(t.text)) {
                value = ReadVariable(t.text);
            } else {
                const Field* f = BareField(records, pos);
                value = f ? ResolveValue(*f) : Token();
            }
            return true;
        }
        default:
            return false;
    }
}

// A name whose reading does more than give a value (a file is read, a text
// box asked): the frames must read it.
bool ActiveName(const std::vector<Token>& records, int pos) {
    if (RecordAt(records, pos).kind != Kind::TOKEN) return false;
    const Field* f = BareField(records, pos);
    return f && (f->value.kind == Kind::FILE || f->value.kind == Kind::TEXTBOX);
}

// Built-ins that only compute a value from their one argument.
bool PureBuiltin(const std::wstring& name) {
    return Eq(name, L"ToString") || Eq(name, L"ToNumber") || Eq(name, L"Len") || Eq(name, L"GetType");
}

// "A .. B" on one line up to its end, A and B lone operands or B a pure
// built-in of one lone argument: the concatenation built-in's value. The
// built-ins run with the position on the record where the frames call them.
bool Concatenation(const std::vector<Token>& records, int start, int& end, Token& result) {
    Token a, b;
    const Token& first = RecordAt(records, start);
    const Token& dots = RecordAt(records, start + 1);
    if (!IsKeyword(dots, L"..")) return false;
    if (first.kind == Kind::TOKEN && NameHasQualifier(first.text)) return false;
    const Token& right = RecordAt(records, start + 2);
    int after = start + 3;
    bool call = false;
    if (right.kind == Kind::INTERNALS) {
        if (!PureBuiltin(right.text) || !IsKeyword(RecordAt(records, start + 3), L"(") ||
            !IsKeyword(RecordAt(records, start + 5), L")"))
            return false;
        if (ActiveName(records, start + 4)) return false;
        call = true;
        after = start + 6;
    }
    if (RecordAt(records, after).kind != Kind::EOL) return false;
    if (ActiveName(records, start)) return false;
    if (!LoneOperand(records, start, a)) return false;
    // The two built-ins of "A .. ToString(n)" are computed here where they
    // would neither report an error nor write a trace line; otherwise they
    // run as the frames call them.
    const bool quiet = !TraceOn(2);
    if (call) {
        Token arg;
        if (!LoneOperand(records, start + 4, arg)) return false;
        SetPosition(start + 5);
        if (quiet && Eq(right.text, L"ToString") && arg.kind == Kind::NUMBER) {
            b = std::move(arg);
            b.kind = Kind::STRING;
        } else {
            StackArray args;
            args.Append(STK_BUILTIN, right);
            args.Append(STK_VALUE, std::move(arg));
            b = Engine::RunBuiltin(args);
        }
    } else {
        if (ActiveName(records, start + 2)) return false;
        if (!LoneOperand(records, start + 2, b)) return false;
    }
    SetPosition(after);
    end = after;
    if (quiet && a.kind == Kind::STRING && b.kind == Kind::STRING) {
        result = Token(Kind::STRING, a.text + b.text);
        return true;
    }
    StackArray args;
    args.Append(STK_BUILTIN, Token(Kind::KEYWORD, L"..", dots.row));
    args.Append(STK_VALUE, std::move(a));
    args.Append(STK_VALUE, std::move(b));
    result = Engine::RunBuiltin(args);
    return true;
}

// "{ }" ending the line: the empty table its constructor makes (a new
// table in tempTables, as "{" makes it), its value the TABLE the closing
// "}" leaves. Callers carry out their statement once this is made.
bool EmptyConstructor(const std::vector<Token>& records, int start, int& end, Token& value) {
    const Token& open = RecordAt(records, start);
    if (!IsKeyword(open, L"{") || !IsKeyword(RecordAt(records, start + 1), L"}") ||
        RecordAt(records, start + 2).kind != Kind::EOL)
        return false;
    const int id = Tables::NewTableId();
    Tables::CreateTempTable(id);
    value = Token(Kind::TABLE, IntText(id), open.row);
    end = start + 2;
    return true;
}

// The value of what follows "=" up to the line's end; a computed number is
// given as its integer (computed true) for a caller that writes its text
// where it goes.
bool LineValueOrNumber(const std::vector<Token>& records, int start, int& end, Token& value,
                       long long& number, bool& computed) {
    const Token& first = RecordAt(records, start);
    if (first.kind == Kind::EOL) return false;
    if (EmptyConstructor(records, start, end, value)) {
        computed = false;
        return true;
    }
    if (IsKeyword(RecordAt(records, start + 1), L"..")) {
        computed = false;
        if ((first.kind == Kind::TOKEN || first.kind == Kind::STRING || first.kind == Kind::NUMBER ||
             first.kind == Kind::NIL || first.kind == Kind::BOOL) &&
            Concatenation(records, start, end, value))
            return true;
        // Longer chains: a decoded program (which declines before anything
        // changes where it cannot run them).
    }
    if (!Engine::ValueOrNumberOfExpression(start, end, value, number, computed)) return false;
    return RecordAt(records, end).kind == Kind::EOL;
}

// The value of what follows "=" up to the line's end.
bool LineValue(const std::vector<Token>& records, int start, int& end, Token& value) {
    long long number;
    bool computed;
    if (!LineValueOrNumber(records, start, end, value, number, computed)) return false;
    if (computed) {
        value.row = 0;
        value.aux = 0;
        value.kind = Kind::NUMBER;
        IntTextInto(number, value.text);
    }
    return true;
}

// A statement's frame raised for a value read token by token, starting at
// record start: the value's start taken by the expression paths where they
// can (a program up to a user call), or else read next by the frames.
void ValueFromFrames(int start) {
    SetPosition(start);
    if (!Engine::TryExpressionShortcut()) SetPosition(start - 1);
}

// NAME = NAME .. X, X a text literal or another plain name, both texts: the
// concatenation built-in's value stored into NAME is NAME's text with X's
// appended, so it is appended in place (no copy of a growing text). Declines
// where the built-in would report an error, trace, or read another variable
// than the one assigned.
bool AppendToSelf(const std::vector<Token>& records, const Token& name, int pos) {
    if (!IsKeyword(RecordAt(records, pos + 3), L"..")) return false;
    const Token& first = RecordAt(records, pos + 2);
    const Token& right = RecordAt(records, pos + 4);
    if (first.kind != Kind::TOKEN || first.text != name.text ||
        RecordAt(records, pos + 5).kind != Kind::EOL || TraceOn(2))
        return false;
    if (NameHasQualifier(name.text)) return false;
    const Field* read = FindVariableCached(first.text, Engine::SlotAt(pos + 2));
    if (!read || read->value.kind != Kind::STRING) return false;
    const std::wstring* tail = nullptr;
    if (right.kind == Kind::STRING) {
        tail = &right.text;
    } else if (right.kind == Kind::TOKEN && right.text != name.text &&
               !NameHasQualifier(right.text)) {
        const Field* f = FindVariableCached(right.text, Engine::SlotAt(pos + 4));
        if (!f || f->value.kind != Kind::STRING) return false;
        tail = &f->value.text;
    } else {
        return false;
    }
    if (!AppendInPlace(name.text, *tail, Engine::SlotAt(pos), read)) return false;
    SetPosition(pos + 5);
    return true;
}

// NAME = value
bool Assignment(const Token& name, int pos) {
    int end;
    // One field reused from statement to statement: the value's text swaps
    // with the variable's old text, so a loop's assignments stop allocating
    // once the texts have their size.
    static Field scratch;
    long long number;
    bool computed;
    // The shape of the line decided at its first visit: an expression's
    // program runs without the checks of the general path.
    VarSlot* target = nullptr;
    const int planned = Engine::PlannedAssignmentValue(pos, end, scratch.value, number, computed, target);
    if (planned < 0) return false;
    if (planned == 0) {
        // Read and written below through the variables themselves.
        if (Held::count) Held::FlushAll();
        const std::vector<Token>& records = Records();
        // Observed, the text appended to is reported whole: the general path.
        if (!Observe::Armed() && AppendToSelf(records, name, pos)) return true;
        if (!LineValueOrNumber(records, pos + 2, end, scratch.value, number, computed)) {
            // Read token by token (a user call in it): the assignment's frame
            // as the name's dispatch raises it, then the value from its start.
            // (Observed, the frames read it all: these steps report nothing.)
            if (Observe::Armed() || RecordAt(records, pos + 2).kind == Kind::EOL) return false;
            StackComponent& stack = CurrentScope().stack;
            stack.RaiseLastStacks(STK_ASSIGN, name);
            stack.Top().Head().token.aux = Engine::AssignPositionMark(pos);
            ValueFromFrames(pos + 2);
            return true;
        }
        // Decoding the value may have moved the decoded records.
        target = &Engine::SlotAt(pos);
    }
    SetPosition(end);
    if (Observe::Armed()) {
        // What the frames report: the value's reads, then the write.
        Engine::ObserveReads(pos + 2, end);
        if (computed) Engine::ObserveNumberWrite(name.text, number);
        else Engine::ObserveWrite(name.text, scratch.value);
    }
    if (computed && Held::active && number >= INT32_MIN && number <= INT32_MAX) {
        // Held already: the place is the one the target's name reads.
        if (Held::count && Held::Rewrite(FindVariableCached(name.text, *target), static_cast<int32_t>(number), pos))
            return true;
        NumberPlace place;
        if (Engine::HoldsNumbersAt(pos) && NumberPlaceCached(name.text, *target, place) &&
            Held::Write(place, static_cast<int32_t>(number), pos))
            return true;
    }
    // Written into the variable: none held aside may be written over it later.
    if (Held::count) Held::FlushAll();
    if (computed) {
        // A computed number is written straight into the variable where its
        // place is known; otherwise it goes the usual way as a token.
        if (StoreNumberCached(name.text, number, name.row, *target)) return true;
        scratch.value.row = 0;
        scratch.value.aux = 0;
        scratch.value.kind = Kind::NUMBER;
        IntTextInto(number, scratch.value.text);
    }
    AssignText(scratch.name, name.text);
    AssignVariableCached(std::move(scratch), name.row, *target);
    return true;
}

// local NAME = value
bool LocalDefinition(int pos) {
    const std::vector<Token>& records = Records();
    const Token& name = RecordAt(records, pos + 1);
    if (name.kind != Kind::TOKEN || WordAt(Code::Current(), pos + 2) != Code::O_ASSIGN) return false;
    int end;
    Token value;
    if (!LineValue(records, pos + 3, end, value)) {
        // Read token by token: the definition's frame as the recogniser
        // raises it (a missing value is its error), then the value.
        // (Observed, the frames read it all: these steps report nothing.)
        if (Observe::Armed() || RecordAt(records, pos + 3).kind == Kind::EOL) return false;
        CurrentScope().stack.RaiseLastStacks(STK_LOCAL, name);
        ValueFromFrames(pos + 3);
        return true;
    }
    SetPosition(end);
    if (Observe::Armed()) {
        Engine::ObserveReads(pos + 3, end);
        Engine::ObserveWrite(name.text, value);
    }
    DeclareLocal(Field(name.text, std::move(value)), name.row);
    return true;
}

// NAME [ KEY ] = value: the access frame the recognisers would build,
// applied by the same reduction.
// The keys and the entry of a table write, written over from one write to
// the next (their texts allocate nothing once their storage is big
// enough). A write taken while another one computes its value (a built-in
// that runs a script) takes storage of its own.
struct WriteScratch {
    Token keys[8];
    Field entry;
};
WriteScratch writeScratch;
int writesOpen = 0;

bool TableWrite(const Token& name, int pos) {
    const std::vector<Token>& records = Records();
    const Code::Decoded& code = Code::Current();
    std::unique_ptr<WriteScratch> own;
    WriteScratch* scratch = &writeScratch;
    if (writesOpen > 0) {
        own = std::make_unique<WriteScratch>();
        scratch = own.get();
    }
    struct Open {
        Open() { ++writesOpen; }
        ~Open() { --writesOpen; }
    } open;
    // The keys up to "=": "[ KEY ]" (a literal or a name) or ". NAME", as
    // the recognisers read them, in order.
    Token* const keys = scratch->keys;
    int count = 0;
    int at = pos + 1;
    for (;;) {
        const uint8_t w = WordAt(code, at);
        if (w == Code::O_ASSIGN) break;
        if (count == 8) return false;
        Token& key = keys[count++];
        if (w == Code::K_BRACKET_OPEN) {
            const Token& keyRecord = RecordAt(records, at + 1);
            if (WordAt(code, at + 2) != Code::K_BRACKET_CLOSE) return false;
            if (keyRecord.kind == Kind::TOKEN) {
                if (NameHasQualifier(keyRecord.text)) return false;
                const Field* f = FindVariableCached(keyRecord.text, Engine::SlotAt(at + 1));
                // (Neither a file nor a text box: the value is the field's own.)
                if (!f || f->value.kind == Kind::FILE || f->value.kind == Kind::TEXTBOX) return false;
                key = f->value;
            } else if (keyRecord.kind == Kind::NUMBER || keyRecord.kind == Kind::STRING) {
                key = keyRecord;
            } else {
                return false;
            }
            at += 3;
        } else if (w == Code::K_DOT) {
            const Token& field = RecordAt(records, at + 1);
            if (field.kind != Kind::TOKEN || NameHasQualifier(field.text)) return false;
            key = field;
            at += 2;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    const int start = at + 1;
    const Token& first = RecordAt(records, start);
    if (first.kind == Kind::EOL || IsKeyword(RecordAt(records, start + 1), L"..")) return false;
    int end;
    Token& value = scratch->entry.value;
    if (!EmptyConstructor(records, start, end, value) &&
        (!Engine::ValueOfExpression(start, end, value) || RecordAt(records, end).kind != Kind::EOL)) {
        // Read token by token (a user call in it): the access frame as the
        // recognisers leave it before the value, then the value. (Observed,
        // the frames read it all: these steps report nothing.)
        if (Observe::Armed()) return false;
        StackComponent& stack = CurrentScope().stack;
        stack.RaiseLastStacks(StackEntry(STK_TABLE_REF_READY, name));
        for (int k = 0; k + 1 < count; ++k) stack.RegistStack(STK_TABLE_KEY, std::move(keys[k]));
        stack.RegistStack(STK_ASSIGN, std::move(keys[count - 1]));
        ValueFromFrames(start);
        return true;
    }
    // Observed: the keys' reads, then the value's, as the frames read them;
    // the write is reported where the entry is stored.
    const bool observed = Observe::Armed();
    if (observed) {
        Engine::ObserveKeyReads(pos + 1, at);
        Engine::ObserveReads(start, end);
    }
    // The reduction of that frame looks the table up by name, enters each
    // key but the last (a table there), stores the entry, and deletes the
    // frame. Done here directly where the lookup finds a bare name holding
    // a table that exists, every key entered holds a table, and the value is
    // not a table (which would have to move next to its new holder):
    // otherwise the frames run, and raise any error themselves.
    const Field* holder = !NameHasQualifier(name.text)
                              ? FindVariableCached(name.text, Engine::SlotAt(pos))
                              : nullptr;
    if (holder && holder->value.kind == Kind::TABLE && value.kind != Kind::TABLE) {
        int id = TextToInt(holder->value.text);
        bool found = true;
        for (int k = 0; k + 1 < count && found; ++k) {
            TableLoc loc = Tables::FindTable(id);
            if (!loc) {
                found = false;
                break;
            }
            const EntryArray& entries = loc.Get().entries;
            const int i = entries.Find(keys[k].text);
            if (i < 0 || entries.KindAt(i) != Kind::TABLE) {
                found = false;
                break;
            }
            int32_t child;
            if (entries.IntegerValueAt(i, child)) id = child;
            else id = TextToInt(entries.ValueAt(i).text);
        }
        TableLoc loc;
        if (found && (loc = Tables::FindTable(id))) {
            SetPosition(end);
            ++stackEpoch;  // the frame's pushes count as a change of the stack
            if (observed) {
                // As the frame's application reports it: NAME.KEY... and the value.
                std::wstring dotted = name.text;
                for (int k = 0; k < count; ++k) dotted += L'.' + keys[k].text;
                Engine::ObserveWrite(dotted, value);
                // (The observer may have read tables since: looked up again.)
                Tables::SetEntry(id, Field(std::move(keys[count - 1].text), std::move(value)), std::wstring());
            } else {
                Field& entry = scratch->entry;
                AssignText(entry.name, keys[count - 1].text);
                entry.source.clear();
                Tables::SetEntryAt(loc, std::move(entry));
            }
            return true;
        }
    }
    StackComponent& stack = CurrentScope().stack;
    stack.RaiseLastStacks(StackEntry(STK_TABLE_REF_READY, name));
    for (int k = 0; k + 1 < count; ++k) stack.RegistStack(STK_TABLE_KEY, std::move(keys[k]));
    stack.RegistStack(STK_ASSIGN, std::move(keys[count - 1]));
    stack.RegistStack(STK_VALUE, std::move(value));
    SetPosition(end);
    Engine::Reduce(0);
    return true;
}

// return value: the return frame the recogniser would build, with its one
// value, reduced at the line's end as the frames would.
bool Return(const Token& t, int pos) {
    const std::vector<Token>& records = Records();
    int end;
    Token value;
    // A value that starts with a call (a name before "(") is never one
    // LineValue computes: asked only otherwise.
    const bool call = RecordAt(records, pos + 1).kind == Kind::TOKEN && WordAt(Code::Current(), pos + 2) == Code::K_OPEN;
    if (call || !LineValue(records, pos + 1, end, value)) {
        // A value the frames read (a call in it): the return frame the
        // recogniser would push, read on from the next record.
        CurrentScope().stack.RaiseLastStacks(STK_STATEMENT, Engine::ReturnWord(t.row));
        return true;
    }
    if (Observe::Armed()) Engine::ObserveReads(pos + 1, end);
    if (Engine::TryReturnFastPath(value)) return true;
    StackComponent& stack = CurrentScope().stack;
    stack.RaiseLastStacks(STK_STATEMENT, Engine::ReturnWord(t.row));
    stack.RegistStack(STK_VALUE, std::move(value));
    SetPosition(end);
    Engine::Reduce(0);
    return true;
}

// The record after the position is a line end that would change nothing
// (no frame on the current scope's stack for it to reduce, no tool watching
// each record, no group recording its row): the position moves onto it, so
// the interpreter's next step reads the record after it.
void PassQuietLineEnd() {
    if (!Components::HasCurrent()) return;
    Component& component = Components::CurrentComponent();
    const std::vector<Token>& records = component.records.Items();
    const size_t n = records.size();
    size_t at = static_cast<size_t>(component.startPosition + 1);
    if (at >= n || records[at].kind != Kind::EOL) return;
    const Scope& scope = CurrentScope();
    // The line's end changes nothing when no frame is open, or when the
    // top one is a call's base frame (a statement of a function body).
    if (scope.stack.HasFrame() && scope.stack.HeadKind() != STK_FRAME) return;
    const GroupRegistry* groups = scope.groups.Peek();
    if (groups && groups->NeedsRow(records[at].row)) return;
    component.startPosition = static_cast<int>(at);
    // Observed, each line end is reported as the interpreter's step reports it.
    if (Observe::Armed()) Observe::OnRecord(records[at]);
    // Nor do the ends of the empty lines after it: passed within the
    // statement's step too.
    while (++at < n && records[at].kind == Kind::EOL) {
        if (groups && groups->NeedsRow(records[at].row)) return;
        component.startPosition = static_cast<int>(at);
        if (Observe::Armed()) Observe::OnRecord(records[at]);
    }
}

// An if header whose condition is read token by token (a user call in it):
// the statement frame the frames push for "if", then the condition from its
// start.
[[gnu::noinline]] bool IfFrame(int pos) {
    const std::vector<Token>& records = Records();
    // (Observed, the frames read it all: these steps report nothing.)
    if (Observe::Armed() || RecordAt(records, pos + 1).kind == Kind::EOL) return false;
    StackComponent& stack = CurrentScope().stack;
    stack.RaiseLastStacks(STK_STATEMENT, RecordAt(records, pos));
    Token& word = stack.Top().Head().token;
    word.kind = Kind::STATEMENT;
    word.aux = 0;
    ValueFromFrames(pos + 1);
    return true;
}

// if condition then
[[gnu::always_inline]] inline bool IfHeader(int pos) {
    int end;
    bool truth;
    if (!Engine::TruthOfExpression(pos + 1, end, truth)) return IfFrame(pos);
    if (WordAt(Code::Current(), end) != Code::W_THEN) return false;
    if (Observe::Armed()) Engine::ObserveReads(pos + 1, end);
    SetPosition(end);
    if (truth) {
        AddScope();
        PassQuietLineEnd();
        return true;
    }
    const int answer = Engine::SkipToBranchDecoded();
    if (answer == 1) {
        CurrentScope().stack.RaiseLastStacks(StackEntry(STK_STATEMENT, Token(Kind::STATEMENT, L"elseif")));
    } else if (answer == 2) {
        AddScope();
    }
    PassQuietLineEnd();
    return true;
}

// "then" after a condition the frames read (a user call in it): the if or
// elseif frame holding the condition's value, run as the frames run it
// untraced (RecogniseThen), and the line's end after it passed.
[[gnu::noinline]] bool ThenOfFrame(Scope& scope) {
    StackComponent& stack = scope.stack;
    if (!Quiet(scope) || !stack.HasFrame()) return false;
    const StackArray& f = stack.Top();
    if (f.Count() != 2 || f.Head().kind != STK_STATEMENT) return false;
    const std::wstring& word = f.Head().token.text;
    if (!Eq(word, L"if") && !Eq(word, L"elseif")) return false;
    bool elseif = false;
    if (IsTrue(f[1].token)) {
        AddScope();
    } else {
        const int answer = Engine::SkipToBranchDecoded();
        if (answer == 1) elseif = true;
        else if (answer == 2) AddScope();
    }
    stack.DeleteLastStacks();
    if (elseif) stack.RaiseLastStacks(StackEntry(STK_STATEMENT, Token(Kind::STATEMENT, L"elseif")));
    PassQuietLineEnd();
    return true;
}

// "else" or "elseif" reached at the end of a branch that ran: the branch's
// scope closes and the position goes to the block's "end", whose block is
// then closed (LeaveBranch).
bool LeaveBranch() {
    if (CurrentContainer().scopes.size() <= 1) return false;
    if (Held::count) Held::FlushAll();
    DelScope();
    Code::SkipToEnd();
    PassQuietLineEnd();
    return true;
}

// What "do" at record doAt does with the loop frame on top of stack: its
// position appended (marked as "do" marks it) and the frame's first test
// there: the body's scope opened after "do", or the frame gone and the
// position on the loop's "end".
void StartLoop(StackComponent& stack, int doAt, int (*test)(StackArray&)) {
    Token doPosition(Kind::NUMBER, IntText(doAt));
    doPosition.aux = kDoMark;
    stack.RegistStack(STK_VALUE, std::move(doPosition));
    SetPosition(doAt);
    if (test(stack.Top()) == 0) {
        CurrentScope().stack.DeleteLastStacks();
        Code::SkipToEnd();
    }
    PassQuietLineEnd();
}

// while condition do, the condition a lone operand or wholly in
// parentheses: the frame "while" and "do" make (the condition's value and
// the position of "do") and its first test (WhileTest): the body's scope
// opened after "do", or the frame gone and the position on the loop's "end".
bool WhileHeader(const Token& t, int pos) {
    if (Held::count) Held::FlushAll();
    const Code::Decoded& code = Code::Current();
    const int from = pos + 1;
    if (from >= code.Count()) return false;
    int close = from;
    if (code.word[static_cast<size_t>(from)] == Code::K_OPEN) {
        close = code.partner[static_cast<size_t>(from)];
        if (close < 0) return false;
    }
    if (WordAt(code, close + 1) != Code::W_DO) return false;
    int end;
    Token value;
    if (!Engine::ValueOfExpression(from, end, value) || end != close + 1) return false;
    if (Observe::Armed()) Engine::ObserveReads(from, end);
    StackComponent& stack = CurrentScope().stack;
    stack.RaiseLastStacks(STK_STATEMENT, Token(Kind::STATEMENT, L"while", t.row));
    stack.RegistStack(STK_VALUE, std::move(value));
    StartLoop(stack, end, Engine::WhileTest);
    return true;
}

// for NAME = first, limit [, step] do, each bound an expression the
// decoded programs evaluate: the assignment of first to NAME that "," makes,
// the frame "for" and "do" make (NAME, the limit, the step or 1, the
// position of "do") and its first test (ForTest). The bounds after first
// are read after the assignment by the frames: taken only where they do not
// read NAME, so all of them are evaluated before anything changes.
bool ForHeader(const Token& t, int pos) {
    const std::vector<Token>& records = Records();
    const Code::Decoded& code = Code::Current();
    const Token& name = RecordAt(records, pos + 1);
    if (name.kind != Kind::TOKEN || WordAt(code, pos + 2) != Code::O_ASSIGN) return false;
    if (NameHasQualifier(name.text)) return false;
    if (Held::count) Held::FlushAll();
    Token bounds[3];
    int starts[3], ends[3];  // where each bound is read
    int count = 0;
    int at = pos + 3;
    for (;;) {
        int end;
        if (count == 3) return false;
        if (RecordAt(records, at).kind == Kind::TOKEN && WordAt(code, at + 1) == Code::K_COMMA) {
            // A lone name before ",": its value, as the frames read it there.
            if (!Engine::LoneNameValue(at, bounds[count])) return false;
            end = at + 1;
        } else if (!Engine::ValueOfExpression(at, end, bounds[count])) {
            return false;
        }
        starts[count] = at;
        ends[count] = end;
        if (count > 0) {
            for (int k = at; k < end; ++k)
                if (records[static_cast<size_t>(k)].kind == Kind::TOKEN && records[static_cast<size_t>(k)].text == name.text)
                    return false;
        }
        ++count;
        const uint8_t w = WordAt(code, end);
        if (w == Code::W_DO) {
            at = end;
            break;
        }
        if (w != Code::K_COMMA) return false;
        at = end + 1;
        // The frames assign the first value to the counter at this ",",
        // before they read the other bounds: a counter that cannot take it
        // here (undefined: an error; a file: written) is left to them, so
        // that nothing in the later bounds is read first.
        if (count == 1) {
            const Field* counter = FindVariableCached(name.text, Engine::SlotAt(pos + 1));
            if (!counter || counter->value.kind == Kind::FILE || counter->value.kind == Kind::TEXTBOX) return false;
        }
    }
    if (count < 2) return false;
    // The first value is assigned as a number; anything else is left to the
    // frames (a table moves, a text fails the loop's first test).
    if (bounds[0].kind != Kind::NUMBER) return false;
    const Code::Decoded& again = Code::Current();
    (void)again;
    if (Observe::Armed()) {
        // The frames read the first value and assign it at the first ",",
        // then read the other bounds (which do not read the name).
        Engine::ObserveReads(starts[0], ends[0]);
        Engine::ObserveWrite(name.text, bounds[0]);
        for (int k = 1; k < count; ++k) Engine::ObserveReads(starts[k], ends[k]);
    }
    Field field(name.text, std::move(bounds[0]));
    AssignVariableCached(std::move(field), name.row, Engine::SlotAt(pos + 1));
    StackComponent& stack = CurrentScope().stack;
    stack.RaiseLastStacks(STK_STATEMENT, Token(Kind::STATEMENT, L"for", t.row));
    stack.RegistStack(STK_VALUE, name);
    stack.RegistStack(STK_VALUE, std::move(bounds[1]));
    stack.RegistStack(STK_VALUE, count == 3 ? std::move(bounds[2]) : Token(Kind::NUMBER, L"1"));
    StartLoop(stack, at, Engine::ForTest);
    return true;
}

// break or continue with nothing pending in the current scope: what the
// frames' reduction of its frame does (the scopes closed down to the
// innermost loop frame of the running call, the position on the loop's
// "end"; break removes the loop frame, continue goes on with the loop's
// step). Where no loop frame is found the frames report the error.
bool BreakContinue(bool isContinue) {
    if (CurrentScope().stack.HasFrame() || CurrentGroup() != -1) return false;
    Container& c = CurrentContainer();
    const std::vector<int>& bases = CallBaseDepths();
    const int base = bases.empty() ? 0 : bases.back();
    int found = -1;
    int posIndex = -1;
    for (int level = c.depth - 1; level >= base && found < 0; --level) {
        const StackComponent& stack = c.scopes[static_cast<size_t>(level)]->stack;
        if (!stack.HasFrame() || stack.Top().Empty() || stack.Top().Head().kind != STK_STATEMENT) continue;
        const std::wstring& word = stack.Top().Head().token.text;
        int k = -1;
        if (Eq(word, L"for") || Eq(word, L"foreach")) k = 4;
        else if (Eq(word, L"while")) k = 2;
        if (k >= 0 && stack.Top().Count() > k) {
            found = level;
            posIndex = k;
        }
    }
    if (found < 0) return false;
    if (Held::count) Held::FlushAll();
    while (CurrentContainer().depth > found) DelScope();
    Scope& scope = CurrentScope();
    SetPosition(TextToInt(scope.stack.Top()[posIndex].token.text));
    Code::SkipToEnd();
    if (isContinue) Expire::ExpireSwitch(&scope, 0);
    else scope.stack.DeleteLastStacks();
    PassQuietLineEnd();
    return true;
}

// A while frame the reduction would test now: complete, its last entry the
// position "do" appended.
bool CompleteWhile(const StackComponent& stack) {
    if (!stack.HasFrame()) return false;
    const StackArray& f = stack.Top();
    return f.Count() == 3 && f.Head().kind == STK_STATEMENT && Eq(f.Head().token.text, L"while") &&
           f[2].token.aux == kDoMark;
}

// A for frame the reduction would step now: complete, its last entry the
// position "do" appended.
bool CompleteFor(const StackComponent& stack) {
    if (!stack.HasFrame()) return false;
    const StackArray& f = stack.Top();
    return f.Count() == 5 && f.Head().kind == STK_STATEMENT && Eq(f.Head().token.text, L"for") &&
           f[4].token.aux == kDoMark;
}

// end of a block with nothing pending in it: the scope closes and the
// reduction goes on below it (a loop's step and test).
bool BlockEnd() {
    if (CurrentScope().stack.HasFrame()) return false;
    Container* running = ContainerControl::RunningContainer();
    if (!running || running->depth == 0) return false;
    Container& c = *running;
    StackComponent& outer = c.scopes[static_cast<size_t>(c.depth - 1)]->stack;
    // A loop's frame below the body (asked once: most blocks that end are
    // an if's).
    const bool frameBelow = outer.HasFrame();
    if (frameBelow && CompleteWhile(outer) && IsTrue(outer.Top()[1].token)) {
        // The loop goes on: what closing the body's scope and the test
        // (WhileTest: the position after "do", the body's scope opened
        // again) leave, with the scope renewed in place. Numbers held for
        // the body's own variables are written before they go.
        if (Held::count) Held::FlushScope(c.scopes[static_cast<size_t>(c.depth)].get());
        RenewTopScope();
        SetPosition(TextToInt(outer.Top()[2].token.text));
        PassQuietLineEnd();
        return true;
    }
    if (frameBelow && CompleteFor(outer)) {
        // The step and the test between the body's scope closing and its
        // opening again, with the scope emptied in place.
        if (Held::count) Held::FlushAll();
        const bool renewing = EmptyTopScopeForRenewal();
        if (!renewing) DelScope();
        const int r = Engine::ForStep(outer.Top(), renewing);
        if (r != 2 && r != 3) CurrentScope().stack.DeleteLastStacks();
        PassQuietLineEnd();
        return true;
    }
    if (Held::count) Held::FlushAll();
    DelScope();
    // The scope below is outer's.
    Scope& below = CurrentScope();
    if (frameBelow && CompleteWhile(below.stack)) {
        // What the reduction does with that frame: the test, which re-opens
        // the body's scope at "do", or the frame's removal.
        if (Engine::WhileTest(below.stack.Top()) == 0) below.stack.DeleteLastStacks();
    } else {
        Expire::ExpireSwitch(&below, 0);
    }
    PassQuietLineEnd();
    return true;
}

// An assignment, an if header or a block's end at the position, t its first
// record: what TryStatementFastPath does with it (false, changing nothing,
// where it declines). Other statements: false.
[[gnu::always_inline]] inline bool ChainedStatement(const Token& t) {
    if (!Engine::FastPathsAllowed()) return false;
    Scope& scope = CurrentScope();
    if (!CleanStack(scope.stack) || !Quiet(scope)) return false;
    const int pos = GetPosition();
    if (Observe::Armed() && !Engine::LineOnOneRow(pos)) return false;
    const Code::Decoded& code = Code::Current();
    if (t.kind == Kind::TOKEN) return WordAt(code, pos + 1) == Code::O_ASSIGN && Assignment(t, pos);
    switch (WordAt(code, pos)) {
        case Code::W_IF: return IfHeader(pos);
        case Code::W_END: return BlockEnd() || Engine::TryFunctionEnd();
        default: return false;
    }
}

// What ChainedStatement does with a statement whose kind ChainStatements
// has told already from its records.
enum ChainKind { CHAIN_ASSIGNMENT, CHAIN_IF, CHAIN_END, CHAIN_WHILE, CHAIN_FOR, CHAIN_LEAVE, CHAIN_BREAK, CHAIN_CONTINUE };
[[gnu::always_inline]] inline bool ChainedStatementOf(ChainKind kind, const Token& t) {
    if (!Engine::FastPathsAllowed()) return false;
    Scope& scope = CurrentScope();
    if (!CleanStack(scope.stack) || !Quiet(scope)) return false;
    if (Observe::Armed() && !Engine::LineOnOneRow(GetPosition())) return false;
    if (kind == CHAIN_ASSIGNMENT) return Assignment(t, GetPosition());
    switch (kind) {
        case CHAIN_IF: return IfHeader(GetPosition());
        case CHAIN_END: return BlockEnd();
        case CHAIN_WHILE: return WhileHeader(t, GetPosition());
        case CHAIN_FOR: return ForHeader(t, GetPosition());
        case CHAIN_LEAVE: return LeaveBranch();
        case CHAIN_BREAK: return BreakContinue(false);
        case CHAIN_CONTINUE: return BreakContinue(true);
        default: return false;
    }
}

// The chains' step at record at (t, the next record of component): made as
// the interpreter makes it (the stop request and the step budget asked by
// TakeStep, the position moved on) and run by run. False where the chain
// ends: a group section recording rows, the stop or the budget, or run
// declining (the step then given back, the position where the interpreter
// left it).
template <class Run>
[[gnu::always_inline]] inline bool ChainedStep(Component& component, int at, const Token& t, Run run) {
    if (CurrentScope().groups->NeedsRow(t.row)) return false;
    if (!Program::TakeStep()) return false;
    component.startPosition = at;
    // Observed: the record reported as the interpreter reports it before its
    // step (reported once: the interpreter's report of a row observed last
    // does nothing, should the step be handed back).
    if (Observe::Armed()) Observe::OnRecord(t);
    if (run(t)) return true;
    Components::CurrentComponent().startPosition = at - 1;
    Program::ReturnStep();
    return false;
}

// After an assignment, an if header or a block's end: the interpreter's
// next steps, for as long as each is another of them, without returning to
// it in between. Each step is made as the interpreter makes it: the position
// moves on, the stop request and the step budget are asked (TakeStep), and
// the record at the position is taken. Anything the interpreter would do
// more at a step hands it back before the step is made: the end of the
// records, a group section recording rows, a tool watching each record and
// step, a record these statements do not take (the step given back and the
// position where the interpreter left it).
// The numbers held aside by the chain written into their variables when it
// ends, however it ends.
struct HeldChain {
    // Observed, every value stays in its variable: a watch reads it there.
    HeldChain() { Held::active = !Observe::Armed(); }
    ~HeldChain() {
        Held::active = false;
        if (Held::count) Held::FlushAll();
    }
};

void ChainStatements() {
    HeldChain held;
    for (;;) {
        if (!Components::HasCurrent()) return;
        Component& component = Components::CurrentComponent();
        const int at = component.startPosition + 1;
        if (at < 0 || at >= component.records.Count()) return;
        const Token& t = component.records[at];
        // Only the shapes ChainedStatement takes are tried.
        const Code::Decoded& code = Code::Current();
        ChainKind kind;
        if (t.kind == Kind::TOKEN) {
            if (WordAt(code, at + 1) != Code::O_ASSIGN) return;
            kind = CHAIN_ASSIGNMENT;
        } else if (t.kind != Kind::STATEMENT) {
            return;
        } else {
            switch (code.word[static_cast<size_t>(at)]) {
                case Code::W_END: kind = CHAIN_END; break;
                case Code::W_IF: kind = CHAIN_IF; break;
                case Code::W_WHILE: kind = CHAIN_WHILE; break;
                case Code::W_FOR: kind = CHAIN_FOR; break;
                case Code::W_ELSE:
                case Code::W_ELSEIF: kind = CHAIN_LEAVE; break;
                case Code::W_BREAK: kind = CHAIN_BREAK; break;
                case Code::W_CONTINUE: kind = CHAIN_CONTINUE; break;
                default: return;
            }
        }
        if (!ChainedStep(component, at, t, [kind](const Token& r) { return ChainedStatementOf(kind, r); }))
            return;
    }
}

// A binary operator record: what the interpreter's step does with it where
// pushing it reduces nothing (the operator frame raised over the last value
// below); false, changing nothing, where it would ask for a reduction, where
// it would let the operator go, or for "not" (which the expression shortcut
// may take).
bool ChainedOperator(const Token& t, StackComponent& stack) {
    const int op = Engine::OperatorCodeOf(t.text);
    if (op == Engine::OP_NONE || op == Engine::OP_NOT) return false;
    if (!stack.HasFrame() || stack.HeadKind() == STK_FRAME) return false;
    if (Engine::PushOperatorOn(stack, t, op)) return false;
    return true;
}

// The top frame of the working stack is one a line's end may hand back at
// once: a return with its value, or an operator frame (on a return frame).
bool ReturnMayEnd(const StackComponent& stack) {
    if (!stack.HasFrame() || stack.Top().Empty()) return false;
    const StackEntry& head = stack.Top().Head();
    return head.kind == STK_OPERATOR || (head.kind == STK_STATEMENT && Eq(head.token.text, L"return"));
}

// After a call or a return taken whole: ChainStatements for the steps of
// calls and returns as well. A call's body then starts, and a return hands
// its value back, within the step that took the call or the return: the
// callee's first statements, a return whose value needs a call, the next
// call, and a line's end where a return's frames wait. Each step is made as
// the interpreter makes it (TakeStep), and anything else hands the step
// back, exactly as ChainStatements does; kept apart from it so that a loop's
// steps stay as they are.
[[gnu::noinline]] void ChainCallSteps() {
    if (!Components::HasCurrent()) return;
    // Calls and returns taken here stay in the script that runs (others
    // decline): the component is looked up once, and each step checks that
    // it is still the current one, as the interpreter does.
    const int current = ComponentsDetail::current;
    Component& component = Components::CurrentComponent();
    const Component* const all = ComponentsDetail::components.data();
    for (;;) {
        if (ComponentsDetail::current != current || ComponentsDetail::components.data() != all) return;
        const std::vector<Token>& records = component.records.Items();
        const int count = static_cast<int>(records.size());
        const int at = component.startPosition + 1;
        if (at < 0 || at >= count) return;
        const Token& t = records[static_cast<size_t>(at)];
        const Code::Decoded& code = Code::Current();
        enum { STATEMENT, CALL, RETURN, LINE_END, QUIET_END, OPERATOR } step;
        switch (t.kind) {
            case Kind::TOKEN: {
                const uint8_t next = WordAt(code, at + 1);
                if (next == Code::K_OPEN) step = CALL;
                else if (next == Code::O_ASSIGN) step = STATEMENT;
                else return;
                break;
            }
            case Kind::STATEMENT: {
                const uint8_t w = code.word[static_cast<size_t>(at)];
                if (w == Code::W_RETURN) step = RETURN;
                else if (w == Code::W_IF || w == Code::W_END) step = STATEMENT;
                else return;
                break;
            }
            case Kind::EOL: {
                const StackComponent& stack = CurrentScope().stack;
                if (ReturnMayEnd(stack)) step = LINE_END;
                // A line's end with no frame to reduce (a function's base
                // frame at most: after the end of an if skipped in a body):
                // the interpreter's step changes nothing.
                else if (CleanStack(stack)) step = QUIET_END;
                else return;
                break;
            }
            case Kind::OPERATOR:
                // A binary operator between a value and a call (a return's
                // fib(n - 1) + fib(n - 2)): its frame raised as the
                // interpreter raises it, and the call taken next.
                if (at + 2 >= count || records[static_cast<size_t>(at + 1)].kind != Kind::TOKEN ||
                    code.word[static_cast<size_t>(at + 2)] != Code::K_OPEN)
                    return;
                step = OPERATOR;
                break;
            default:
                return;
        }
        // The step as the interpreter makes it (ChainedStep, unrolled).
        Scope& scope = CurrentScope();
        if (scope.groups->NeedsRow(t.row)) return;
        if (!Program::TakeStep()) return;
        component.startPosition = at;
        bool taken;
        if (!Engine::FastPathsAllowedIn(component.runMode)) {
            taken = false;
        } else {
            // Observed: the record reported as in ChainedStep.
            const bool observed = Observe::Armed();
            if (observed) Observe::OnRecord(t);
            switch (step) {
                case CALL: taken = Engine::TryCallFastPath(t); break;
                case RETURN:
                    taken = CleanStack(scope.stack) && Quiet(scope) && (!observed || Engine::LineOnOneRow(at)) &&
                            Return(t, at);
                    break;
                case LINE_END: taken = Engine::TryLineEndReturn(); break;
                case QUIET_END: taken = true; break;
                case OPERATOR: taken = ChainedOperator(t, scope.stack); break;
                default: taken = ChainedStatement(t); break;
            }
        }
        if (taken) continue;
        component.startPosition = at - 1;
        Program::ReturnStep();
        return;
    }
}

// The end of a function's body: back in its caller, and the call's steps
// after it.
[[gnu::noinline]] bool EndOfBody() {
    if (!Engine::TryFunctionEnd()) return false;
    ChainCallSteps();
    return true;
}

}  // namespace

namespace Engine {

bool TryStatementFastPath(const Token& t) {
    if (t.kind == Kind::EOL) {
        if (!FastPathsAllowed() || !TryLineEndReturn()) return false;
        ChainCallSteps();
        return true;
    }
    if (t.kind != Kind::TOKEN && t.kind != Kind::STATEMENT) {
        // The ")" of a call whose arguments the frames read.
        if (t.kind != Kind::KEYWORD || !IsKeyword(t, L")") || !CurrentScope().stack.HeadIs(STK_CALL_ARGS) ||
            !FastPathsAllowed() || !TryCallFromFrames())
            return false;
        ChainCallSteps();
        return true;
    }
    if (!FastPathsAllowed()) return false;
    // t is the record at the position.
    const int pos = GetPosition();
    const Code::Decoded& code = Code::Current();
    const uint8_t next = WordAt(code, pos + 1);
    // A user call, wherever it stands.
    if (t.kind == Kind::TOKEN && next == Code::K_OPEN) {
        if (!TryCallFastPath(t)) return false;
        ChainCallSteps();
        return true;
    }
    Scope& scope = CurrentScope();
    if (t.kind == Kind::STATEMENT && WordAt(code, pos) == Code::W_THEN) {
        if (!ThenOfFrame(scope)) return false;
        ChainStatements();
        return true;
    }
    if (!CleanStack(scope.stack) || !Quiet(scope)) return false;
    // Observed: a statement whose records stand on more than one row has
    // records the frames would report in between (left to them).
    if (Observe::Armed() && !LineOnOneRow(pos)) return false;
    bool taken = false;
    if (t.kind == Kind::TOKEN) {
        if (next == Code::O_ASSIGN) taken = Assignment(t, pos);
        else if (next == Code::K_BRACKET_OPEN || next == Code::K_DOT) return TableWrite(t, pos);
        else return false;
    } else {
        switch (WordAt(code, pos)) {
            case Code::W_LOCAL:
                if (Peek(1).kind != Kind::TOKEN) return false;
                if (WordAt(code, pos + 2) == Code::W_NONE && Peek(2).kind == Kind::EOL) {
                    // local NAME: declared without a value at the line's end.
                    const Token& name = Peek(1);
                    DeclareLocal(Field(name.text, Token()), name.row);
                    SetPosition(pos + 2);
                    return true;
                }
                return LocalDefinition(pos);
            case Code::W_ELSE:
            case Code::W_ELSEIF: taken = LeaveBranch(); break;
            case Code::W_WHILE: taken = WhileHeader(t, pos); break;
            case Code::W_FOR: taken = ForHeader(t, pos); break;
            case Code::W_BREAK: taken = BreakContinue(false); break;
            case Code::W_CONTINUE: taken = BreakContinue(true); break;
            case Code::W_RETURN:
                if (!Return(t, pos)) return false;
                ChainCallSteps();
                return true;
            case Code::W_IF: taken = IfHeader(pos); break;
            case Code::W_END:
                taken = BlockEnd();
                if (!taken) return EndOfBody();
                break;
            default: break;
        }
    }
    if (taken) ChainStatements();
    return taken;
}

}  // namespace Engine
