// Decoding a component's records once, and the one place a decoded form is
// found out of date: the first lookup after any component's records changed.
#include "engine/Code.h"

#include <unordered_map>

#include "engine/Operators.h"
#include "frontend/BlockScan.h"
#include "support/Errors.h"

namespace Code {

namespace {

// Turns a component's records into parallel arrays of small integers and answers block scans from
// them by lookup. Decode gives each record its word code, then runs Jumps, Partners and
// Statements, in that order because Partners reads the jumps. Build keeps one decoded form per
// component index and decodes again when the records version differs. Names interns names later,
// on request, in a table shared by the components. SkipToEnd and SkipToBranch move the position to
// the stored landing, and leave a position outside the records to the global scans.
struct NameTable {
    std::unordered_map<std::wstring, int> codes;
    // Indexed by name code. The pointers stay good because an unordered_map does not move its keys
    // when it rehashes, and no entry is erased here.
    std::vector<const std::wstring*> texts;  // the keys of codes
    std::vector<bool> qualified;
};

NameTable& AllNames() {
    static NameTable names;
    return names;
}

// Compares neighbouring pairs, so it starts at 1: "a::b" answers true at i = 2, while an empty or
// one-character name never enters the loop.
bool HoldsQualifier(const std::wstring& name) {
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] == L':' && name[i - 1] == L':') return true;
    return false;
}

// Told by the length first: one or two compares a record.
uint8_t StatementWord(const std::wstring& w) {
    switch (w.size()) {
        case 2:
            if (Eq(w, L"if")) return W_IF;
            if (Eq(w, L"in")) return W_IN;
            if (Eq(w, L"do")) return W_DO;
            return W_NONE;
        case 3:
            if (Eq(w, L"end")) return W_END;
            if (Eq(w, L"for")) return W_FOR;
            return W_NONE;
        case 4:
            if (Eq(w, L"then")) return W_THEN;
            if (Eq(w, L"else")) return W_ELSE;
            return W_NONE;
        case 5:
            if (Eq(w, L"while")) return W_WHILE;
            if (Eq(w, L"local")) return W_LOCAL;
            if (Eq(w, L"break")) return W_BREAK;
            return W_NONE;
        case 6:
            if (Eq(w, L"elseif")) return W_ELSEIF;
            if (Eq(w, L"return")) return W_RETURN;
            if (Eq(w, L"global")) return W_GLOBAL;
            return W_NONE;
        case 7: return Eq(w, L"foreach") ? W_FOREACH : W_NONE;
        case 8:
            if (Eq(w, L"continue")) return W_CONTINUE;
            if (Eq(w, L"function")) return W_FUNCTION;
            return W_NONE;
        // A word that falls through to W_NONE leaves the block depth in Jumps unchanged, and
        // StatementAt gives it S_OTHER.
        default: return W_NONE;
    }
}

uint8_t SeparatorWord(const std::wstring& w) {
    if (w.size() == 1) {
        switch (w[0]) {
            case L',': return K_COMMA;
            case L'(': return K_OPEN;
            case L')': return K_CLOSE;
            case L'{': return K_BRACE_OPEN;
            case L'}': return K_BRACE_CLOSE;
            case L'[': return K_BRACKET_OPEN;
            case L']': return K_BRACKET_CLOSE;
            case L'.': return K_DOT;
            default: return W_NONE;
        }
    }
    if (Eq(w, L"::")) return K_GROUP;
    if (Eq(w, L"..")) return K_CONCAT;
    return W_NONE;
}

// The record's kind decides before its text does: a name or value whose text happens to be "end"
// or "(" gets W_NONE and cannot disturb block or bracket matching.
uint8_t WordOf(const Token& t) {
    switch (t.kind) {
        case Kind::STATEMENT: return StatementWord(t.text);
        case Kind::KEYWORD: return SeparatorWord(t.text);
        case Kind::OPERATOR: {
            if (t.text == L"=") return O_ASSIGN;
            const int op = Engine::OperatorCodeOf(t.text);
            // OP_FIRST is 28, so operator codes up to 227 fit in the byte; 228 would wrap round to
            // W_NONE.
            return op == Engine::OP_NONE ? static_cast<uint8_t>(W_NONE) : static_cast<uint8_t>(OP_FIRST + op);
        }
        default: return W_NONE;
    }
}

