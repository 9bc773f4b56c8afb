// Built-ins on values, strings, tables, time and the running program.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "builtins/Builtins.h"
#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "runtime/TableStore.h"
#include "runtime/TextFile.h"
#include "runtime/Value.h"
#include "support/Encoding.h"
#include "support/Errors.h"
#include "support/Globals.h"
#include "support/KeyQueue.h"
#include "support/Output.h"
#include "support/WindowBridge.h"

using namespace ContainerControl;

namespace {
const std::wstring& Text(const StackArray& a, int i) { return a[i].token.text; }
int32_t Int(const StackArray& a, int i) { return TextToInt(a[i].token.text); }
Token Str(std::wstring s) { return Token(Kind::STRING, std::move(s)); }
Token Num(long long v) { return Token(Kind::NUMBER, IntText(v)); }

// stat follows symbolic links, so a link to a regular file passes; a folder or a missing path does
// not.
bool IsRegularFile(const std::wstring& path) {
    struct stat st;
    return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

// The returned token carries only the table's id as text; the entries stay in the table store.
Token MakeListTable(const std::vector<std::wstring>& items) {
    const int id = Tables::NewTableId();
    Tables::CreateTempTable(id);
    for (const std::wstring& s : items) Tables::AppendEntry(id, Str(s));
    return Token(Kind::TABLE, IntText(id));
}

namespace Builtins {

Token Print(const StackArray& a) {
    PrintLiteralLine(std::wstring(), a[1].token);
    return Token();
}

void RequireFile(const Token& path) {
    if (IsRegularFile(path.text)) return;
    // The message goes out before the path, so the path stands on the line below it.
    ReportErrorAtCurrent(17);
    WriteConsoleLine(path.text);
    throw InterpreterSyntaxError{};
}

void RunScript(const StackArray& a) {
    const Token path = a[1].token;
    // Checked before anything is pushed, so a missing file leaves the component list as it was.
    RequireFile(path);
    PushComponent(RunMode::Plain, path.text);
    CurrentScope().stack.DeleteLastStacks();
    AddContainer(currentComponent);
    // Never returns to the caller: the exception unwinds the running script so that the pushed
    // component can run.
    throw InterpreterException{Ending::RunPushed};
}

void OutTemplate(const StackArray& a, int runMode) {
    // A backslash separates folders here too.
    Token path = a[1].token;
    // Works on a copy of the token, so the caller's argument keeps its backslashes: a\b.txt is
    // opened as a/b.txt.
    for (wchar_t& c : path.text)
        if (c == L'\\') c = L'/';
    RequireFile(path);
    PushComponent(runMode, path.text);
    CurrentScope().stack.DeleteLastStacks();
    AddContainer(currentComponent);
    throw InterpreterException{Ending::RunPushed};
}

// Clears the console's text and layouts first, because the throw at the end leaves no later chance
// in this call.
void Exit() {
    TextoutClear();
    LayoutClear();
    WindowBridge* w = Window();
    if (w && !consoleOnly.load()) w->HideConsole();
    throw InterpreterException{Ending::Stop};
}

// Unlike Exit this returns normally, and without a frame it does nothing.
Token Quit() {
    WindowBridge* w = Window();
    if (w && w->HasFrame()) w->CloseMainWindow();
    return Token();
}

Token GetType(const StackArray& a) { return Str(KindName(a[1].token.kind)); }

// Only the kind changes and the text is carried over unparsed, so "007" stays "007".
Token ToNumber(const StackArray& a) {
    Token t = a[1].token;
    t.kind = Kind::NUMBER;
    return t;
}

Token ToString(const StackArray& a) {
    Token t = a[1].token;
    t.kind = Kind::STRING;
    return t;
}

Token Cat(const StackArray& a) { return Str(Text(a, 1) + Text(a, 2)); }

Token Len(const StackArray& a) { return Num(ByteLength(Text(a, 1))); }

Token Cut(const StackArray& a) { return Str(ByteCut(Text(a, 1), Int(a, 2), Int(a, 3))); }

Token CutFront(const StackArray& a) {
    const std::wstring& s = Text(a, 1);
    const long long n = Int(a, 2);
    // Computed in 64 bits because n may be negative: with n = -2147483648 the count exceeds the
    // int range and the result is empty. For length 5 and n = 2 the call is ByteCut(s, 2, 3).
    const long long count = ByteLength(s) - n;
    if (count < INT32_MIN || count > INT32_MAX) return Str(std::wstring());
    return Str(ByteCut(s, static_cast<int>(n), static_cast<int>(count)));
}

Token CutEnd(const StackArray& a) {
    // The position is inclusive, so 2 asks for a count of 3. The addition is done in 64 bits since
    // 2147483647 + 1 does not fit an int; that case gives an empty string.
    const long long n = static_cast<long long>(Int(a, 2)) + 1;
    if (n > INT32_MAX) return Str(std::wstring());
    return Str(ByteCut(Text(a, 1), 0, static_cast<int>(n)));
}

Token Find(const StackArray& a) {
    const std::wstring& s = Text(a, 1);
    size_t at = s.find(Text(a, 2));
    if (at == std::wstring::npos) return Num(-1);
    if (at == 0) return Num(0);
    // find counts wide characters, while Len and the Cut functions count in ByteLength's units, so
    // the text before the match is measured again.
    return Num(ByteLength(s.substr(0, at)));
}

Token TableSize(const StackArray& a) { return Num(Tables::TableSize(Int(a, 1))); }

Token TableDelete(const StackArray& a) {
    Tables::DeleteEntry(Int(a, 1), Text(a, 2));
    return Token();
}

static std::wstring FormatNow(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own tm, so other threads cannot overwrite it as they could
    // localtime's shared one.
    localtime_r(&now, &tm);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return Encoding::FromUtf8Lenient(std::string(buf, n));
}

Token GetDate() { return Str(FormatNow("%Y/%m/%d")); }
Token GetTime() { return Str(FormatNow("%H:%M:%S")); }

Token Sleep(const StackArray& a) {
    // Shows pending output before the pause. The argument is taken as milliseconds; zero or less
    // returns at once.
    Output::Flush();
    long long ms = Int(a, 1);
    // Slept in slices so that a stop request is not kept waiting.
    while (ms > 0 && !stopRequested.load()) {
        // For 120 the slices are 50, 50 and 20.
        long long slice = ms < 50 ? ms : 50;
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        ms -= slice;
    }
    return Token();
}

Token Random(const StackArray& a) {
    static std::once_flag seeded;
    std::call_once(seeded, [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
    const long long lo = Int(a, 1);
    const long long hi = Int(a, 2);
    const long long range = hi - lo;
    // Equal bounds return here, which also keeps the modulo below from dividing by zero.
    if (range == 0) return Num(lo);
    const long long r = std::rand() & 0x7FFF;
    // The upper bound is left out: for 1 and 4 the range is 3, the remainder is 0 to 2, and the
    // result is 1 to 3.
    return Num(static_cast<int32_t>(static_cast<uint32_t>(lo + r % range)));
}

Token Wait() {
    int code;
    // A failed Take and a code of -1 both give the default token instead of a number.
    if (!KeyQueue::Take(code) || code == -1) return Token();
    return Num(code);
}

Token List(const StackArray& a) {
    // Only an explicit true asks for a table; false or no argument prints the variables. Functions
    // are left out either way.
    const bool asTable = a.Count() > 1 && a[1].token.kind == Kind::BOOL && Eq(a[1].token.text, L"true");
    FieldArray vars = CollectVariables();
    if (!asTable) {
        for (const Field& f : vars.Items()) {
            if (f.value.kind == Kind::FUNCTION) continue;
            PrintLiteralLine(f.name + L" = ", f.value);
        }
        return Token();
    }
    const int id = Tables::NewTableId();
    Tables::CreateTempTable(id);
    for (const Field& f : vars.Items()) {
        if (f.value.kind == Kind::FUNCTION) continue;
        // Entries are keyed by variable name, unlike MakeListTable's numbered keys.
        Tables::SetEntry(id, Field(f.name, f.value));
    }
    return Token(Kind::TABLE, IntText(id));
}

}  // namespace Builtins
