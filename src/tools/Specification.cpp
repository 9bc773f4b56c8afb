// Specification files: who may call a function ("<-"), who may use a
// variable ("="), and the premises of a function ("->"), with the checks an
// observed run makes against them.
#include "builtins/Builtins.h"
#include "engine/Engine.h"
#include "frontend/Components.h"
#include "frontend/Tokenizer.h"
#include "frontend/WordTables.h"
#include "runtime/ContainerControl.h"
#include "runtime/TextFile.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/Trace.h"
#include "tools/ToolState.h"
#include "tools/Tools.h"

using namespace ContainerControl;

namespace {

// The definitions of the last Load, in the order of the file. While it is empty, the checks and
// RunPremises return at once.
std::vector<SpecTool::Definition> definitions;

// The reader's own word tables: definition operators first, then separators.
const std::vector<std::wstring> kDefinitionOperators = {L"<-", L"->"};
const std::vector<std::wstring> kSeparators = {L"{", L"}", L"[", L"]", L","};

// Adds a record to the shared loadBuffer, with its own index there kept in aux.
void Append(Token t) {
    t.aux = loadBuffer.Count();
    loadBuffer.Append(std::move(t));
}

// What CutLine hands on from one line to the next when a long comment or long string is still open
// at the line's end. accumulated holds the string's text so far without its opener, and startRow
// the row it began on.
struct CutState {
    bool longComment = false;
    bool longString = false;
    std::wstring accumulated;
    int startRow = 0;
};

// Cuts one line by the script tokenizer's rules with the reader's tables:
// words are only nil, truth values or names, and "::", "(", ")", "..", "."
// are not separators (the rest of the line from there is one OTHER record).
void CutLine(std::wstring line, int row, CutState& st) {
    size_t pos = 0;
    for (;;) {
        const size_t n = line.size();
        if (pos >= n) {
            Append(Token(Kind::EOL, std::wstring(), row));
            return;
        }
        size_t len;
        // Tested before LineComment, which would otherwise take the rest of the line and lose the
        // open state.
        if ((len = MatchLength(Pattern::LongCommentOpener, line, pos)) != 0) {
            const size_t close = MatchLength(Pattern::LongCommentCloser, line, pos + len);
            if (close == 0) {
                st.longComment = true;
                return;
            }
            pos += len + close;
            continue;
        }
        if ((len = MatchLength(Pattern::LongStringOpener, line, pos)) != 0) {
            std::wstring rest = line.substr(pos + len);
            const size_t body = MatchLength(Pattern::LongStringBody, rest, 0);
            if (body == 0) {
                st.accumulated = rest;
                st.startRow = row;
                st.longString = true;
                return;
            }
            // The matched length includes a closer of two characters, which is cut off here. With
            // body 5, the first 3 characters become the string and cutting goes on from the
            // character at index 5.
            Append(Token(Kind::STRING, rest.substr(0, body - 2), row));
            line = rest.substr(body);
            pos = 0;
            continue;
        }
        if (MatchLength(Pattern::Quote, line, pos) != 0) {
            size_t consumed = 0;
            Append(Token(Kind::STRING, ReadStringLiteral(line, pos, consumed), row));
            pos += consumed;
            continue;
        }
        if (MatchLength(Pattern::LineComment, line, pos) != 0) {
            // Skips to the end of the line; the next turn of the loop then adds the EOL record.
            pos = n;
            continue;
        }
        if ((len = MatchLength(Pattern::Number, line, pos)) != 0) {
            Append(Token(Kind::NUMBER, line.substr(pos, len), row));
            pos += len;
            continue;
        }
        int idx;
        // Comes before the script's own operators, so that "<-" and "->" stay one record even if a
        // shorter operator matches their first character.
        if ((idx = PrefixLookup(kDefinitionOperators, line, pos)) >= 0) {
            Append(Token(Kind::OPERATOR, kDefinitionOperators[static_cast<size_t>(idx)], row));
            // Both definition operators are two characters long.
            pos += 2;
            continue;
        }
        if ((idx = PrefixLookup(Words::operators, line, pos)) >= 0) {
            Append(Token(Kind::OPERATOR, Words::operators[static_cast<size_t>(idx)], row));
            pos += Words::operators[static_cast<size_t>(idx)].size();
            continue;
        }
        if ((idx = PrefixLookup(kSeparators, line, pos)) >= 0) {
            Append(Token(Kind::KEYWORD, kSeparators[static_cast<size_t>(idx)], row));
            pos += kSeparators[static_cast<size_t>(idx)].size();
            continue;
        }
        if ((len = MatchLength(Pattern::Word, line, pos)) != 0) {
            std::wstring word = line.substr(pos, len);
            pos += len;
            int kind = Kind::TOKEN;
            if (ExactLookup(Words::nils, word) >= 0) {
                kind = Kind::NIL;
                // A nil record carries no text; ConditionText writes the word back from
                // Words::nils.
                word.clear();
            } else if (ExactLookup(Words::truths, word) >= 0) {
                kind = Kind::BOOL;
            }
            Append(Token(kind, std::move(word), row));
            continue;
        }
        if ((len = MatchLength(Pattern::Blank, line, pos)) != 0) {
            pos += len;
            continue;
        }
        // Load has no case for OTHER, so a record made here ends in its Assert(19).
        Append(Token(Kind::OTHER, line.substr(pos), row));
        pos = n;
    }
}

// Tokens of a specification text, with the tokenizer's quote and bracket checks.
std::vector<Token> Cut(const std::wstring& text) {
    SrcArray savedBuffer = std::move(loadBuffer);
    const int savedRow = loadRow;
    loadBuffer.Clear();
    struct Restore {
        SrcArray& saved;
        int row;
        ~Restore() {
            loadBuffer = std::move(saved);
            loadRow = row;
        }
    } restore{savedBuffer, savedRow};
    CutState st;
    int row = 0;
    for (const std::wstring& line : SplitText(text, Words::lineSeparators)) {
        ++row;
        CheckQuotes(line, row);
        if (st.longComment) {
            const size_t close = MatchLength(Pattern::LongCommentCloser, line, 0);
            if (close == 0) continue;
            st.longComment = false;
            CutLine(line.substr(close), row, st);
        } else if (st.longString) {
            // The line break lost in splitting is put back, and the closer is then searched for in
            // the whole text gathered so far.
            st.accumulated += L'\n';
            st.accumulated += line;
            const size_t body = MatchLength(Pattern::LongStringBody, st.accumulated, 0);
            if (body == 0) continue;
            // The record gets the row where the string was opened, not the row of its closer.
            Append(Token(Kind::STRING, st.accumulated.substr(0, body - 2), st.startRow));
            std::wstring rest = st.accumulated.substr(body);
            st.accumulated.clear();
            st.longString = false;
            // What follows the closer is cut as an ordinary line, and may itself open a new long
            // comment or string.
            CutLine(rest, row, st);
        } else {
            CutLine(line, row, st);
        }
    }
    const int end = loadBuffer.Count();
    CheckBrackets(0, end, L"(", L")");
    CheckBrackets(0, end, L"{", L"}");
    CheckBrackets(0, end, L"[", L"]");
    // The result is built before the guard's destructor runs, so it holds the new records and not
    // the restored buffer.
    return loadBuffer.Items();
}

// A group named in an allowed list contains the current script (the
// script of the current component: for a call, the caller's) when that
// script registers the group: in its saved top level, or in the scopes of
// the innermost container running it (a call into another script runs in
// a container of that script, above the caller's).
bool GroupHoldsCurrentScript(const std::wstring& group) {
    const std::wstring& path = GetPath();
    for (const ScriptScope& s : ScriptScopes())
        if (s.filePath == path && s.scope.groups->HasGroup(group)) return true;
    if (HasContainer()) {
        const auto& all = Containers();
        // Walks from the current container outwards, passing over those of other scripts.
        for (int i = CurrentContainerIndex(); i >= 0; --i) {
            const Container& c = *all[static_cast<size_t>(i)];
            if (GetPathAt(c.componentIndex) != path) continue;
            for (const auto& scope : c.scopes)
                if (scope->groups->HasGroup(group)) return true;
            // Only the innermost container of this script counts; if its scopes lack the group,
            // those further out are not asked.
            break;
        }
    }
    return false;
}

// Whether name may act under definition def; the name written in the line
// is the user's own or "[group]".
bool Allowed(const SpecTool::Definition& def, const std::wstring& user, std::wstring& shown) {
    shown = user;
    for (const Token& e : def.entries) {
        if (e.kind == Kind::TOKEN && e.text == user) return true;
        if (e.kind == Kind::GROUP && GroupHoldsCurrentScript(e.text)) {
            shown = L"[" + e.text + L"]";
            return true;
        }
        // Load also stores numbers, strings and operators as entries. In an allowed list they get
        // here only when no entry before them has matched.
        if (e.kind != Kind::TOKEN && e.kind != Kind::GROUP) Assert(19);
    }
    return false;
}

// With several definitions of the same kind and name, the first in the file is used. The pointer
// leads into definitions and is good only until that list changes.
const SpecTool::Definition* Find(int kind, const std::wstring& name) {
    for (const SpecTool::Definition& d : definitions)
        if (d.kind == kind && d.name == name) return &d;
    return nullptr;
}

}  // namespace