// "else" and "elseif" continue the block of their "if", and "then" and "do" belong to a header.
// Counting one of them here would demand a second "end".
bool Opens(uint8_t w) { return w == W_IF || w == W_FOR || w == W_WHILE || w == W_FOREACH || w == W_FUNCTION; }
bool Loop(uint8_t w) { return w == W_FOR || w == W_WHILE || w == W_FOREACH; }

// Both scans stop at the first record after the start, at the start's level,
// that ends (SkipToEnd), or ends or continues (SkipToBranch), a block. With
// depth[i] the number of blocks open before record i (openers minus ends),
// that is the first such record q > p with depth[q] == depth[p + 1]: found
// for every start at once, from the last record back.
void Jumps(Decoded& d) {
    const int n = d.Count();
    d.toEnd.assign(static_cast<size_t>(n), -1);
    d.toBranch.assign(static_cast<size_t>(n), -1);
    // One entry more than there are records, so that the depth after the last record has a place.
    std::vector<int> depth(static_cast<size_t>(n) + 1, 0);
    // Stray "end" words take the depth below zero. The lowest value is subtracted later to make a
    // valid index.
    int lowest = 0, highest = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t w = d.word[static_cast<size_t>(i)];
        const int next = depth[static_cast<size_t>(i)] + (Opens(w) ? 1 : w == W_END ? -1 : 0);
        depth[static_cast<size_t>(i) + 1] = next;
        if (next < lowest) lowest = next;
        if (next > highest) highest = next;
    }
    // One slot for each depth between the extremes: depths from -1 to 2 need 4.
    const size_t levels = static_cast<size_t>(highest - lowest) + 1;
    std::vector<int32_t> nextEnd(levels, -1), nextBranch(levels, -1);
    // Records if, then, x, else, y, end (0 to 5) have depth 1 from record 1 to 5. Going back, 5
    // fills both slots of depth 1, then 3 replaces only the branch slot: starts 0 to 2 get toEnd 5
    // and toBranch 3, starts 3 and 4 get 5 for both. Slots need no clearing between blocks,
    // because leaving a depth downwards takes an "end" at that depth, which overwrites them.
    for (int i = n - 1; i >= 1; --i) {
        const uint8_t w = d.word[static_cast<size_t>(i)];
        const size_t at = static_cast<size_t>(depth[static_cast<size_t>(i)] - lowest);
        if (w == W_END) nextEnd[at] = nextBranch[at] = i;
        else if (w == W_ELSE || w == W_ELSEIF) nextBranch[at] = i;
        // Stored for the record before i, after i itself was taken into account: a scan can land
        // on the very next record but not on its own start. The last record keeps -1.
        d.toEnd[static_cast<size_t>(i) - 1] = nextEnd[at];
        d.toBranch[static_cast<size_t>(i) - 1] = nextBranch[at];
    }
}

