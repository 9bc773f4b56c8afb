// Debug files: breakpoints ("○") and watches ("＞"), the snapshot a run
// stopped at a breakpoint leaves behind, and Resume.
#include <optional>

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

DebugTool::Lists& lists = DebugTool::Detail::lists;
bool stopped = false;
// Where the run kept by the snapshot stopped (for the IDE's editor).
std::wstring stoppedPath;
int stoppedRow = 0;

const std::vector<std::wstring> kMarks = {L"○", L"＞"};
const std::vector<std::wstring> kSeparators = {L","};

// Everything a run stopped at a breakpoint needs to go on as if it had not
// stopped. The containers and components are kept by their own modules.
struct Snapshot {
    FieldArray globals;
    TableArray tempTables;
    TableArray globalTables;
    InspectTool::State inspect;
    DebugTool::Lists debug;
    std::vector<SpecTool::Definition> specification;
    DocTool::State documents;
    ResultFiles::Snapshot files;
};
std::optional<Snapshot> snapshot;
// Set by Resume: the step that called it ends on the restored record, whose
// breakpoint check was already made when the run stopped.
bool justResumed = false;

// Keeps the interpreter's inline test of a step's end in line with the
// breakpoints and justResumed.
void UpdateStepChecks() { Tools::Detail::stepChecks = justResumed || !lists.breakpoints.empty(); }

// Cuts one line of a debug file into records (row = line number).
void CutLine(const std::wstring& line, int row, bool& commentOpen, std::vector<Token>& out) {
    std::wstring rest = line;
    for (;;) {
        if (commentOpen && !rest.empty()) {
            const size_t len = MatchLength(Pattern::LongCommentCloser, rest, 0);
            if (len == 0) {
                rest.clear();
            } else {
                rest.erase(0, len);
                commentOpen = false;
            }
            continue;
        }
        if (rest.empty()) {
            out.emplace_back(Kind::EOL, std::wstring(), row);
            return;
        }
        size_t len;
        if ((len = MatchLength(Pattern::LongCommentOpener, rest, 0)) != 0) {
            rest.erase(0, len);
            commentOpen = true;
            continue;
        }
        if (MatchLength(Pattern::LineComment, rest, 0) != 0) {
            rest.clear();
            continue;
        }
        int idx;
        if ((idx = PrefixLookup(kSeparators, rest, 0)) >= 0) {
            out.emplace_back(Kind::KEYWORD, kSeparators[static_cast<size_t>(idx)], row);
            rest.erase(0, kSeparators[static_cast<size_t>(idx)].size());
            continue;
        }
        if ((idx = PrefixLookup(kMarks, rest, 0)) >= 0) {
            out.emplace_back(Kind::INTERNALS, kMarks[static_cast<size_t>(idx)], row);
            rest.erase(0, kMarks[static_cast<size_t>(idx)].size());
            continue;
        }
        if ((len = MatchLength(Pattern::Word, rest, 0)) != 0) {
            out.emplace_back(Kind::TOKEN, rest.substr(0, len), row);
            rest.erase(0, len);
            continue;
        }
        if ((len = MatchLength(Pattern::Blank, rest, 0)) != 0) {
            rest.erase(0, len);
            continue;
        }
        out.emplace_back(Kind::OTHER, rest, row);
        rest.clear();
    }
}

// A watch of name before row, with the start of its lines made once.
DebugTool::Watch NewWatch(int row, const std::wstring& name) {
    DebugTool::Watch w{row, name, {}, false, {}};
    w.qualified = name.find(L"::") != std::wstring::npos;
    w.head = "Row";
    ResultFiles::AppendDecimal(w.head, row);
    w.head += ":[";
    ResultFiles::AppendFileText(w.head, name);
    w.head += "]\t";
    return w;
}

}  // namespace

