#include "frontend/Tokenizer.h"

#include <unordered_map>

#include "frontend/WordTables.h"
#include "support/Errors.h"
#include "support/Output.h"
#include "support/Trace.h"

std::vector<std::wstring> SplitText(const std::wstring& text,
                                    const std::vector<std::wstring>& separators) {
    // One pass: at each position the separators are tried in table order, so
    // the earliest separator wins and an earlier table entry wins a tie.
    std::vector<std::wstring> lines;
    const size_t n = text.size();
    size_t lineStart = 0;
    size_t i = 0;
    // The separators' first characters, to pass over ordinary text quickly.
    wchar_t firsts[8];
    size_t firstCount = 0;
    bool fewSeparators = separators.size() <= 8;
    for (const std::wstring& sep : separators)
        if (!sep.empty() && fewSeparators) firsts[firstCount++] = sep[0];
    while (i < n) {
        if (fewSeparators) {
            const wchar_t c = text[i];
            bool candidate = false;
            for (size_t k = 0; k < firstCount; ++k) candidate |= c == firsts[k];
            if (!candidate) {
                ++i;
                continue;
            }
        }
        size_t matched = 0;
        for (const std::wstring& sep : separators) {
            if (!sep.empty() && text[i] == sep[0] && text.compare(i, sep.size(), sep) == 0) {
                matched = sep.size();
                break;
            }
        }
        if (matched == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(lineStart, i - lineStart));
        i += matched;
        lineStart = i;
    }
    if (lineStart < n) lines.push_back(text.substr(lineStart));
    return lines;
}

void CheckQuotes(const std::wstring& line, int row) {
    int counter = 0;
    bool inside = false;
    for (size_t i = 0; i < line.size(); ++i) {
        wchar_t c = line[i];
        if (c == L'\\') {
            ++i;
            continue;
        }
        if (c == L'"') {
            inside = !inside;
            counter += inside ? 1 : -1;
        }
    }
    if (counter != 0) SyntaxError(15, row);
}

void CheckBrackets(int first, int end, const wchar_t* opener, const wchar_t* closer) {
    int sum = 0;
    for (int i = first; i < end && i < loadBuffer.Count(); ++i) {
        const Token& t = loadBuffer[i];
        if (t.kind != Kind::KEYWORD) continue;
        if (t.text == opener) {
            ++sum;
        } else if (t.text == closer) {
            if (--sum < 0) SyntaxError(14, t.row);
        }
    }
    if (sum != 0) SyntaxError(14, 0);
}

std::wstring ReadStringLiteral(const std::wstring& line, size_t pos, size_t& consumed) {
    // Escapes: \\ -> \, \" -> ", \n -> LF, \r -> CR, \x -> x. An escaped quote
    // never ends the literal.
    std::wstring out;
    size_t i = pos + 1;
    const size_t n = line.size();
    while (i < n) {
        wchar_t c = line[i];
        if (c == L'\\') {
            if (i + 1 >= n) break;  // a lone backslash at the end cannot close
            wchar_t e = line[i + 1];
            if (e == L'n') out.push_back(L'\n');
            else if (e == L'r') out.push_back(L'\r');
            else out.push_back(e);
            i += 2;
            continue;
        }
        if (c == L'"') {
            consumed = i + 1 - pos;
            return out;
        }
        out.push_back(c);
        ++i;
    }
    Assert(49);
}