void Partners(const std::vector<Token>& records, Decoded& d) {
    const int n = d.Count();
    d.partner.assign(static_cast<size_t>(n), -1);
    d.siteAt.assign(static_cast<size_t>(n), -1);
    d.sites.clear();
    // An opening word and the "end" its scan lands on.
    for (int i = 0; i < n; ++i) {
        if (!Opens(d.word[static_cast<size_t>(i)])) continue;
        const int e = d.toEnd[static_cast<size_t>(i)];
        // An opening word without an "end" keeps -1.
        if (e < 0) continue;
        d.partner[static_cast<size_t>(i)] = e;
        d.partner[static_cast<size_t>(e)] = i;
    }
    // Blocks and parentheses are matched on separate stacks, so an unclosed "(" does not upset the
    // block around it.
    std::vector<int> blocks, parens;
    for (int i = 0; i < n; ++i) {
        const uint8_t w = d.word[static_cast<size_t>(i)];
        if (Opens(w)) {
            blocks.push_back(i);
        } else if (w == W_END) {
            if (!blocks.empty()) blocks.pop_back();
        } else if (w == W_BREAK || w == W_CONTINUE) {
            // Walks outwards past "if" blocks to the nearest loop. A function met first ends the
            // search and leaves -1, since a loop outside the function is not the one to leave or
            // continue.
            for (size_t k = blocks.size(); k-- > 0;) {
                const uint8_t b = d.word[static_cast<size_t>(blocks[k])];
                if (b == W_FUNCTION) break;
                if (Loop(b)) {
                    d.partner[static_cast<size_t>(i)] = blocks[k];
                    break;
                }
            }
        } else if (w == K_OPEN) {
            parens.push_back(i);
        } else if (w == K_CLOSE && !parens.empty()) {
            d.partner[static_cast<size_t>(i)] = parens.back();
            d.partner[static_cast<size_t>(parens.back())] = i;
            parens.pop_back();
        }
    }
    // Runs after the loop above because a site's close is read from the partner of its "(", still
    // -1 if nothing closed it.
    for (int i = 0; i + 1 < n; ++i) {
        const Token& t = records[static_cast<size_t>(i)];
        if ((t.kind != Kind::TOKEN && t.kind != Kind::INTERNALS) || d.word[static_cast<size_t>(i) + 1] != K_OPEN)
            continue;
        Site s;
        s.position = i;
        s.open = i + 1;
        s.close = d.partner[static_cast<size_t>(i) + 1];
        s.builtin = t.kind == Kind::INTERNALS;
        // The size before the push is the index the new site will have.
        d.siteAt[static_cast<size_t>(i)] = static_cast<int32_t>(d.sites.size());
        d.sites.push_back(s);
    }
}

// The kind of the statement that starts at record i.
uint8_t StatementAt(const std::vector<Token>& records, const Decoded& d, int i) {
    const int n = d.Count();
    // Past the last record these two answer NIL and W_NONE, so the code below can look ahead
    // without checking bounds.
    const auto kindAt = [&](int k) { return k < n ? records[static_cast<size_t>(k)].kind : Kind::NIL; };
    const auto wordAt = [&](int k) { return k < n ? d.word[static_cast<size_t>(k)] : uint8_t(W_NONE); };
    const Token& t = records[static_cast<size_t>(i)];
    switch (t.kind) {
        case Kind::EOL: return S_EMPTY;
        case Kind::INTERNALS: return S_BUILTIN;
        case Kind::KEYWORD: return wordAt(i) == K_BRACKET_OPEN ? S_GROUP_SECTION : S_OTHER;
        case Kind::STATEMENT:
            switch (wordAt(i)) {
                case W_LOCAL: return wordAt(i + 1) == W_FUNCTION ? S_LOCAL_FUNCTION : S_LOCAL;
                case W_GLOBAL: return wordAt(i + 1) == W_FUNCTION ? S_GLOBAL_FUNCTION : S_GLOBAL;
                case W_IF: return S_IF;
                case W_ELSEIF: return S_ELSEIF;
                case W_ELSE: return S_ELSE;
                case W_END: return S_END;
                case W_WHILE: return S_WHILE;
                case W_FOR: return S_FOR;
                case W_FOREACH: return S_FOREACH;
                case W_BREAK: return S_BREAK;
                case W_CONTINUE: return S_CONTINUE;
                case W_RETURN: return S_RETURN;
                default: return S_OTHER;
            }
        case Kind::TOKEN: {
            // k is the record that decides the kind. For G :: name = at records 5 to 8, k goes
            // from 6 to 8 and the statement is S_ASSIGN.
            int k = i + 1;
            // G::name
            if (wordAt(k) == K_GROUP && kindAt(k + 1) == Kind::TOKEN) k += 2;
            const uint8_t next = wordAt(k);
            if (next == K_OPEN) return S_CALL;
            if (next == O_ASSIGN) return S_ASSIGN;
            if (next != K_BRACKET_OPEN && next != K_DOT) return S_OTHER;
            // A table path: a write when "=" follows it outside brackets.
            int level = 0;
            // Starts on the "[" or "." itself so that an opening bracket is counted. In t[f(x)].n
            // = 3 the level goes 1, 2, 1, 0 and the "=" is met at 0; one inside the brackets would
            // be passed over.
            for (; k < n && kindAt(k) != Kind::EOL; ++k) {
                const uint8_t w = wordAt(k);
                if (w == K_BRACKET_OPEN || w == K_OPEN || w == K_BRACE_OPEN) ++level;
                else if (w == K_BRACKET_CLOSE || w == K_CLOSE || w == K_BRACE_CLOSE) --level;
                else if (w == O_ASSIGN && level == 0) return S_TABLE_WRITE;
            }
            return S_OTHER;
        }
        default: return S_OTHER;
    }
}