namespace DebugTool {

namespace Detail {
Lists lists;
}  // namespace Detail


void Clear() {
    lists = Lists();
    Engine::SetDebugObserving(false);
    UpdateStepChecks();
}


bool IsBreakpoint(int row) {
    for (int b : lists.breakpoints)
        if (b == row) return true;
    return false;
}

void WriteWatches(int row) {
    // The watches of row, found through the row's first one.
    const std::vector<int>& first = lists.firstWatch;
    if (row < 0 || static_cast<size_t>(row) >= first.size() || first[static_cast<size_t>(row)] < 0) return;
    auto& watches = lists.watches;
    for (size_t i = static_cast<size_t>(first[static_cast<size_t>(row)]); i < watches.size() && watches[i].row == row; ++i) {
        Watch& w = watches[i];
        // The value as an expression would read it. A plain value is taken in
        // place (the slot remembers where the name was found); a qualified
        // name, a file or a text box is read the long way.
        const bool qualified = w.qualified;
        const Field* f = qualified ? nullptr : FindVariableCached(w.name, w.slot);
        Token read;
        const std::wstring* text = &read.text;
        if (f && f->value.kind != Kind::FILE && f->value.kind != Kind::TEXTBOX) {
            text = &f->value.text;
        } else if (f || qualified) {
            read = ReadVariable(w.name);
        }
        ResultFiles::ByteLine& out = InspectTool::WatchBytes();
        const size_t before = out.size();
        out.AppendLine(w.head.data(), w.head.size(), text->data(), text->size());
        ResultFiles::Appended(out.size() - before);
    }
}

void Load(const std::wstring& path) {
    if (TraceOn(2)) Trace(2, 0, L"Debug::Interpreter()");
    const std::wstring text = ReadTextFile(path);
    std::vector<Token> records;
    bool commentOpen = false;
    int row = 0;
    for (const std::wstring& line : SplitText(text, Words::lineSeparators)) CutLine(line, ++row, commentOpen, records);

    if (TraceOn(2)) Trace(2, 0, L"DebugControl::ExpireSwitch()");
    Lists loaded;
    int mark = -1;  // 0 breakpoint, 1 watch, -1 none
    std::vector<std::wstring> names;
    for (const Token& t : records) {
        switch (t.kind) {
            case Kind::INTERNALS:
                if (t.text == kMarks[0]) mark = 0;
                else if (t.text == kMarks[1]) mark = 1;
                else Assert(35);
                names.clear();
                break;
            case Kind::KEYWORD:
                if (t.text != kSeparators[0]) Assert(36);
                break;
            case Kind::TOKEN:
                names.push_back(t.text);
                break;
            case Kind::EOL:
                if (mark == 0) loaded.breakpoints.push_back(t.row);
                if (mark == 1)
                    for (const std::wstring& n : names) loaded.watches.push_back(NewWatch(t.row, n));
                mark = -1;
                names.clear();
                break;
            default:
                Assert(21);
        }
    }
    // The watches come in row order (the rows of the file's lines).
    for (size_t i = 0; i < loaded.watches.size(); ++i) {
        const int r = loaded.watches[i].row;
        if (r < 0) continue;
        if (loaded.firstWatch.size() <= static_cast<size_t>(r)) loaded.firstWatch.resize(static_cast<size_t>(r) + 1, -1);
        if (loaded.firstWatch[static_cast<size_t>(r)] < 0) loaded.firstWatch[static_cast<size_t>(r)] = static_cast<int>(i);
    }
    lists = std::move(loaded);
    Engine::SetDebugObserving(!lists.breakpoints.empty() || !lists.watches.empty());
    UpdateStepChecks();
}

void TakeSnapshot() {
    Tools::FlushFiles();
    ContainerControl::SaveState();
    SaveComponents();
    Snapshot s;
    s.globals = Globals();
    s.tempTables = TempTables();
    s.globalTables = GlobalTables();
    s.inspect = InspectTool::Current();
    s.debug = lists;
    s.specification = SpecTool::Definitions();
    s.documents = DocTool::Current();
    s.files = ResultFiles::Save();
    snapshot = std::move(s);
    stopped = true;
    stoppedPath = GetPath();
    stoppedRow = Peek(1).row;
}

bool Stopped() { return stopped; }

bool TakeJustResumed() {
    const bool was = justResumed;
    justResumed = false;
    UpdateStepChecks();
    return was;
}
void ClearStopped() { stopped = false; }

}  // namespace DebugTool

namespace Tools {

void Debug(const StackArray& a) {
    Builtins::RequireFile(a[1].token);
    DebugTool::Load(a[1].token.text);
}

bool HasStoppedRun() { return snapshot.has_value(); }

bool StoppedAt(std::wstring& path, int& row) {
    if (!snapshot) return false;
    path = stoppedPath;
    row = stoppedRow;
    return true;
}

void Resume() {
    if (!snapshot) return;  // no run is stopped at a breakpoint
    Snapshot s = std::move(*snapshot);
    snapshot.reset();
    ContainerControl::RestoreState();
    ContainerControl::DiscardSavedState();
    RestoreComponents();
    Globals() = std::move(s.globals);
    TempTables() = std::move(s.tempTables);
    GlobalTables() = std::move(s.globalTables);
    InspectTool::Current() = std::move(s.inspect);
    lists = std::move(s.debug);
    SpecTool::Definitions() = std::move(s.specification);
    DocTool::Current() = std::move(s.documents);
    Detail::armed = true;
    // The output folder was rebuilt by this run: every file is written again.
    ResultFiles::Restore(s.files);
    InspectTool::Current().arrowDirty = true;
    InspectTool::FlushArrow();
    Engine::SetDebugObserving(!lists.breakpoints.empty() || !lists.watches.empty());
    justResumed = true;
    UpdateStepChecks();
}

}  // namespace Tools
