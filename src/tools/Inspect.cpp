// Inspect mode: the Inspect built-in, the watch and arrow files, coverage,
// the unit interception and the unit verdict.
#include <algorithm>
#include <cstring>

#include "builtins/Builtins.h"
#include "builtins/Internals.h"
#include "frontend/Components.h"
#include "frontend/Tokenizer.h"
#include "runtime/ContainerControl.h"
#include "runtime/TableStore.h"
#include "runtime/Value.h"
#include "support/Encoding.h"
#include "support/Errors.h"
#include "support/FileSystem.h"
#include "support/Globals.h"
#include "tools/ToolState.h"
#include "tools/Tools.h"

using namespace ContainerControl;

namespace {

InspectTool::State state;

const wchar_t* const kInspectVariables[] = {
    L"INSPECT_mode",   L"INSPECT_funcName", L"INSPECT_args",     L"INSPECT_ret",   L"INSPECT_output",
    L"INSPECT_flos",   L"INSPECT_arrow",    L"INSPECT_coverage", L"INSPECT_result"};

bool IsFalse(const wchar_t* name) {
    const Token v = ReadVariable(name);
    return v.kind == Kind::BOOL && v.text == L"false";
}

// INSPECT_arrow and INSPECT_coverage, read again after any observed write of
// an inspect variable (and at the start of every observed run).
struct Switches {
    bool known = false;
    bool arrowOff = false;
    bool coverageOff = false;
} switches;

void ReadSwitches() {
    if (switches.known) return;
    switches.arrowOff = IsFalse(L"INSPECT_arrow");
    switches.coverageOff = IsFalse(L"INSPECT_coverage");
    switches.known = true;
}

// Cuts a line of the picture back to column: symbols and spaces go from
// the end, so drawing stays linear in the picture's size.
[[gnu::noinline]] void CutTo(ResultFiles::ByteLine& line, int& width, int column) {
    size_t keep = line.size();
    while (width > column && keep > 0) {
        if (static_cast<unsigned char>(line[keep - 1]) < 0x80) {
            keep -= 1;  // a space
            width -= 1;
        } else {
            // A symbol: its continuation bytes, then its lead byte.
            while (keep > 0 && (static_cast<unsigned char>(line[keep - 1]) & 0xC0) == 0x80) --keep;
            if (keep > 0) --keep;
            width -= 2;
        }
    }
    line.Truncate(keep);
}

// Puts a symbol (three bytes of UTF-8, two columns wide) at the arrow
// column of the arrow row: the line is cut or padded with spaces to the
// column first. Inline at every drawing step: a loop draws several symbols
// per pass.
[[gnu::always_inline]] inline void Put(const char (&symbol)[4]) {
    InspectTool::Arrow& a = state.arrow;
    if (a.row < 0) return;  // above the first row: nothing to draw on
    const size_t row = static_cast<size_t>(a.row);
    if (a.widths.size() <= row) {  // as long as the lines, and cheaper to measure
        a.lines.resize(row + 1);
        a.widths.resize(row + 1, 0);
    }
    ResultFiles::ByteLine& line = a.lines[row];
    int& width = a.widths[row];
    const int column = a.column;
    if (width > column) {
        // Usually the symbol just drawn at this column (a corner replaces it).
        if (width == column + 2 && line.size() >= 3 && static_cast<unsigned char>(line[line.size() - 3]) >= 0xC0) {
            line.Truncate(line.size() - 3);
            width = column;
        } else {
            CutTo(line, width, column);
        }
    }
    // The fill and the symbol in one extension; a short fill (the usual
    // one: a line a loop passes again) and the symbol are fixed-size moves
    // into the room reserved past them.
    static const char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const size_t fill = static_cast<size_t>(column - width);  // the width is at most the column now
    char* out = line.Extend(fill + 3, fill + 16);
    if (fill <= 16) std::memcpy(out, kSpaces, 16);
    else std::memset(out, ' ', fill);
    std::memcpy(out + fill, symbol, 4);
    width = column + 2;
    state.arrowDirty = true;
}

// The coverage line of a row in the file's form, made once per row.
std::vector<std::string> coverageLines;
const std::string noCoverageLine;
const std::string& CoverageLine(int row) {
    if (row < 0) return noCoverageLine;
    const size_t r = static_cast<size_t>(row);
    if (coverageLines.size() <= r) coverageLines.resize(r + 1);
    std::string& line = coverageLines[r];
    if (line.empty()) {
        line = "Coverage:\t";
        ResultFiles::AppendDecimal(line, row);
        line += "\r\n";
    }
    return line;
}

// A value as the call text writes it, so that reading the text back gives
// the value again: a table as a one-line constructor (positional elements
// as values, named ones as name = value, or ["name"] = value for a name that
// is not a plain word), anything else as its literal. False for a value
// that has no such form: a function, or a table that contains itself.
bool WriteValue(std::wstring& out, const Token& v, std::vector<int>& open) {
    if (v.kind == Kind::FUNCTION) return false;
    if (v.kind != Kind::TABLE) {
        out += FormatLiteral(v, 0);
        return true;
    }
    const int id = TextToInt(v.text);
    for (int o : open)
        if (o == id) return false;
    TableLoc loc = Tables::FindTable(id);
    if (!loc || loc.Get().entries.Count() == 0) {
        out += L"{}";
        return true;
    }
    open.push_back(id);
    // A copy: nothing here changes tables, but the store may move them.
    const std::vector<Field> entries = loc.Get().entries.ToVector();
    out += L"{";
    int positional = 0;
    bool first = true;
    for (const Field& f : entries) {
        out += first ? L" " : L", ";
        first = false;
        if (f.name == IntText(positional + 1)) {
            ++positional;
        } else if (IsPlainName(f.name)) {
            out += f.name + L" = ";
        } else {
            out += L"[" + FormatLiteral(Token(Kind::STRING, f.name), 0) + L"] = ";
        }
        if (!WriteValue(out, f.value, open)) return false;
    }
    out += L" }";
    open.pop_back();
    return true;
}

// The unit call runs where an ordinary call reaches the function under
// test: in a fresh scope of the inspected script's own container, opened
// on the scope that holds the function's definition when that scope is
// there (everything above it, the intercepted call and its callers, is
// left: the run ends after the unit call). A function defined as a local
// (at the top level, in another function, in another script) is declared
// under its name in the fresh scope, so the call finds that very function.
void PrepareUnitCall(const std::wstring& name, int inspected) {
    Container& running = CurrentContainer();
    const std::vector<int>& bases = CallBaseDepths();
    const int base = bases.empty() ? 0 : std::min(bases.back(), running.depth);
    int level = -1;
    Field function;
    for (int l = base - 1; l >= 0; --l) {
        const FieldArray& vars = running.scopes[static_cast<size_t>(l)]->vars.get();
        const int i = vars.Find(name);
        if (i < 0) continue;
        if (vars[i].value.kind == Kind::FUNCTION) {
            level = l;
            function = vars[i];
        }
        break;
    }
    auto& all = Containers();
    int own = -1;
    for (size_t i = 0; i < all.size() && own < 0; ++i)
        if (all[i]->componentIndex == inspected) own = static_cast<int>(i);
    if (own < 0 || own > CurrentContainerIndex()) return;
    const bool here = own == CurrentContainerIndex();
    while (CurrentContainerIndex() > own) RemoveContainer();
    currentComponent = inspected;
    const int keep = here && level >= 0 ? level : 0;
    while (CurrentContainer().depth > keep) DelScope();
    // The entries of the calls left go; the script's own "main" stays.
    const int callDepth = Components::List()[static_cast<size_t>(inspected)].callDepth;
    while (CallDepth() > callDepth + 1) PopCall();
    Scope& fresh = AddScope();
    if (level >= 0) {
        NoteNamesChanged();
        SetInScope(fresh, function, function.value.row);
    }
}

// The arrow symbols (the source is UTF-8, and so are these literals).
constexpr char kDown[] = "│";
constexpr char kBottomLeft[] = "└";
constexpr char kBottomRight[] = "┘";
constexpr char kSkipped[] = "：";
constexpr char kTopLeft[] = "┌";
constexpr char kTopRight[] = "┐";
constexpr char kJump[] = "▼";

}  // namespace

