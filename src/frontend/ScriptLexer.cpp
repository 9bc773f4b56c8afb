/*
 * Gives each character of a script line a style, one line at a time. StyleLine first finishes a
 * long comment or string left open by the line before, or else looks for a group marker, and then
 * matches patterns and word tables from left to right. The state it returns must be passed in with
 * the next line, so lines have to be styled in order. A match length of 0 means "no match"
 * throughout.
 */
#include "frontend/ScriptLexer.h"

#include "frontend/WordTables.h"

namespace ScriptLexer {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Stops at the end of out, so a range that reaches past the line is harmless.
void Fill(std::vector<Style>& out, size_t from, size_t to, Style s) {
    for (size_t i = from; i < to && i < out.size(); ++i) out[i] = s;
}

// Length of a group section line's marker ("[Name]", "[Name]+", "[Name]-",
// blanks allowed around the name) at pos, when nothing but blanks or a
// comment follows it; 0 otherwise.
size_t GroupMarker(const std::wstring& line, size_t pos) {
    const size_t n = line.size();
    // A second "[" right after the first rules out a marker, so "[[" is left for the later tests.
    if (pos >= n || line[pos] != L'[' || (pos + 1 < n && line[pos + 1] == L'[')) return 0;
    size_t i = pos + 1;
    while (i < n && IsBlank(line[i])) ++i;
    const size_t word = MatchLength(Pattern::Word, line, i);
    if (word == 0) return 0;
    i += word;
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n || line[i] != L']') return 0;
    ++i;
    // A "-" followed by another "-" is not taken as the marker's sign, because the two may begin a
    // comment: in "[A]-- note" the marker is "[A]", length 3.
    if (i < n && (line[i] == L'+' || line[i] == L'-') && !(i + 1 < n && line[i + 1] == L'-')) ++i;
    const size_t end = i;
    while (i < n && IsBlank(line[i])) ++i;
    // Other text after the bracket, as in "[a] = 1", means this is no section line, and the main
    // loop styles it instead.
    if (i < n && MatchLength(Pattern::LineComment, line, i) == 0) return 0;
    return end - pos;
}

// The tables are asked in a fixed order and the first hit decides, so a word found in two of them
// gets the earlier style.
Style WordStyle(const std::wstring& word) {
    if (ExactLookup(Words::nils, word) >= 0 || ExactLookup(Words::truths, word) >= 0) return Constant;
    if (ExactLookup(Words::statements, word) >= 0) return Statement;
    if (ExactLookup(Words::Internals(), word) >= 0) return Builtin;
    if (ExactLookup(Words::logicals, word) >= 0) return Operator;
    return Default;
}

// A quoted literal from its opening quote at pos; returns the position after
// it (the end of the line when it does not close there).
size_t QuotedString(const std::wstring& line, size_t pos, std::vector<Style>& out) {
    const size_t n = line.size();
    out[pos] = String;
    size_t i = pos + 1;
    while (i < n && line[i] != L'"') {
        // The backslash and the character after it are taken as a pair, so an escaped quote does
        // not close the literal.
        if (line[i] == L'\\') {
            out[i] = StringEscape;
            if (i + 1 < n) out[i + 1] = StringEscape;
            i += 2;
        } else {
            out[i++] = String;
        }
    }
    if (i < n) out[i++] = String;
    // A backslash at the very end of the line moves i one past n, so the result is cut back to n.
    return i < n ? i : n;
}

}  // namespace

