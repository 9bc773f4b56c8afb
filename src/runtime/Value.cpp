#include "runtime/Value.h"

#include <algorithm>
#include <vector>

#include "runtime/TableStore.h"
#include "runtime/TextFile.h"
#include "support/Errors.h"
#include "support/WindowBridge.h"

Token ResolveValue(const Field& field) {
    if (field.value.kind == Kind::TEXTBOX) {
        WindowBridge* w = Window();
        return Token(Kind::STRING, w ? w->GetTextBoxValue(field.value.text) : std::wstring());
    }
    if (field.value.kind == Kind::FILE) return Token(Kind::STRING, ReadTextFile(field.value.text));
    return field.value;
}

bool IsTrue(const Token& t) {
    switch (t.kind) {
        case Kind::NUMBER: return !Eq(t.text, L"0");
        case Kind::STRING: return !t.text.empty();
        case Kind::BOOL: return Eq(t.text, L"true");
        default: return false;
    }
}

static void AppendEscaped(std::wstring& out, const std::wstring& s) {
    out.push_back(L'"');
    for (wchar_t c : s) {
        switch (c) {
            case L'\\': out += L"\\\\"; break;
            case L'"': out += L"\\\""; break;
            case L'\n': out += L"\\n"; break;
            case L'\r': out += L"\\r"; break;
            default: out.push_back(c);
        }
    }
    out.push_back(L'"');
}

// Tables being printed: a table met again inside itself prints as {...}.
static void FormatInto(std::wstring& out, const Token& v, int depth, std::vector<int>& open) {
    switch (v.kind) {
        case Kind::NUMBER:
        case Kind::BOOL:
            out += v.text;
            return;
        case Kind::STRING:
            AppendEscaped(out, v.text);
            return;
        case Kind::NIL:
            out += L"nil";
            return;
        case Kind::TABLE: {
            int id = TextToInt(v.text);
            if (std::find(open.begin(), open.end(), id) != open.end()) {
                out += L"{...}";
                return;
            }
            out += L"{";
            TableLoc loc = Tables::FindTable(id);
            if (loc && loc.Get().entries.Count() > 0) {
                open.push_back(id);
                // Copy the entries: reading FILE values must not see a moving array.
                std::vector<Field> entries = loc.Get().entries.ToVector();
                out += L"\n";
                for (const Field& f : entries) {
                    out.append(static_cast<size_t>(depth + 1), L'\t');
                    out += f.name;
                    out += L" = ";
                    FormatInto(out, f.value, depth + 1, open);
                    out += L",\n";
                }
                open.pop_back();
            }
            out.append(static_cast<size_t>(depth > 0 ? depth : 0), L'\t');
            out += L"}";
            return;
        }
        case Kind::FILE:
            // The call that makes such a value, naming its file.
            out += L"File(";
            AppendEscaped(out, v.text);
            out += L")";
            return;
        case Kind::TEXTBOX: {
            // What the box holds now, as reading it would give.
            WindowBridge* w = Window();
            AppendEscaped(out, w ? w->GetTextBoxValue(v.text) : std::wstring());
            return;
        }
        case Kind::TOKEN:
            Assert(8);
        default:
            Assert(9);
    }
}

std::wstring FormatLiteral(const Token& value, int depth) {
    std::wstring out;
    std::vector<int> open;
    FormatInto(out, value, depth, open);
    return out;
}