namespace {

struct LoadState {
    bool longCommentOpen = false;
    bool longStringOpen = false;
    std::wstring accumulated;
    int startRow = 0;
};

void AppendRecord(Token t) {
    t.aux = loadBuffer.Count();
    loadBuffer.Append(std::move(t));
}

// Closes a long string whose body is text: appends the STRING record and
// leaves in text what follows the match.
bool CloseLongString(int startRow, std::wstring& text) {
    size_t len = MatchLength(Pattern::LongStringBody, text, 0);
    if (len == 0) return false;
    AppendRecord(Token(Kind::STRING, text.substr(0, len - 2), startRow));
    text.erase(0, len);
    return true;
}

// Returns true with rest set to what follows the closer, or false with rest emptied.
bool CloseLongComment(std::wstring& rest) {
    size_t len = MatchLength(Pattern::LongCommentCloser, rest, 0);
    if (len == 0) {
        rest.clear();
        return false;
    }
    rest.erase(0, len);
    return true;
}

// The kind a word takes from the word tables (nil, truth values, statement
// words, built-in names, logical operators; the tables share no word), or
// TOKEN. One hashed lookup instead of a scan of every table.
int WordKind(const std::wstring& word) {
    // Built on first use, after the built-in names were set at start-up.
    static const std::unordered_map<std::wstring, int> kinds = [] {
        std::unordered_map<std::wstring, int> m;
        const std::pair<const std::vector<std::wstring>*, int> tables[] = {
            {&Words::nils, Kind::NIL},           {&Words::truths, Kind::BOOL},
            {&Words::statements, Kind::STATEMENT}, {&Words::Internals(), Kind::INTERNALS},
            {&Words::logicals, Kind::OPERATOR}};
        for (const auto& t : tables)
            for (const std::wstring& w : *t.first) m.emplace(w, t.second);  // the first table wins
        return m;
    }();
    auto it = kinds.find(word);
    return it == kinds.end() ? Kind::TOKEN : it->second;
}

void TokenLoop(const std::wstring& line, int row, LoadState& st) {
    size_t pos = 0;
    const size_t n = line.size();
    for (;;) {
        if (pos >= n) {
            AppendRecord(Token(Kind::EOL, std::wstring(), row));
            return;
        }
        size_t len;
        const wchar_t c = line[pos];
        // Blanks match no other pattern: skip them first.
        if (c == L' ' || c == L'\t') {
            pos += MatchLength(Pattern::Blank, line, pos);
            continue;
        }
        // Comments, long strings and quoted strings all start with one of these.
        const bool opener = c == L'-' || c == L'[' || c == L'"';
        if (opener && (len = MatchLength(Pattern::LongCommentOpener, line, pos)) != 0) {
            std::wstring rest = line.substr(pos + len);
            if (CloseLongComment(rest)) {
                // Continue with what follows the closer.
                std::wstring remaining = rest;
                TokenLoop(remaining, row, st);
                return;
            }
            st.longCommentOpen = true;
            return;
        }
        if (opener && (len = MatchLength(Pattern::LongStringOpener, line, pos)) != 0) {
            std::wstring rest = line.substr(pos + len);
            if (CloseLongString(row, rest)) {
                TokenLoop(rest, row, st);
                return;
            }
            st.accumulated = rest;
            st.startRow = row;
            st.longStringOpen = true;
            return;
        }
        if (opener && MatchLength(Pattern::Quote, line, pos) != 0) {
            size_t consumed = 0;
            std::wstring s = ReadStringLiteral(line, pos, consumed);
            AppendRecord(Token(Kind::STRING, std::move(s), row));
            pos += consumed;
            continue;
        }
        if (opener && MatchLength(Pattern::LineComment, line, pos) != 0) {
            pos = n;
            continue;
        }
        if ((len = MatchLength(Pattern::Number, line, pos)) != 0) {
            AppendRecord(Token(Kind::NUMBER, line.substr(pos, len), row));
            pos += len;
            continue;
        }
        int idx;
        if ((idx = PrefixLookup(Words::operators, line, pos)) >= 0) {
            AppendRecord(Token(Kind::OPERATOR, Words::operators[static_cast<size_t>(idx)], row));
            pos += Words::operators[static_cast<size_t>(idx)].size();
            continue;
        }
        if ((idx = PrefixLookup(Words::separators, line, pos)) >= 0) {
            AppendRecord(Token(Kind::KEYWORD, Words::separators[static_cast<size_t>(idx)], row));
            pos += Words::separators[static_cast<size_t>(idx)].size();
            continue;
        }
        if ((len = MatchLength(Pattern::Word, line, pos)) != 0) {
            std::wstring word = line.substr(pos, len);
            pos += len;
            const int kind = WordKind(word);
            if (kind == Kind::NIL) word.clear();
            AppendRecord(Token(kind, std::move(word), row));
            continue;
        }
        if ((len = MatchLength(Pattern::Blank, line, pos)) != 0) {
            pos += len;
            continue;
        }
        AppendRecord(Token(Kind::OTHER, line.substr(pos), row));
        pos = n;
    }
}

}  // namespace

bool IsPlainName(const std::wstring& name) {
    if (name.empty() || MatchLength(Pattern::Number, name, 0) != 0) return false;
    if (MatchLength(Pattern::Word, name, 0) != name.size()) return false;
    return WordKind(name) == Kind::TOKEN;
}

void Load(const std::wstring& text) {
    const int first = loadBuffer.Count();
    // Room for about one record per three characters: the records vector
    // then rarely moves while it grows.
    loadBuffer.Items().reserve(loadBuffer.Items().size() + text.size() / 3 + 16);
    LoadState st;
    std::vector<std::wstring> lines = SplitText(text, Words::lineSeparators);
    for (const std::wstring& line : lines) {
        ++loadRow;
        if (EchoOn()) Output::Write(L"lines = " + line + L"\n");
        CheckQuotes(line, loadRow);
        if (st.longCommentOpen) {
            std::wstring rest = line;
            if (CloseLongComment(rest)) st.longCommentOpen = false;
            TokenLoop(rest, loadRow, st);
        } else if (st.longStringOpen) {
            st.accumulated += L'\n';
            st.accumulated += line;
            if (!CloseLongString(st.startRow, st.accumulated)) continue;
            std::wstring rest;
            rest.swap(st.accumulated);
            st.startRow = 0;
            st.longStringOpen = false;
            TokenLoop(rest, loadRow, st);
        } else {
            TokenLoop(line, loadRow, st);
        }
    }
    const int end = loadBuffer.Count();
    CheckBrackets(first, end, L"(", L")");
    CheckBrackets(first, end, L"{", L"}");
    CheckBrackets(first, end, L"[", L"]");
}