State StyleLine(const std::wstring& line, State in, std::vector<Style>& out) {
    const size_t n = line.size();
    out.assign(n, Default);
    size_t pos = 0;
    if (in != State::Normal) {
        // An open long comment or long string closes at the last "]]" of a line.
        const Style s = in == State::InBlockComment ? BlockComment : LongString;
        // In "x ]] y ]] z" the last closer is at 7, so characters 0 to 8 keep the open style and
        // normal styling starts at 9.
        const size_t close = line.rfind(L"]]");
        if (close == std::wstring::npos) {
            Fill(out, 0, n, s);
            return in;
        }
        Fill(out, 0, close + 2, s);
        pos = close + 2;
    } else {
        size_t i = 0;
        while (i < n && IsBlank(line[i])) ++i;
        // Reached only when the line starts in the normal state, and only the first text on the
        // line can be a marker.
        if (const size_t g = GroupMarker(line, i)) {
            Fill(out, i, i + g, Group);
            pos = i + g;
        }
    }

    // The span of the word before the last "::" (or before a pending one),
    // so that both sides of a qualified name get the same style.
    size_t lastWordStart = std::wstring::npos, lastWordEnd = 0;
    bool qualifyNext = false;
    // The first test that matches takes the text and moves pos past it, so the order of the tests
    // is part of the rules: long comments and strings come before line comments, and numbers
    // before operators.
    while (pos < n) {
        if (const size_t open = MatchLength(Pattern::LongCommentOpener, line, pos)) {
            const size_t close = MatchLength(Pattern::LongCommentCloser, line, pos + open);
            // Without a closer on this line the rest belongs to the comment, and the returned
            // state carries it into the next line.
            if (close == 0) {
                Fill(out, pos, n, BlockComment);
                return State::InBlockComment;
            }
            Fill(out, pos, pos + open + close, BlockComment);
            pos += open + close;
            lastWordStart = std::wstring::npos;
            continue;
        }
        if (const size_t open = MatchLength(Pattern::LongStringOpener, line, pos)) {
            const size_t close = MatchLength(Pattern::LongStringBody, line, pos + open);
            if (close == 0) {
                Fill(out, pos, n, LongString);
                return State::InLongString;
            }
            Fill(out, pos, pos + open + close, LongString);
            pos += open + close;
            lastWordStart = std::wstring::npos;
            continue;
        }
        if (line[pos] == L'"') {
            pos = QuotedString(line, pos, out);
            lastWordStart = std::wstring::npos;
            continue;
        }
        if (MatchLength(Pattern::LineComment, line, pos)) {
            // A line comment ends with its line, so the state after it is normal.
            Fill(out, pos, n, Comment);
            break;
        }
        if (const size_t m = MatchLength(Pattern::Number, line, pos)) {
            Fill(out, pos, pos + m, Number);
            pos += m;
            lastWordStart = std::wstring::npos;
            continue;
        }
        const int op = PrefixLookup(Words::operators, line, pos);
        if (op >= 0) {
            const size_t m = Words::operators[op].size();
            Fill(out, pos, pos + m, Operator);
            pos += m;
            lastWordStart = std::wstring::npos;
            continue;
        }
        const int sep = PrefixLookup(Words::separators, line, pos);
        if (sep >= 0) {
            const std::wstring& s = Words::separators[sep];
            // For "a::b", a has already been styled as an ordinary word when "::" is met, so its
            // span is filled again as Qualified; the flag then gives b the same style. In
            // "a::b::c" the second "::" finds b as the last word.
            if (s == L"::") {
                Fill(out, pos, pos + 2, Qualified);
                if (lastWordStart != std::wstring::npos) Fill(out, lastWordStart, lastWordEnd, Qualified);
                qualifyNext = true;
            } else {
                Fill(out, pos, pos + s.size(), Separator);
                // Another separator ends the wait for a right-hand name, so a word after it is
                // styled by the tables again.
                qualifyNext = false;
            }
            pos += s.size();
            lastWordStart = std::wstring::npos;
            continue;
        }
        if (const size_t m = MatchLength(Pattern::Word, line, pos)) {
            const Style s = qualifyNext ? Qualified : WordStyle(line.substr(pos, m));
            Fill(out, pos, pos + m, s);
            qualifyNext = false;
            lastWordStart = pos;
            lastWordEnd = pos + m;
            pos += m;
            continue;
        }
        // Blanks leave both the last word and the flag alone, so "a :: b" is styled as a qualified
        // name too.
        if (IsBlank(line[pos])) {
            ++pos;
            continue;
        }
        // A character that nothing recognises gives the whole rest of the line the style Other,
        // and the next line starts normally.
        Fill(out, pos, n, Other);
        break;
    }
    return State::Normal;
}

}  // namespace ScriptLexer