namespace Tools::Detail {
const int& observedRow = state.previousRow;
}  // namespace Tools::Detail

namespace InspectTool {

State& Current() { return state; }

const std::wstring& WatchPath() {
    static const std::wstring path = outputFolder + L"/" + inspectWatchFile;
    return path;
}
ResultFiles::ByteLine& WatchBytes() {
    static ResultFiles::Handle handle;
    if (ResultFiles::ByteLine* bytes = ResultFiles::RememberedBytes(handle)) return *bytes;
    return ResultFiles::PendingBytes(WatchPath(), handle);
}
const std::wstring& ArrowPath() {
    static const std::wstring path = outputFolder + L"/" + inspectArrowFile;
    return path;
}

void InspectVariableWritten() { switches.known = false; }

void AppendWatch(const std::wstring& text) { ResultFiles::Append(WatchPath(), text); }

void FlushArrow() {
    if (!state.arrowDirty) return;
    ResultFiles::WriteByteLinesNow(ArrowPath(), state.arrow.lines);
    state.arrowDirty = false;
}

void Reset() {
    state = State();
    switches.known = false;
}

void ObservedRunStart(const std::wstring& filePath) {
    state.previousRow = 0;
    switches.known = false;
    AppendWatch(L"\n" + filePath + L"(" + state.settingsName + L")\n");
}

void StatementObserved(int r) {
    const int p = state.previousRow;
    if (r == p) return;  // nothing is drawn or written for the same row
    ReadSwitches();
    if (!switches.arrowOff) {
        Arrow& a = state.arrow;
        if (r == p + 1) {
            a.row = r - 1;
            Put(kDown);
        } else if (r < p) {
            a.row = p - 1;
            Put(kBottomLeft);
            a.column += 2;
            Put(kBottomRight);
            // The row the jump lands on gets its corner over where a
            // skipped mark would go: the mark is not drawn there at all.
            for (int k = p - 2; k >= r; --k) {
                a.row = k;
                Put(kSkipped);
            }
            a.row = r - 1;
            Put(kTopLeft);
            a.column += 2;
            Put(kTopRight);
        } else {
            a.row = p - 1;
            Put(kJump);
            a.row = r - 1;
            Put(kDown);
        }
    }
    if (DebugTool::HasWatches()) DebugTool::WriteWatches(r);
    if (!switches.coverageOff) {
        const std::string& line = CoverageLine(r);
        WatchBytes().Append(line.data(), line.size());
        ResultFiles::Appended(line.size());
    }
    state.previousRow = r;
}

void Intercept(const std::wstring& name, int row, int inspected) {
    const Token funcName = ReadVariable(L"INSPECT_funcName");
    if (funcName.text != name) return;
    const Token arrow = ReadVariable(L"INSPECT_arrow");
    const Token coverage = ReadVariable(L"INSPECT_coverage");
    const Token flos = ReadVariable(L"INSPECT_flos");
    const Token args = ReadVariable(L"INSPECT_args");
    auto boolOrNil = [](const Token& t) { return t.kind == Kind::BOOL || t.kind == Kind::NIL; };
    auto tableOrNil = [](const Token& t) { return t.kind == Kind::TABLE || t.kind == Kind::NIL; };
    if (!boolOrNil(arrow) || !boolOrNil(coverage) || !tableOrNil(flos) || !tableOrNil(args))
        SyntaxError(20, row);
    std::wstring text;
    std::vector<int> open;
    auto entriesOf = [](const Token& t) {
        TableLoc loc = Tables::FindTable(TextToInt(t.text));
        return loc ? loc.Get().entries.ToVector() : std::vector<Field>();
    };
    if (flos.kind == Kind::TABLE) {
        open.push_back(TextToInt(flos.text));
        for (const Field& f : entriesOf(flos)) {
            text += f.name + L" = ";
            if (!WriteValue(text, f.value, open)) SyntaxError(20, row);
            text += L"\n";
        }
        open.clear();
    }
    text += L"INSPECT_result = " + name + L"(";
    if (args.kind == Kind::TABLE) {
        open.push_back(TextToInt(args.text));
        bool first = true;
        for (const Field& f : entriesOf(args)) {
            if (!first) text += L",";
            first = false;
            if (!WriteValue(text, f.value, open)) SyntaxError(20, row);
        }
    }
    text += L")";
    PrepareUnitCall(name, inspected);
    sourceText = text;
    throw InterpreterException{Ending::RunInjected};
}

void Verdict(const std::wstring& script) {
    const Token output = ReadVariable(L"INSPECT_output");
    std::wstring path = output.kind == Kind::NIL ? std::wstring() : output.text;
    if (path.empty()) path = outputFolder + L"/" + inspectResultFile;
    // A result file in a folder that does not exist cannot be written: say
    // so instead of losing the verdict.
    const size_t slash = path.rfind(L'/');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash == 0 ? 1 : slash);
    if (!folder.empty() && !FileSystem::DirExists(folder)) {
        ReportError(17, 0);
        WriteConsoleLine(path);
        runFailed = true;
        return;
    }
    bool started = false;
    for (const std::wstring& s : state.resultFilesStarted) started |= s == path;
    if (!started) {
        ResultFiles::Start(path);
        state.resultFilesStarted.push_back(path);
    }
    const Token ret = ReadVariable(L"INSPECT_ret");
    const Token result = ReadVariable(L"INSPECT_result");
    const Token funcName = ReadVariable(L"INSPECT_funcName");
    const std::wstring verdict = ret.text == result.text ? L"OK" : L"NG";
    ResultFiles::Append(path, L"\n" + script + L" => " + verdict + L"\n" + result.text + L" = " +
                                  funcName.text + L"()\n");
}

}  // namespace InspectTool

