// What the tool files share among themselves (not used outside src/tools).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/ContainerControl.h"
#include "support/Token.h"
#include "tools/ResultFiles.h"

// Inspection: run modes, the watch and arrow files, coverage, the verdict.
namespace InspectTool {
// The picture holds only spaces and arrow symbols (each two columns wide);
// its lines are kept as the file's bytes (UTF-8), so writing the picture
// joins them and nothing is encoded again.
struct Arrow {
    std::vector<ResultFiles::ByteLine> lines;
    std::vector<int> widths;  // width of each line in single-width columns
    int column = 0;
    int row = 0;
};
struct State {
    std::wstring settingsName;
    bool filesStarted = false;
    Arrow arrow;
    bool arrowDirty = false;
    int previousRow = 0;
    std::vector<std::wstring> resultFilesStarted;
};
State& Current();
const std::wstring& WatchPath();
// The pending bytes of the watch file (see ResultFiles::PendingBytes).
ResultFiles::ByteLine& WatchBytes();
const std::wstring& ArrowPath();
// An observed write of an INSPECT_ variable: the switches are read again.
void InspectVariableWritten();
void AppendWatch(const std::wstring& text);
// Writes the arrow picture when it changed since the last write.
void FlushArrow();
void ObservedRunStart(const std::wstring& filePath);
void StatementObserved(int row);
// Unit interception at the entry of function name, while component
// inspected runs in mode 2.
void Intercept(const std::wstring& name, int row, int inspected);
// The verdict line of the unit run of script.
void Verdict(const std::wstring& script);
void Reset();
}  // namespace InspectTool

// Specification files: caller, variable-use and premise definitions.
namespace SpecTool {
struct Definition {
    int kind = 0;  // 0 callers, 1 variable users, 2 premise
    std::wstring name;
    std::vector<Token> entries;
};
std::vector<Definition>& Definitions();
void Load(const std::wstring& path);
void CheckCall(const std::wstring& callee, const std::wstring& caller);
void CheckUse(const std::wstring& variable, const std::wstring& user);
void RunPremises(const std::wstring& function);
// The text of a premise's tokens, joined by single spaces.
std::wstring ConditionText(const std::vector<Token>& tokens);
}  // namespace SpecTool

// Debug files: breakpoints and watches.
namespace DebugTool {
struct Watch {
    int row;
    std::wstring name;
    ContainerControl::VarSlot slot;  // where the name was found last
    bool qualified = false;          // the name holds "::": read the long way
    std::string head;                // "Row", row, ":[", name, "]", tab, in the file's form
};
struct Lists {
    std::vector<int> breakpoints;
    std::vector<Watch> watches;  // in row order
    // For each row up to the last watched one, the index of its first watch
    // (-1 for a row without watches).
    std::vector<int> firstWatch;
};
namespace Detail {
extern Lists lists;  // the debug file in effect
}  // namespace Detail
inline Lists& Current() { return Detail::lists; }
void Load(const std::wstring& path);
void Clear();
inline bool HasBreakpoints() { return !Detail::lists.breakpoints.empty(); }
inline bool HasWatches() { return !Detail::lists.watches.empty(); }
bool IsBreakpoint(int row);
void WriteWatches(int row);
// Takes the snapshot of everything a stopped run needs.
void TakeSnapshot();
bool Stopped();
// True once after Resume restored a stopped run.
bool TakeJustResumed();
void ClearStopped();
}  // namespace DebugTool

// Documentation outputs: the call tree and the variable-use report.
namespace DocTool {
// Names as keys of the variable index: a short name hashes in a few steps.
struct NameHash {
    size_t operator()(const std::wstring& s) const noexcept {
        size_t h = 1469598103934665603ULL;
        for (wchar_t c : s) h = (h ^ static_cast<size_t>(static_cast<uint32_t>(c))) * 1099511628211ULL;
        return h;
    }
};
struct Variable {
    int row;
    std::wstring name;
    std::string prefix;  // "Row", row, ":", name, in the file's form
    // The start of a report line: the prefix with " -> " (a read, [0]) or
    // " <- " (a write, [1]).
    std::string heads[2];
    // Its report lines so far, in the order of use, in the file's form
    // (UTF-8, CR LF: a long run keeps a quarter of the memory and nothing is
    // encoded twice), in pieces of about 64 KiB, so a long report grows
    // without being copied again.
    std::vector<ResultFiles::ByteLine> lines;
};
struct State {
    bool filesStarted = false;
    // The observed run being documented.
    bool active = false;
    std::wstring path;  // its script
    // Another run's section was written since its header (in the
    // variable-use file, in the call-tree file).
    bool interrupted = false;
    bool treeInterrupted = false;
    int callBase = 0;  // call depth of the observed run's own "main"
    std::vector<Variable> variables;
    std::unordered_map<std::wstring, size_t, NameHash> index;  // name -> variable
    // Observed runs that started another one (an inspected script that
    // inspects a script), innermost last: each goes on when the inner ends.
    std::vector<State> outer;
};
State& Current();
void Reset();
void StartInspection();
void ObservedRunStart(const std::wstring& filePath);
void FunctionStart();
void Use(bool write, const std::wstring& name, const Token& value);
void RunEnd();
}  // namespace DocTool