// A statement starts at the first record of a line outside open brackets,
// and after "then", "do" or "else" with more on the same line.
void Statements(const std::vector<Token>& records, Decoded& d) {
    const int n = d.Count();
    d.statement.assign(static_cast<size_t>(n), S_NONE);
    // Not allowed below zero: after a stray ")" a negative count would keep later lines from
    // starting a statement.
    int brackets = 0;
    for (int i = 0; i < n; ++i) {
        const Token& t = records[static_cast<size_t>(i)];
        bool start = i == 0 || (records[static_cast<size_t>(i) - 1].kind == Kind::EOL && brackets == 0);
        // A line's end straight after "then", "do" or "else" starts nothing; the first record of
        // the next line does.
        if (!start && t.kind != Kind::EOL) {
            const uint8_t before = d.word[static_cast<size_t>(i) - 1];
            start = before == W_THEN || before == W_DO || before == W_ELSE;
        }
        // Done before this record is counted as a bracket, so a "[" that opens a line still starts
        // its statement.
        if (start) d.statement[static_cast<size_t>(i)] = StatementAt(records, d, i);
        const uint8_t w = d.word[static_cast<size_t>(i)];
        if (w == K_OPEN || w == K_BRACE_OPEN || w == K_BRACKET_OPEN) ++brackets;
        else if ((w == K_CLOSE || w == K_BRACE_CLOSE || w == K_BRACKET_CLOSE) && brackets > 0) --brackets;
    }
}

// Decoded forms by component index, each with the records version it was
// built from.
std::vector<std::unique_ptr<Decoded>> byComponent;
// The answer when there is no current component, and the first target of Detail::last, which
// Current dereferences without a null test.
const Decoded none;

}  // namespace

// Codes are dense and permanent: the first new name gets 0, the next 1, and a known name gets its
// old number back.
int NameCode(const std::wstring& name) {
    NameTable& names = AllNames();
    auto found = names.codes.find(name);
    if (found != names.codes.end()) return found->second;
    const int code = static_cast<int>(names.texts.size());
    // The address kept is that of the map's own key, not of the argument, which may not outlive
    // the call.
    names.texts.push_back(&names.codes.emplace(name, code).first->first);
    names.qualified.push_back(HoldsQualifier(name));
    return code;
}

const std::wstring& NameText(int code) {
    // Static, so that the reference returned for an unknown code, -1 included, stays valid.
    static const std::wstring empty;
    const NameTable& names = AllNames();
    return code >= 0 && code < static_cast<int>(names.texts.size()) ? *names.texts[static_cast<size_t>(code)] : empty;
}

bool NameQualified(int code) {
    const NameTable& names = AllNames();
    return code >= 0 && code < static_cast<int>(names.qualified.size()) && names.qualified[static_cast<size_t>(code)];
}

