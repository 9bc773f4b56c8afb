// Names of the token kinds, as GetType and the trace write them.
#include "support/Token.h"

const std::wstring& KindName(int kind) {
    static const std::wstring names[] = {
        L"OPERATOR", L"STATEMENT", L"INTERNALS", L"TOKEN", L"NUMBER", L"STRING",
        L"EOL",      L"KEYWORD",   L"COMMENT",   L"NIL",   L"BOOL",   L"FILE",
        L"TABLE",    L"FUNCTION",  L"TEXTBOX",   L"GROUP", L"OTHER"};
    static const std::wstring empty;
    if (kind < 0 || kind >= Kind::COUNT) return empty;
    return names[kind];
}
