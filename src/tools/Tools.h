// The verification tools as the engine, the controller and the built-ins see
// them: inspection, specification and debug files, templates and the
// documentation outputs. What the engine reports reaches them through its
// Observer (engine/Observer.h), which the tools implement.
#pragma once
#include <string>

#include "engine/Observer.h"
#include "frontend/Components.h"
#include "runtime/Stack.h"
#include "support/Token.h"

namespace Tools {

namespace Detail {
// The engine's flags, which the tools set.
using Observe::Detail::armed;
using Observe::Detail::stepChecks;
// Nonzero while a premise check is evaluated: nothing is observed then.
extern int quiet;
// The row of the record observed last in an observed run (the inspection
// state's own field, which a stopped run's snapshot saves and restores).
extern const int& observedRow;
}  // namespace Detail

// Installs the tools' observer into the engine and their built-ins
// (Inspect, Specification, Debug, Resume, CheckPremiseOut) into the registry.
void Install();

// True once an Inspect (or a Resume) has run in this controller run.
inline bool Armed() { return Detail::armed; }
// Observation is on: the current component runs in mode 1 or 3 and no
// premise check is being evaluated.
inline bool Observing() {
    if (Detail::quiet > 0 || !Components::HasCurrent()) return false;
    return RunMode::Observed(Components::CurrentComponent().runMode);
}

// Controller: start of every controller run (after the output folder is
// prepared); start and end of one run of the current component.
void ResetForRun();
void RunStart(bool resume);
// code: how the run ended (the InterpreterException code, or -1 for an error).
void RunEnd(int code);
// Writes every pending file append (before the worker blocks or ends).
void FlushFiles();

// Built-ins.
[[noreturn]] void Inspect(const StackArray& a);
void Specification(const StackArray& a);
void Debug(const StackArray& a);
void Resume();
// True while a run stopped at a breakpoint waits for Resume.
bool HasStoppedRun();
// Where that run waits: the path of the stopped component and the row it
// stopped before. False when no run is stopped.
bool StoppedAt(std::wstring& path, int& row);
// The IDE's script editor: the debug file that takes effect whenever the
// inspected script scriptPath (as Inspect names it) starts in the next
// controller run, as if the script called Debug on it first. Set while no
// worker runs; empty paths set none. Taken by the next ResetForRun.
void PresetDebugFile(const std::wstring& scriptPath, const std::wstring& debugPath);
void CheckPremiseOut(const StackArray& a);
// End of a run of an OutInspectSetting or OutSpecification target.
void WriteTemplate(int runMode);

}  // namespace Tools
