// Token: the one record of the language. Source records made by the
// tokenizer and every value computed at run time are Tokens.
#pragma once
#include <cwchar>
#include <string>
#include <utility>

namespace Kind {
enum : int {
    OPERATOR = 0, STATEMENT, INTERNALS, TOKEN, NUMBER, STRING, EOL, KEYWORD,
    COMMENT, NIL, BOOL, FILE, TABLE, FUNCTION, TEXTBOX, GROUP, OTHER,
    COUNT
};
}

struct Token {
    int row = 0;
    int aux = 0;
    int kind = Kind::NIL;
    std::wstring text;

    Token() = default;
    Token(int k, std::wstring t) : kind(k), text(std::move(t)) {}
    Token(int k, const wchar_t* t) : kind(k), text(t) {}
    Token(int k, std::wstring t, int r) : row(r), kind(k), text(std::move(t)) {}
    Token(int k, const wchar_t* t, int r) : row(r), kind(k), text(t) {}
    Token(int k, bool truth) : kind(k), text(truth ? L"true" : L"false") {}

    template <size_t N>
    bool Is(int k, const wchar_t (&t)[N]) const { return kind == k && Eq(text, t); }
};

// Comparison with a word literal: the length is known at compile time, so
// most mismatches cost one size check.
template <size_t N>
inline bool Eq(const std::wstring& s, const wchar_t (&lit)[N]) {
    if (s.size() != N - 1) return false;
    // Word literals are short: an unrolled compare beats a library call.
    const wchar_t* d = s.data();
    for (size_t i = 0; i < N - 1; ++i)
        if (d[i] != lit[i]) return false;
    return true;
}

// Name of a token kind ("OPERATOR", "NUMBER", ...); empty for unknown kinds.
const std::wstring& KindName(int kind);

template <size_t N>
inline bool IsKeyword(const Token& t, const wchar_t (&w)[N]) { return t.kind == Kind::KEYWORD && Eq(t.text, w); }
template <size_t N>
inline bool IsOperator(const Token& t, const wchar_t (&w)[N]) { return t.kind == Kind::OPERATOR && Eq(t.text, w); }
