#include "runtime/Value.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/TableStore.h"
#include "runtime/TextFile.h"
#include "support/Encoding.h"
#include "support/Errors.h"
#include "support/WindowBridge.h"

Token ResolveValue(const Field& field) {
    if (field.value.kind == Kind::TEXTBOX) {
        WindowBridge* w = Window();
        // Without a window the box reads as an empty STRING.
        return Token(Kind::STRING, w ? w->GetTextBoxValue(field.value.text) : std::wstring());
    }
    if (field.value.kind == Kind::FILE) return Token(Kind::STRING, ReadTextFile(field.value.text));
    return field.value;
}

// Decides on the text alone, so a NUMBER is false just when its text equals 0, while the STRING
// "0" is true. Kinds not listed, such as NIL and TABLE, are false.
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

namespace {
// Where a formatted value goes: a text (FormatLiteral), or a console line in
// pieces (PrintLiteralLine). The printed form writes one tab per level on
// every line, so the text of a chain of n nested tables grows as n * n:
// written in pieces, printing it needs memory for the chain only.
class TextSink {
public:
    explicit TextSink(std::wstring& out) : out_(out) {}
    void Add(const std::wstring& s) { out_ += s; }
    void Add(const wchar_t* s) { out_ += s; }
    void Escaped(const std::wstring& s) { AppendEscaped(out_, s); }
    void Tabs(size_t n) { out_.append(n, L'\t'); }

private:
    std::wstring& out_;
};

class PieceSink {
public:
    PieceSink() : bytes_(ConsoleIsStandardOutput()) {}
    void Add(const std::wstring& s) { Add(s.data(), s.size()); }
    void Add(const wchar_t* s) { Add(s, std::wcslen(s)); }
    void Escaped(const std::wstring& s) {
        escaped_.clear();
        AppendEscaped(escaped_, s);
        Add(escaped_);
    }
    void Tabs(size_t n) {
        while (n > 0) {
            const size_t k = std::min(n, kPiece);
            if (bytes_) utf8_.append(k, '\t');
            else wide_.append(k, L'\t');
            n -= k;
            if (Size() >= kPiece) Flush();
        }
    }
    // The line ends; a line shorter than a piece is written at once, as
    // WriteConsoleLine writes it.
    void End() {
        if (!bytes_) {
            WriteConsoleLine(wide_);
            return;
        }
        utf8_ += '\n';
        WriteConsolePiece(utf8_);
    }

private:
    static constexpr size_t kPiece = size_t{1} << 20;
    void Add(const wchar_t* s, size_t n) {
        if (bytes_) Encoding::AppendUtf8(utf8_, s, n);
        else wide_.append(s, n);
        if (Size() >= kPiece) Flush();
    }
    size_t Size() const { return bytes_ ? utf8_.size() : wide_.size(); }
    void Flush() {
        if (bytes_) {
            WriteConsolePiece(utf8_);
            utf8_.clear();
        } else {
            WriteConsolePiece(wide_);
            wide_.clear();
        }
    }
    const bool bytes_;
    std::string utf8_;
    std::wstring wide_;
    std::wstring escaped_;
};

// The tables being printed (a table met again inside itself prints as
// {...}): a list while short, a set beside it once deep.
class OpenTables {
public:
    bool Has(int id) const {
        if (!set_.empty()) return set_.count(id) > 0;
        return std::find(list_.begin(), list_.end(), id) != list_.end();
    }
    void Push(int id) {
        list_.push_back(id);
        if (!set_.empty()) set_.insert(id);
        else if (list_.size() > kListed) set_.insert(list_.begin(), list_.end());
    }
    void Pop() {
        if (!set_.empty()) set_.erase(list_.back());
        list_.pop_back();
        if (list_.size() <= kListed) set_.clear();
    }

private:
    static constexpr size_t kListed = 32;
    std::vector<int> list_;
    std::unordered_set<int> set_;
};

template <class Sink>
void FormatInto(Sink& out, const Token& v, int depth, OpenTables& open) {
    switch (v.kind) {
        case Kind::NUMBER:
        case Kind::BOOL:
            out.Add(v.text);
            return;
        case Kind::STRING:
            out.Escaped(v.text);
            return;
        case Kind::NIL:
            out.Add(L"nil");
            return;
        case Kind::TABLE: {
            int id = TextToInt(v.text);
            if (open.Has(id)) {
                out.Add(L"{...}");
                return;
            }
            out.Add(L"{");
            TableLoc loc = Tables::FindTable(id);
            if (loc && loc.Get().entries.Count() > 0) {
                open.Push(id);
                // Copy the entries: reading FILE values must not see a moving array.
                std::vector<Field> entries = loc.Get().entries.ToVector();
                out.Add(L"\n");
                for (const Field& f : entries) {
                    out.Tabs(static_cast<size_t>(depth + 1));
                    out.Add(f.name);
                    out.Add(L" = ");
                    FormatInto(out, f.value, depth + 1, open);
                    out.Add(L",\n");
                }
                open.Pop();
            }
            out.Tabs(static_cast<size_t>(depth > 0 ? depth : 0));
            out.Add(L"}");
            return;
        }
        case Kind::FILE:
            // The call that makes such a value, naming its file.
            out.Add(L"File(");
            out.Escaped(v.text);
            out.Add(L")");
            return;
        case Kind::TEXTBOX: {
            // What the box holds now, as reading it would give.
            WindowBridge* w = Window();
            out.Escaped(w ? w->GetTextBoxValue(v.text) : std::wstring());
            return;
        }
        case Kind::TOKEN:
            Assert(8);
        default:
            Assert(9);
    }
}
}  // namespace

std::wstring FormatLiteral(const Token& value, int depth) {
    std::wstring out;
    TextSink sink(out);
    OpenTables open;
    FormatInto(sink, value, depth, open);
    return out;
}

void PrintLiteralLine(const std::wstring& prefix, const Token& value) {
    PieceSink sink;
    sink.Add(prefix);
    OpenTables open;
    FormatInto(sink, value, 0, open);
    sink.End();
}
