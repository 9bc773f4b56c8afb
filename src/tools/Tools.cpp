// The hooks the controller, the interpreter and the built-ins call, passed on
// to the tool that acts on them.
#include "tools/Tools.h"

#include <mutex>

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
bool armed = false;
int quiet = 0;
bool stepChecks = false;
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
    if (m == 1 || m == 2) {
        SpecTool::Definitions().clear();
        DebugTool::Clear();
        if (!runPreset.script.empty() && runPreset.script == GetPath() && FileSystem::FileExists(runPreset.debug))
            DebugTool::Load(runPreset.debug);
    }
    if (m == 1 || m == 3) {
        InspectTool::ObservedRunStart(GetPath());
        DocTool::ObservedRunStart(GetPath());
    }
}

void RunEnd(int code) {
    if (!Detail::armed) return;
    if (DebugTool::Stopped()) {
        // Stopped at a breakpoint: the run goes on after Resume.
        DebugTool::ClearStopped();
    } else if ((code == 0 || code == 1) && Components::HasCurrent()) {
        const int m = GetRunMode();
        if (m == 1 || m == 3) DocTool::RunEnd();
        if (m == 3 && code == 1) InspectTool::Verdict();
    }
    FlushFiles();
}

void Detail::OnRecordSlow(const Token& t) {
    if (!Observing()) return;
    InspectTool::StatementObserved(t.row);
}

void Detail::OnStepDoneSlow() {
    if (DebugTool::TakeJustResumed()) return;
    if (!DebugTool::HasBreakpoints() || !Observing()) return;
    const int r = Components::CurrentRecordRef().row;
    const int next = Peek(1).row;
    if (next != r && DebugTool::IsBreakpoint(next)) {
        DebugTool::TakeSnapshot();
        throw InterpreterException{0};
    }
}

void OnCall(const std::wstring& callee) {
    if (!Observing()) return;
    const auto& names = ContainerControl::CallNames();
    const std::wstring caller = names.empty() ? std::wstring(L"main") : names.back();
    // The call a unit inspection builds is made by "main" and is not checked.
    if (GetRunMode() == 3 && caller == L"main") return;
    SpecTool::CheckCall(callee, caller);
}

void OnFunctionStart() {
    if (!Observing()) return;
    DocTool::FunctionStart();
}

void OnFunctionEntry(int row) {
    const auto& names = ContainerControl::CallNames();
    if (names.empty()) return;
    const int m = GetRunMode();
    if (m == 2 && Detail::quiet == 0) {
        InspectTool::Intercept(names.back(), row);
    } else if (Observing()) {
        SpecTool::RunPremises(names.back());
    }
}

static void Used(bool write, const std::wstring& name, const Token& value) {
    if (!Observing()) return;
    if (write && name.size() >= 8 && name[0] == L'I' && name.compare(0, 8, L"INSPECT_") == 0)
        InspectTool::InspectVariableWritten();
    DocTool::Use(write, name, value);
    if (SpecTool::Definitions().empty()) return;
    const auto& names = ContainerControl::CallNames();
    static const std::wstring mainName = L"main";
    const std::wstring& user = names.empty() ? mainName : names.back();
    if (user == L"CheckPremise") return;
    const size_t dot = name.find(L'.');
    SpecTool::CheckUse(dot == std::wstring::npos ? name : name.substr(0, dot), user);
}

void OnRead(const std::wstring& name, const Token& value) { Used(false, name, value); }
void OnWrite(const std::wstring& name, const Token& value) { Used(true, name, value); }

void CheckPremiseOut(const StackArray& a) {
    const bool ok = TextToInt(a[1].token.text) == 1;
    if (ok) {
        InspectTool::AppendWatch(L"CheckPremise[□OK]\t" + a[2].token.text + L" -> " + a[3].token.text + L"\n");
    } else {
        InspectTool::AppendWatch(L"CheckPremise[■NG]\t" + a[2].token.text + L" -X " + a[3].token.text + L"\n");
    }
}

}  // namespace Tools