namespace SpecTool {

std::vector<Definition>& Definitions() { return definitions; }

// Reads the records into a list of definitions. "f <- { g, [h] }" gives one of kind 0 named f,
// with a TOKEN entry g and a GROUP entry h. "f -> { a, b }" gives two of kind 2, both named f, one
// for each premise.
void Load(const std::wstring& path) {
    if (TraceOn(2)) Trace(2, 0, L"SpecificationWord::Interpreter()");
    const std::vector<Token> tokens = Cut(ReadTextFile(path));
    if (TraceOn(2)) Trace(2, 0, L"SpecificationSrcControl::ExpireSwitch()");
    // Filled apart from definitions, so an exception on the way leaves the earlier ones in force.
    std::vector<Definition> loaded;
    Definition current;
    bool open = false;
    auto store = [&](bool finalPart) {
        if (!open) return;
        // A premise without records, as after a trailing comma, is dropped, since it would make an
        // if without a condition. An empty list of kind 0 or 1 is kept: it allows nobody, so
        // CheckCall or CheckUse reports NG.
        if (current.kind != 2 || !current.entries.empty()) loaded.push_back(current);
        current.entries.clear();
        // After a comma the definition stays open, so the next premise keeps the same kind and
        // name.
        if (finalPart) open = false;
    };
    const size_t n = tokens.size();
    for (size_t i = 0; i < n; ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
            case Kind::TOKEN: {
                const Token* next = i + 1 < n ? &tokens[i + 1] : nullptr;
                // A name starts a definition only when one of these three operators follows it;
                // otherwise it is an entry of the open one.
                if (next && next->kind == Kind::OPERATOR &&
                    (next->text == L"<-" || next->text == L"=" || next->text == L"->")) {
                    current = Definition();
                    current.kind = next->text == L"<-" ? 0 : next->text == L"=" ? 1 : 2;
                    current.name = t.text;
                    open = true;
                    // Steps over the operator, which would otherwise be stored as an entry.
                    ++i;
                    break;
                }
                if (open) current.entries.push_back(t);
                break;
            }
            case Kind::NUMBER:
            case Kind::STRING:
            case Kind::OPERATOR:
            case Kind::NIL:
            case Kind::BOOL:
                if (open) current.entries.push_back(t);
                break;
            case Kind::KEYWORD:
                if (t.text == L"[") {
                    // A group must have its name directly after the bracket; the error is given
                    // for the bracket's row.
                    if (i + 1 >= n || tokens[i + 1].kind != Kind::TOKEN) SyntaxError(21, t.row);
                    // The name is consumed here, so it cannot be taken for a plain entry; the
                    // closing bracket is then passed over.
                    ++i;
                    if (open) current.entries.push_back(Token(Kind::GROUP, tokens[i].text, tokens[i].row));
                } else if (t.text == L"]" || t.text == L"{") {
                } else if (t.text == L",") {
                    // In an allowed list the comma only separates entries; in premises it ends one
                    // definition and begins the next.
                    if (open && current.kind == 2) store(false);
                } else if (t.text == L"}") {
                    store(true);
                } else {
                    // Cut makes KEYWORD records from kSeparators only, and the branches above
                    // cover all five, so this guards against a separator added there without a
                    // branch here.
                    Assert(18);
                }
                break;
            case Kind::EOL:
                break;
            default:
                Assert(19);
        }
    }
    definitions = std::move(loaded);
}

