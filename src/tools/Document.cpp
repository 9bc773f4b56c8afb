// Documentation outputs of observed runs: the function call tree and the
// report of the values every variable of the script received and gave.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "runtime/Field.h"
#include "runtime/Value.h"
#include "support/Encoding.h"
#include "support/Globals.h"
#include "tools/ToolState.h"

namespace {

DocTool::State state;

const std::wstring& CallTreePath() {
    static const std::wstring path = outputFolder + L"/" + funcCallDocFile;
    return path;
}
const std::wstring& VariableUsePath() {
    static const std::wstring path = outputFolder + L"/" + variableUseDocFile;
    return path;
}

bool IsKeyword(const Token& t, const wchar_t* w) { return t.kind == Kind::KEYWORD && t.text == w; }
bool IsOperator(const Token& t, const wchar_t* w) { return t.kind == Kind::OPERATOR && t.text == w; }
bool IsStatement(const Token& t, const wchar_t* w) { return t.kind == Kind::STATEMENT && t.text == w; }

// The variables of a script, found in its records without running it, each
// name once with the row where it first appears:
//   - a name declared with "local" or "global" (not a function);
//   - a parameter of a function definition;
//   - the names a foreach statement binds;
//   - a name assigned with "=" outside table constructors (this covers for
//     loops), and a table field assigned as t.a = ... (named "t.a").
// Uses are tied to a variable by this name: reads and writes of a plain name
// match the plain variable, those written with "." match the dotted one.
// A declaration without a value is not a use; "local x = v" and
// "global x = v" are one write each, of the value v.
std::vector<DocTool::Variable> CollectVariables(const Token* r, size_t n) {
    std::vector<DocTool::Variable> out;
    std::unordered_set<std::wstring> seen;
    auto add = [&](const std::wstring& name, int row) {
        if (seen.insert(name).second) {
            std::string prefix = "Row";
            ResultFiles::AppendDecimal(prefix, row);
            prefix += ':';
            ResultFiles::AppendFileText(prefix, name);
            DocTool::Variable v{row, name, std::move(prefix), {}, {}};
            v.heads[0] = v.prefix + " -> ";
            v.heads[1] = v.prefix + " <- ";
            out.push_back(std::move(v));
        }
    };
    int braces = 0;
    for (size_t i = 0; i < n; ++i) {
        const Token& t = r[i];
        if (IsKeyword(t, L"{")) ++braces;
        if (IsKeyword(t, L"}") && braces > 0) --braces;
        if ((IsStatement(t, L"local") || IsStatement(t, L"global")) && i + 1 < n) {
            if (r[i + 1].kind == Kind::TOKEN) {
                add(r[i + 1].text, r[i + 1].row);
                ++i;
            }
            continue;
        }
        if (IsStatement(t, L"function")) {
            size_t k = i + 2;  // the name, then "("
            if (k < n && IsKeyword(r[k], L"(")) {
                for (++k; k < n && !IsKeyword(r[k], L")") && r[k].kind != Kind::EOL; ++k)
                    if (r[k].kind == Kind::TOKEN) add(r[k].text, r[k].row);
                i = k;
            }
            continue;
        }
        if (IsStatement(t, L"foreach")) {
            size_t k = i + 1;
            for (; k < n && !IsStatement(r[k], L"in") && r[k].kind != Kind::EOL; ++k)
                if (r[k].kind == Kind::TOKEN) add(r[k].text, r[k].row);
            i = k;
            continue;
        }
        if (t.kind != Kind::TOKEN || braces > 0) continue;
        if (i > 0 && IsKeyword(r[i - 1], L".")) continue;  // the middle of a dotted name
        // name ( . name )* =
        std::wstring name = t.text;
        size_t k = i + 1;
        while (k + 1 < n && IsKeyword(r[k], L".") && r[k + 1].kind == Kind::TOKEN) {
            name += L"." + r[k + 1].text;
            k += 2;
        }
        if (k < n && IsOperator(r[k], L"=")) add(name, t.row);
    }
    return out;
}

}  // namespace

