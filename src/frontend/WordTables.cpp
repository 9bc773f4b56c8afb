/*
 * Holds the word lists of the language and matches words and patterns at a given position in a
 * text. MatchLength yields a length, 0 for no match, while the lookups yield a table index, -1 for
 * no match. Table order matters, because PrefixLookup stops at the first fitting entry. The
 * built-in names arrive through SetInternals and must be in place before the tokenizer classifies
 * its first word.
 */
#include "frontend/WordTables.h"

#include "frontend/Components.h"

#include <cwchar>
#include <cwctype>

namespace Words {
const std::vector<std::wstring> lineSeparators = {L"\r\n", L"\n"};
const std::vector<std::wstring> escapeSources = {L"\\\\", L"\\\"", L"\\n", L"\\r", L"\\"};
const std::vector<std::wstring> escapeReplacements = {L"\\", L"\"", L"\n", L"\r", L""};
// A longer operator must stand before any operator it begins with: on "<=5" the lookup returns
// index 2, "<=", whereas "<" placed earlier would leave a stray "=" behind.
const std::vector<std::wstring> operators = {L"==", L"~=", L"<=", L">=", L"<", L">",
                                             L"=",  L"+",  L"-",  L"*",  L"/", L"%"};
const std::vector<std::wstring> logicals = {L"not", L"and", L"xor", L"or"};
// ".." must precede ".", or two dots would become two records. A single ":" has no entry, so the
// tokenizer puts it and the rest of the line into one OTHER record.
const std::vector<std::wstring> separators = {L"::", L",", L"(", L")", L"{",
                                              L"}",  L"[", L"]", L"..", L"."};
const std::vector<std::wstring> statements = {
    L"local", L"global", L"function", L"foreach", L"in",  L"for",    L"do",    L"elseif",
    L"else",  L"if",     L"then",     L"while",   L"end", L"return", L"break", L"continue"};
const std::vector<std::wstring> truths = {L"false", L"true"};
const std::vector<std::wstring> nils = {L"nil"};
const std::vector<int> inspectedRunModes = {RunMode::Integration, RunMode::UnitCall};

namespace {
std::vector<std::wstring> internals;
}  // namespace

const std::vector<std::wstring>& Internals() { return internals; }
// WordKind in the tokenizer copies the names into its map at its first call, so names set later do
// not reach it.
void SetInternals(std::vector<std::wstring> names) { internals = std::move(names); }
}  // namespace Words

bool IsWordChar(wchar_t c) {
    if (c < 0x80) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               c == L'_';
    }
    return std::iswalnum(static_cast<wint_t>(c)) != 0;
}

static bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
static bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The two-character openers, checked in place (no temporary, no library call).
static bool PairAt(const std::wstring& t, size_t pos, wchar_t c) {
    // pos may lie at the end of the text, as after trailing blanks; the length test then prevents
    // both reads.
    return pos + 1 < t.size() && t[pos] == c && t[pos + 1] == c;
}

size_t MatchLength(Pattern p, const std::wstring& t, size_t pos) {
    const size_t n = t.size();
    if (pos >= n) return 0;
    switch (p) {
        case Pattern::Quote:
            return t[pos] == L'"' ? 1 : 0;
        case Pattern::StringLiteral: {
            if (t[pos] != L'"') return 0;
            size_t close = t.find(L'"', pos + 1);
            return close == std::wstring::npos ? 0 : close - pos + 1;
        }
        case Pattern::LongStringOpener:
            return PairAt(t, pos, L'[') ? 2 : 0;
        case Pattern::LongStringBody:
        case Pattern::LongCommentCloser: {
            // Greedy: up to and including the last "]]" of the text.
            size_t last = t.rfind(L"]]");
            // The search covers the whole text, so a closer lying before pos is refused. For
            // "a]]b]]c" from 0, last is 4 and the length 6.
            if (last == std::wstring::npos || last < pos) return 0;
            return last + 2 - pos;
        }
        case Pattern::LongCommentOpener: {
            if (!PairAt(t, pos, L'-')) return 0;
            size_t i = pos + 2;
            while (i < n && IsBlank(t[i])) ++i;
            // For "--  [[" the blanks end at i = 4 and the length is 6.
            return PairAt(t, i, L'[') ? i + 2 - pos : 0;
        }
        case Pattern::LineComment:
            return PairAt(t, pos, L'-') ? n - pos : 0;
        case Pattern::Word: {
            size_t i = pos;
            while (i < n && IsWordChar(t[i])) ++i;
            return i - pos;
        }
        case Pattern::Blank: {
            size_t i = pos;
            while (i < n && IsBlank(t[i])) ++i;
            return i - pos;
        }
        case Pattern::Number: {
            size_t i = pos;
            if (t[i] == L'-') ++i;
            size_t d = i;
            while (i < n && IsDigit(t[i])) ++i;
            // A minus without a digit is no number and is left to the operators; "-12a" matches 3
            // characters.
            return i > d ? i - pos : 0;
        }
    }
    return 0;
}

std::wstring MatchPattern(Pattern p, const std::wstring& text) {
    return text.substr(0, MatchLength(p, text, 0));
}

int PrefixLookup(const std::vector<std::wstring>& table, const std::wstring& text, size_t pos) {
    if (pos >= text.size()) return -1;
    const wchar_t first = text[pos];
    const size_t rest = text.size() - pos;
    for (size_t i = 0; i < table.size(); ++i) {
        const std::wstring& w = table[i];
        if (w.empty() || w[0] != first || rest < w.size()) continue;
        if (std::wmemcmp(text.data() + pos, w.data(), w.size()) == 0) return static_cast<int>(i);
    }
    return -1;
}

int ExactLookup(const std::vector<std::wstring>& table, const std::wstring& text) {
    for (size_t i = 0; i < table.size(); ++i) {
        const std::wstring& w = table[i];
        if (w.size() == text.size() && (text.empty() || w[0] == text[0]) && w == text)
            return static_cast<int>(i);
    }
    return -1;
}