// Only writes a line to the watch output and does not stop the call. A callee without a "<-"
// definition is not restricted and gives no line. If g may call f, the line ends in "g -> f",
// otherwise in "g -X f".
void CheckCall(const std::wstring& callee, const std::wstring& caller) {
    if (definitions.empty()) return;
    const Definition* d = Find(0, callee);
    if (!d) return;
    std::wstring shown;
    if (Allowed(*d, caller, shown)) {
        InspectTool::AppendWatch(L"CheckFuncCall[□OK]\t" + shown + L" -> " + callee + L"\n");
    } else {
        InspectTool::AppendWatch(L"CheckFuncCall[■NG]\t" + shown + L" -X " + callee + L"\n");
    }
}

// Works as CheckCall does, but with the "=" definitions: an allowed user g of x is written as "x =
// g", any other as "x X g".
void CheckUse(const std::wstring& variable, const std::wstring& user) {
    if (definitions.empty()) return;
    const Definition* d = Find(1, variable);
    if (!d) return;
    std::wstring shown;
    if (Allowed(*d, user, shown)) {
        InspectTool::AppendWatch(L"CheckVariableUse[□OK]\t" + variable + L" = " + shown + L"\n");
    } else {
        InspectTool::AppendWatch(L"CheckVariableUse[■NG]\t" + variable + L" X " + shown + L"\n");
    }
}