namespace DocTool {

State& Current() { return state; }

void Reset() { state = State(); }

void StartInspection() {
    if (state.filesStarted) return;
    ResultFiles::Start(CallTreePath());
    ResultFiles::Start(VariableUsePath());
    state.filesStarted = true;
}

void ObservedRunStart(const std::wstring& filePath) {
    ResultFiles::Append(CallTreePath(), L"\n" + filePath + L"\n");
    ResultFiles::Append(VariableUsePath(), L"\n" + filePath + L"\n");
    if (state.active) {
        // A run inside an observed one: the outer run's list waits.
        State outer;
        outer.active = true;
        outer.path = std::move(state.path);
        outer.callBase = state.callBase;
        outer.treeInterrupted = state.treeInterrupted;
        outer.variables = std::move(state.variables);
        outer.index = std::move(state.index);
        state.outer.push_back(std::move(outer));
    }
    for (State& o : state.outer) o.interrupted = o.treeInterrupted = true;
    state.active = true;
    state.path = filePath;
    state.interrupted = state.treeInterrupted = false;
    state.variables.clear();
    state.index.clear();
    // The run's own "main" is pushed next; its line has one tab.
    state.callBase = ContainerControl::CallDepth() + 1;
    ResultFiles::Append(CallTreePath(), L"\t -> main\n");
    // A unit inspection's call runs from records appended after the script's
    // own: only the script's records are searched.
    if (Components::HasCurrent()) {
        const Component& c = Components::CurrentComponent();
        const std::vector<Token>& all = c.records.Items();
        const size_t end = c.runMode == RunMode::UnitCall ? std::min(all.size(), static_cast<size_t>(std::max(c.startPosition, 0)))
                                          : all.size();
        state.variables = CollectVariables(all.data(), end);  // the records are read in place
        for (size_t i = 0; i < state.variables.size(); ++i) state.index.emplace(state.variables[i].name, i);
    }
}

void FunctionStart() {
    const auto& names = ContainerControl::CallNames();
    if (names.empty()) return;
    const int depth = ContainerControl::CallDepth() - state.callBase + 1;
    // The run goes on after another one's section: its header again.
    if (state.treeInterrupted) {
        ResultFiles::Append(CallTreePath(), L"\n" + state.path + L"\n");
        state.treeInterrupted = false;
    }
    // The line is made in the file's pending bytes: a call tree has a line
    // for every call of the run.
    static ResultFiles::Handle handle;
    ResultFiles::ByteLine* bytes = ResultFiles::RememberedBytes(handle);
    if (!bytes) bytes = &ResultFiles::PendingBytes(CallTreePath(), handle);
    const size_t before = bytes->size();
    bytes->AppendFill('\t', static_cast<size_t>(depth > 0 ? depth : 0));
    bytes->AppendLine(" -> ", 4, names.back().data(), names.back().size());
    ResultFiles::Appended(bytes->size() - before);
}

namespace {
// The variables found last, by a short hash of the name: a loop uses the
// same few names over and over. An entry is only taken when the variable at
// that index has the very name (names in the list are unique), so entries
// left from an earlier list are harmless.
constexpr size_t kRecent = 32;
size_t recent[kRecent];

size_t RecentSlot(const std::wstring& name) {
    const size_t n = name.size();
    return (n + static_cast<size_t>(name[0]) * 3 + static_cast<size_t>(name[n - 1]) * 7) % kRecent;
}

// The variable a name is, or nullptr.
Variable* FindVariable(const std::wstring& name) {
    if (name.empty()) return nullptr;
    size_t& slot = recent[RecentSlot(name)];
    if (slot < state.variables.size() && SameName(state.variables[slot].name, name)) return &state.variables[slot];
    auto it = state.index.find(name);
    if (it == state.index.end()) return nullptr;
    slot = it->second;
    return &state.variables[it->second];
}
}  // namespace

// Uses of names that are not variables of the script are not reported.
void Use(bool write, const std::wstring& name, const Token& value) {
    Variable* found = FindVariable(name);
    if (!found) return;
    Variable& v = *found;
    constexpr size_t kPiece = 1u << 16;
    if (v.lines.empty() || v.lines.back().size() >= kPiece) {
        v.lines.emplace_back();
        v.lines.back().Reserve(kPiece + 256);
    }
    ResultFiles::ByteLine& line = v.lines.back();
    const std::string& head = v.heads[write ? 1 : 0];
    if (value.kind == Kind::TABLE) {
        line.Append(head.data(), head.size());
        line.Append("{table}\r\n", 9);
    } else {
        line.AppendLine(head.data(), head.size(), value.text.data(), value.text.size());
    }
}

// The report goes to the file variable by variable, in list order; then
// the run that started this one, if any, goes on. A report whose header
// another run's section has followed gets its header again.
void RunEnd() {
    const std::wstring& path = VariableUsePath();
    if (state.interrupted) ResultFiles::Append(path, L"\n" + state.path + L"\n");
    for (Variable& v : state.variables) {
        if (v.lines.empty()) ResultFiles::AppendBytes(path, v.prefix + " = 未使用\r\n");
        else if (v.lines.size() == 1) ResultFiles::AppendBytes(path, v.lines.front().data(), v.lines.front().size());
        else ResultFiles::AppendPiecesNow(path, v.lines);  // a long report: written as it is
        std::vector<ResultFiles::ByteLine>().swap(v.lines);
    }
    state.active = false;
    state.variables.clear();
    state.index.clear();
    if (!state.outer.empty()) {
        State& o = state.outer.back();
        state.active = true;
        state.path = std::move(o.path);
        state.interrupted = o.interrupted;
        state.treeInterrupted = o.treeInterrupted;
        state.callBase = o.callBase;
        state.variables = std::move(o.variables);
        state.index = std::move(o.index);
        state.outer.pop_back();
    }
}

}  // namespace DocTool