namespace Tools {

void Inspect(const StackArray& a) {
    const Token script = a[1].token;
    const bool withSettings = HasArgument(a, 2) && a[2].token.kind != Kind::NIL;
    const int row = Components::CurrentRecordRef().row;
    Builtins::RequireFile(script);
    if (withSettings) Builtins::RequireFile(a[2].token);
    PushComponent(RunMode::Integration, script.text);
    CurrentScope().stack.DeleteLastStacks();
    AddContainer(currentComponent);
    Detail::armed = true;
    if (!state.filesStarted) {
        ResultFiles::Start(InspectTool::WatchPath());
        ResultFiles::Start(InspectTool::ArrowPath());
        state.filesStarted = true;
    }
    DocTool::StartInspection();
    if (withSettings) {
        PushComponent(RunMode::Settings, a[2].token.text);
        state.settingsName = a[2].token.text;
        // The inspect variables carry the row of the Inspect call, so an
        // error about one of them that the settings left alone has a row.
        for (const wchar_t* name : kInspectVariables) {
            Token nil;
            nil.row = row;
            DeclareGlobal(Field(name, nil), row);
        }
        AddContainer(currentComponent);
    } else {
        state.settingsName.clear();
    }
    throw InterpreterException{Ending::RunPushed};
}

}  // namespace Tools
