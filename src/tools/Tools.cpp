// The hooks the controller, the engine and the built-ins call, passed on to
// the tool that acts on them, and the built-ins the tools carry out.
#include "tools/Tools.h"

#include <algorithm>
#include <mutex>

#include "builtins/Internals.h"
#include "engine/Engine.h"
#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/FileSystem.h"
#include "support/Globals.h"
#include "tools/ToolState.h"

namespace Tools {

namespace Detail {
int quiet = 0;
}  // namespace Detail

namespace {
struct DebugPreset {
    std::wstring script;
    std::wstring debug;
};
std::mutex presetMutex;
DebugPreset pendingPreset;  // set by the GUI thread, guarded by presetMutex
DebugPreset runPreset;      // the worker's copy for this controller run
}  // namespace

void PresetDebugFile(const std::wstring& scriptPath, const std::wstring& debugPath) {
    std::lock_guard<std::mutex> lock(presetMutex);
    pendingPreset = DebugPreset{scriptPath, debugPath};
}

void ResetForRun() {
    {
        std::lock_guard<std::mutex> lock(presetMutex);
        runPreset = std::move(pendingPreset);
        pendingPreset = DebugPreset();
    }
    Detail::armed = false;
    Detail::quiet = 0;
    ResultFiles::Reset();
    InspectTool::Reset();
    SpecTool::Definitions().clear();
    DebugTool::Clear();
    DocTool::Reset();
}

void FlushFiles() {
    if (!Detail::armed) return;
    InspectTool::FlushArrow();
    ResultFiles::Flush();
}

void RunStart(bool resume) {
    if (!Detail::armed || resume || !Components::HasCurrent()) return;
    const int m = GetRunMode();
    // An inspected script starts with no specification and no debug file of
    // its own: what it loads itself takes effect.
    if (m == RunMode::Integration || m == RunMode::UnitLoaded) {
        SpecTool::Definitions().clear();
        DebugTool::Clear();
        if (!runPreset.script.empty() && runPreset.script == GetPath() && FileSystem::FileExists(runPreset.debug))
            DebugTool::Load(runPreset.debug);
    }
    if (RunMode::Observed(m)) {
        InspectTool::ObservedRunStart(GetPath());
        DocTool::ObservedRunStart(GetPath());
    }
}

// The script an inspection runs, as the innermost container whose script
// has an inspection's run mode gives it (the current component first): a
// call into a script run in mode 0 (a library it required) still belongs to
// the inspection that made it. -1 when there is none.
static int InnermostInspected() {
    if (!Components::HasCurrent()) return -1;
    if (GetRunMode() != 0) return currentComponent;
    const auto& all = ContainerControl::Containers();
    const auto& components = Components::List();
    for (int i = std::min(ContainerControl::CurrentContainerIndex(), static_cast<int>(all.size()) - 1); i >= 0; --i) {
        const int c = all[static_cast<size_t>(i)]->componentIndex;
        if (c >= 0 && c < static_cast<int>(components.size()) && components[static_cast<size_t>(c)].runMode != 0)
            return c;
    }
    return -1;
}

static bool InMode(int component, int mode) {
    return component >= 0 && Components::List()[static_cast<size_t>(component)].runMode == mode;
}

void RunEnd(int code) {
    if (!Detail::armed) return;
    if (DebugTool::Stopped()) {
        // Stopped at a breakpoint: the run goes on after Resume.
        DebugTool::ClearStopped();
    } else if ((code == Ending::Stop || code == Ending::Finished) && Components::HasCurrent()) {
        const int m = GetRunMode();
        int unit = m == RunMode::UnitCall && code == Ending::Finished ? currentComponent : -1;
        // Exit in the function under test (wherever it is defined) ends the
        // unit run too; a stop asked by the user does not make a verdict.
        if (code == Ending::Stop && !stopRequested.load() && !Program::StepBudgetExhausted()) {
            const int inspected = InnermostInspected();
            if (InMode(inspected, RunMode::UnitCall)) unit = inspected;
        }
        if (RunMode::Observed(m) || unit >= 0) DocTool::RunEnd();
        if (unit >= 0) InspectTool::Verdict(GetPathAt(unit));
    }
    FlushFiles();
}

namespace {

void OnRecord(const Token& t) {
    if (!Observing()) return;
    InspectTool::StatementObserved(t.row);
}

void OnStepDone() {
    if (DebugTool::TakeJustResumed()) return;
    if (!DebugTool::HasBreakpoints() || !Observing()) return;
    const int r = Components::CurrentRecordRef().row;
    const int next = Peek(1).row;
    if (next != r && DebugTool::IsBreakpoint(next)) {
        DebugTool::TakeSnapshot();
        throw InterpreterException{Ending::Stop};
    }
}

void OnCall(const std::wstring& callee) {
    if (!Observing()) return;
    if (SpecTool::Definitions().empty()) return;  // nothing to check a call against
    const auto& names = ContainerControl::CallNames();
    static const std::wstring mainName = L"main";
    const std::wstring& caller = names.empty() ? mainName : names.back();
    // The call a unit inspection builds is made by "main" and is not checked.
    if (GetRunMode() == RunMode::UnitCall && caller == L"main") return;
    SpecTool::CheckCall(callee, caller);
}

void OnFunctionStart() {
    if (!Observing()) return;
    DocTool::FunctionStart();
}

void OnFunctionEntry(int row) {
    const auto& names = ContainerControl::CallNames();
    if (names.empty()) return;
    const int inspected = Detail::quiet == 0 ? InnermostInspected() : -1;
    if (InMode(inspected, RunMode::UnitLoaded)) {
        InspectTool::Intercept(names.back(), row, inspected);
    } else if (Observing()) {
        SpecTool::RunPremises(names.back());
    }
}

// What OnFunctionEntry would do for callee entered now: nothing but
// report, unless a unit inspection may intercept it or a premise of it
// would run.
bool QuietEntry(const std::wstring& callee) {
    const int inspected = Detail::quiet == 0 ? InnermostInspected() : -1;
    if (InMode(inspected, RunMode::UnitLoaded)) return false;
    for (const SpecTool::Definition& d : SpecTool::Definitions())
        if (d.kind == 2 && d.name == callee) return false;
    return true;
}

// A use checked against the specification's variable users.
[[gnu::noinline]] void CheckedUse(const std::wstring& name) {
    const auto& names = ContainerControl::CallNames();
    static const std::wstring mainName = L"main";
    const std::wstring& user = names.empty() ? mainName : names.back();
    if (user == L"CheckPremise") return;
    const size_t dot = name.find(L'.');
    SpecTool::CheckUse(dot == std::wstring::npos ? name : name.substr(0, dot), user);
}

// Every observed read and write: inline in the observer's two entries.
template <bool kWrite>
[[gnu::always_inline]] inline void Used(const std::wstring& name, const Token& value) {
    if (!Observing()) return;
    if (kWrite && name.size() >= 8 && name[0] == L'I' && name.compare(0, 8, L"INSPECT_") == 0)
        InspectTool::InspectVariableWritten();
    DocTool::Use(kWrite, name, value);
    if (!SpecTool::Definitions().empty()) CheckedUse(name);
}

// What the engine reports, passed on to the tool that acts on it.
class ToolObserver final : public Observer {
public:
    void RecordRead(const Token& t) override { OnRecord(t); }
    void StepDone() override { OnStepDone(); }
    void Call(const std::wstring& callee) override { OnCall(callee); }
    void FunctionStart() override { OnFunctionStart(); }
    void FunctionEntry(int row) override { OnFunctionEntry(row); }
    bool QuietEntry(const std::wstring& callee) override { return Tools::QuietEntry(callee); }
    void Read(const std::wstring& name, const Token& value) override { Used<false>(name, value); }
    void Write(const std::wstring& name, const Token& value) override { Used<true>(name, value); }
    bool Observing() override { return Tools::Observing(); }
    void FlushFiles() override { Tools::FlushFiles(); }
};

ToolObserver observer;

constexpr int S = Kind::STRING, L = Kind::NIL, N = Kind::NUMBER;

// The built-ins the tools carry out: the argument checks, then the tool.
Token CallInspect(const StackArray& a) {
    CheckArgument(a, 1, {S});
    if (HasArgument(a, 2)) CheckArgument(a, 2, {S, L});
    Inspect(a);
}

Token CallDebug(const StackArray& a) {
    CheckArgument(a, 1, {S});
    Debug(a);
    return Token();
}

Token CallSpecification(const StackArray& a) {
    CheckArgument(a, 1, {S});
    Specification(a);
    return Token();
}

Token CallResume(const StackArray&) {
    Resume();
    return Token();
}

Token CallCheckPremiseOut(const StackArray& a) {
    CheckArgument(a, 1, {N});
    CheckArgument(a, 2, {S});
    CheckArgument(a, 3, {S});
    CheckPremiseOut(a);
    return Token();
}

}  // namespace

void Install() {
    Observe::Install(&observer, &Detail::observedRow);
    Internals::SetHandler(kInspect, CallInspect);
    Internals::SetHandler(kDebug, CallDebug);
    Internals::SetHandler(kSpecification, CallSpecification);
    Internals::SetHandler(kResume, CallResume);
    Internals::SetHandler(kCheckPremiseOut, CallCheckPremiseOut);
}

// Takes the arguments written by RunPremises: 1 or 0 for the branch taken, the function name, and
// the condition text.
void CheckPremiseOut(const StackArray& a) {
    const bool ok = TextToInt(a[1].token.text) == 1;
    if (ok) {
        InspectTool::AppendWatch(L"CheckPremise[□OK]\t" + a[2].token.text + L" -> " + a[3].token.text + L"\n");
    } else {
        InspectTool::AppendWatch(L"CheckPremise[■NG]\t" + a[2].token.text + L" -X " + a[3].token.text + L"\n");
    }
}

}  // namespace Tools
