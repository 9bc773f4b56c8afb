// The decoded form of a component's records: what each record is (a word or
// operator as an integer code, a name as an interned number), where each
// statement starts and of which kind it is, where every block scan from a
// record lands, which block keyword closes or opens which, and the call
// sites. It depends on the records alone: it is built for a component when
// first asked for and built again when that component's records have
// changed since (its recordsVersion, checked at one point, Detail::Build).
// What the fast paths remember at call sites goes whenever any component's
// records change (recordsEpoch), as their other remembered answers do.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/Components.h"

namespace Code {

// Record codes. Statement words first, in the order of the word table;
// then the separators; then "=" and the operators (OP_FIRST + the
// operator's code of Operators.h). ORDER WORD
enum Word : uint8_t {
    W_NONE = 0,  // a name, a value, a line's end, a built-in
    W_LOCAL, W_GLOBAL, W_FUNCTION, W_FOREACH, W_IN, W_FOR, W_DO, W_ELSEIF,
    W_ELSE, W_IF, W_THEN, W_WHILE, W_END, W_RETURN, W_BREAK, W_CONTINUE,
    K_GROUP, K_COMMA, K_OPEN, K_CLOSE, K_BRACE_OPEN, K_BRACE_CLOSE,
    K_BRACKET_OPEN, K_BRACKET_CLOSE, K_CONCAT, K_DOT,
    O_ASSIGN,
    OP_FIRST,  // + the operator code
};

// Statement kinds, given at the record that starts each statement (the first
// record of a line outside open brackets, or the record after "then", "do"
// or "else" on the same line).
enum Statement : uint8_t {
    S_NONE = 0,         // the record starts no statement
    S_EMPTY,            // a line with nothing but its end
    S_LOCAL,            // local NAME [= value]
    S_GLOBAL,           // global NAME [= value]
    S_LOCAL_FUNCTION,   // local function NAME (params)
    S_GLOBAL_FUNCTION,  // global function NAME (params)
    S_ASSIGN,           // NAME = value (NAME may be qualified)
    S_TABLE_WRITE,      // NAME[key]... = value, NAME.field... = value
    S_CALL,             // NAME(arguments)
    S_BUILTIN,          // a built-in call
    S_IF,
    S_ELSEIF,
    S_ELSE,
    S_END,
    S_WHILE,
    S_FOR,
    S_FOREACH,
    S_BREAK,
    S_CONTINUE,
    S_RETURN,
    S_GROUP_SECTION,    // [NAME], [NAME]+, [NAME]-
    S_OTHER,            // anything else: an expression, a misplaced word
};

// A call: NAME or a built-in followed by "(".
struct Site {
    int position = 0;  // the callee's record
    int open = 0;      // its "("
    int close = -1;    // the ")" that closes the arguments; -1: none
    mutable int callee = -1;  // name code (a built-in's too), given by Names
    bool builtin = false;
    // What the call fast path remembers at this site (a record of its own
    // kind), dropped with the decoded form.
    mutable std::shared_ptr<void> memo;
};

struct Decoded {
    std::vector<uint8_t> word;       // Word of each record
    std::vector<uint8_t> statement;  // Statement at each record (S_NONE between starts)
    // Name code of a TOKEN or INTERNALS record, -1 otherwise: filled by
    // Names when first asked for (interning every name costs more than the
    // rest of the decoding).
    mutable std::vector<int32_t> name;
    mutable bool named = false;
    // Where SkipToEnd / SkipToBranch started at each record stops; -1: the
    // scan runs off the end of the records.
    std::vector<int32_t> toEnd;
    std::vector<int32_t> toBranch;
    // An opening block word: its "end"; an "end": the word it closes; a
    // "break" or "continue": the innermost loop word around it (not beyond
    // the function it stands in); "(": its ")"; ")": its "("; -1 otherwise.
    std::vector<int32_t> partner;
    std::vector<int32_t> siteAt;  // index into sites for a callee's record, -1 otherwise
    std::vector<Site> sites;
    unsigned long long version = 0;             // the component's recordsVersion decoded
    mutable unsigned long long memoEpoch = 0;   // the recordsEpoch the sites' memos were kept in

    int Count() const { return static_cast<int>(word.size()); }
};

// Builds the decoded form of records (no lookup, nothing remembered).
void Decode(const std::vector<Token>& records, Decoded& d);
// The name codes of the current component's records (d its decoded form),
// the sites' callees given with them.
const std::vector<int32_t>& Names(const Decoded& d);

// The interned number of a name, and back.
int NameCode(const std::wstring& name);
const std::wstring& NameText(int code);
// Whether the name holds the group qualifier "::".
bool NameQualified(int code);

namespace Detail {
extern unsigned long long epoch;
extern int component;
extern const Decoded* last;
const Decoded& Build();
}  // namespace Detail

// The decoded form of the current component (empty without one). Valid
// until the records of any component change or another component is asked
// for; callers take what they need and keep no reference across a call
// that may run script code. The inline test: nothing changed and the same
// component asked for since the last Build.
inline const Decoded& Current() {
    if (Detail::epoch == recordsEpoch && Detail::component == ComponentsDetail::current) return *Detail::last;
    return Detail::Build();
}

// Where a block scan from the current position stops: a record index,
// kRunsOff (the scan reports a missing "end"), or kUnscanned (the position
// is outside the records: the plain scan answers).
enum { kRunsOff = -1, kUnscanned = -2 };
inline int Landing(bool branches) {
    if (!Components::HasCurrent()) return kUnscanned;
    const int from = Components::CurrentComponent().startPosition;
    const Decoded& d = Current();
    const std::vector<int32_t>& to = branches ? d.toBranch : d.toEnd;
    if (static_cast<size_t>(static_cast<unsigned>(from)) >= to.size()) return kUnscanned;
    return to[static_cast<size_t>(from)];
}
// SkipToBranch's answer for a landing record: 1 "elseif", 2 "else", 3 "end".
inline int BranchAnswer(int landing) {
    const uint8_t w = Current().word[static_cast<size_t>(landing)];
    return w == W_ELSEIF ? 1 : w == W_ELSE ? 2 : 3;
}

// The block scans of the frames, answered from the decoded jumps: the same
// landing, answer, error line and position as the scans over the records.
void SkipToEnd();
int SkipToBranch();

}  // namespace Code