void Decode(const std::vector<Token>& records, Decoded& d) {
    const size_t n = records.size();
    // Count() is the size of this array, so it must be filled before the three passes ask for it.
    d.word.resize(n);
    for (size_t i = 0; i < n; ++i) d.word[i] = WordOf(records[i]);
    Jumps(d);
    Partners(records, d);
    Statements(records, d);
}

const std::vector<int32_t>& Names(const Decoded& d) {
    // The records come from the current component, not from d, so d must be that component's form.
    // Without a component the array is returned as it stands.
    if (d.named || !Components::HasCurrent()) return d.name;
    const std::vector<Token>& records = Components::CurrentComponent().records.Items();
    d.name.assign(records.size(), -1);
    for (size_t i = 0; i < records.size(); ++i) {
        const Token& t = records[i];
        if (t.kind == Kind::TOKEN || t.kind == Kind::INTERNALS) d.name[i] = NameCode(t.text);
    }
    // Sites stand only on TOKEN and INTERNALS records, so each callee receives a real code here,
    // not -1.
    for (const Site& s : d.sites) s.callee = d.name[static_cast<size_t>(s.position)];
    d.named = true;
    return d.name;
}

namespace Detail {
unsigned long long epoch = ~0ULL;
int component = -1;
const Decoded* last = &none;

const Decoded& Build() {
    // Noted before the early return below, so that the empty answer is remembered too and Current
    // need not come back here.
    epoch = recordsEpoch;
    const int comp = ComponentsDetail::current;
    component = comp;
    if (!Components::HasCurrent()) {
        last = &none;
        return none;
    }
    // Forms of components that are gone go with them.
    const size_t count = ComponentsDetail::components.size();
    if (byComponent.size() > count) byComponent.resize(count);
    // Indexes skipped over by the growth hold null until their component is asked for.
    if (byComponent.size() <= static_cast<size_t>(comp)) byComponent.resize(static_cast<size_t>(comp) + 1);
    std::unique_ptr<Decoded>& slot = byComponent[static_cast<size_t>(comp)];
    const Component& c = Components::CurrentComponent();
    if (!slot || slot->version != c.recordsVersion) {
        // The one invalidation point: this component's records changed
        // since its form was built (or another component took its index).
        slot = std::make_unique<Decoded>();
        // Decode does not touch name or named. The fresh object is what makes Names intern again
        // and lets the old memos go; references to the former Decoded end here.
        Decode(c.records.Items(), *slot);
        slot->version = c.recordsVersion;
        slot->memoEpoch = recordsEpoch;
    } else if (slot->memoEpoch != recordsEpoch) {
        // Records changed elsewhere: the memos' answers (a callee found in
        // this script, say) may not hold any more.
        for (const Site& s : slot->sites) s.memo.reset();
        slot->memoEpoch = recordsEpoch;
    }
    // Points at the heap object, not into the vector, so it survives byComponent growing and
    // moving its pointers.
    last = slot.get();
    return *slot;
}
}  // namespace Detail

namespace {
// Must not return: the callers would go on to store -1 as the position.
[[noreturn]] void RunsOff() {
    // As the scan: the start record's row, the position past the last record.
    const int row = Components::CurrentRecordRef().row;
    // Only after the row was read, since the current record is found from the position that this
    // changes.
    SetPosition(Components::CurrentComponent().records.Count());
    SyntaxError(34, row);
}
}  // namespace

void SkipToEnd() {
    const int to = Landing(false);
    // The leading :: is needed: without it this function would call itself without end.
    if (to == kUnscanned) return ::SkipToEnd();
    if (to == kRunsOff) RunsOff();
    // The position is left on the "end" record itself, not after it.
    Components::CurrentComponent().startPosition = to;
}

int SkipToBranch() {
    const int to = Landing(true);
    if (to == kUnscanned) return ::SkipToBranch();
    if (to == kRunsOff) RunsOff();
    Components::CurrentComponent().startPosition = to;
    // Looks only at the landing record's word, so moving the position first does not matter:
    // landing on an "else" gives 2.
    return BranchAnswer(to);
}

}  // namespace Code