// Turns a premise back into script text with one space between records. Strings go through
// FormatLiteral because their records hold only the content, and nil needs its word because its
// record is empty.
std::wstring ConditionText(const std::vector<Token>& tokens) {
    std::wstring out;
    for (const Token& t : tokens) {
        if (!out.empty()) out += L' ';
        if (t.kind == Kind::STRING) out += FormatLiteral(t, 0);
        else if (t.kind == Kind::NIL) out += Words::nils[0];
        else out += t.text;
    }
    return out;
}

// The premises of a function run as a small function "CheckPremise" in the
// scope of the function just entered: one if/else per premise, each branch
// calling CheckPremiseOut. Its records live in a component of their own
// while they run, and nothing of it is observed.
void RunPremises(const std::wstring& function) {
    if (definitions.empty()) return;
    std::wstring text;
    // Unlike the checks, which use the first match, this takes every premise of the function, in
    // file order.
    for (const Definition& d : definitions) {
        if (d.kind != 2 || d.name != function) continue;
        const std::wstring condition = ConditionText(d.entries);
        // The function name and the condition are passed as string literals, so the condition is
        // both evaluated by the if and handed over as text.
        const std::wstring args = FormatLiteral(Token(Kind::STRING, function), 0) + L", " +
                                  FormatLiteral(Token(Kind::STRING, condition), 0);
        text += L"if " + condition + L" then\nCheckPremiseOut(1, " + args + L")\nelse\nCheckPremiseOut(0, " +
                args + L")\nend\n";
    }
    if (text.empty()) return;

    SrcArray savedBuffer = std::move(loadBuffer);
    const int savedRow = loadRow;
    const int caller = currentComponent;
    const int braces = Engine::BraceDepth();
    // A counter and not a flag, so an enclosing quiet section stays quiet after the decrement in
    // restore.
    ++Tools::Detail::quiet;
    // Tells restore whether there is a component to take off; a failure while loading the text
    // comes before the push.
    bool pushed = false;
    // Undoes the changes to the shared state, and is called once on either way out: after the
    // normal end, or before an exception is passed on.
    auto restore = [&] {
        if (pushed) {
            Components::List().pop_back();
            currentComponent = caller;
        }
        loadBuffer = std::move(savedBuffer);
        loadRow = savedRow;
        Engine::SetBraceDepth(braces);
        --Tools::Detail::quiet;
    };
    try {
        loadBuffer.Clear();
        loadRow = 0;
        ::Load(text);
        // The output built-in is reached only from here: the tokenizer does
        // not know its name.
        for (Token& t : loadBuffer.Items())
            if (t.kind == Kind::TOKEN && t.text == L"CheckPremiseOut") t.kind = Kind::INTERNALS;
        PushComponent(RunMode::Plain, L"CheckPremise");
        pushed = true;
        // Hands the prepared records to the new component; restore later refills loadBuffer with
        // the caller's.
        ReplaceRecords(std::move(loadBuffer));
        SetPosition(0);
        PushCall(L"CheckPremise");
        try {
            Program::Interpreter(true);
        } catch (const InterpreterException& e) {
            // Finished is the ordinary end of the small function and is swallowed here. Other
            // codes go to the outer handler, which restores the state and throws them on.
            if (e.code != Ending::Finished) throw;
        }
        PopCall();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace SpecTool

namespace Tools {

void Specification(const StackArray& a) {
    // Comes first, so that Load is given a path only after the argument has been checked.
    Builtins::RequireFile(a[1].token);
    SpecTool::Load(a[1].token.text);
}

}  // namespace Tools
