// The verification tools as the engine, the controller and the built-ins see
// them: inspection, specification and debug files, templates and the
// documentation outputs. Every hook returns at once unless an inspection has
// been started in this controller run (Armed), so ordinary runs pay one test.
#pragma once
#include <string>

#include "frontend/Components.h"
#include "frontend/Token.h"
#include "runtime/Stack.h"

namespace Tools {

// Read inline by the hooks the interpreter calls for every record.
namespace Detail {
extern bool armed;
extern int quiet;
// The row of the record observed last in an observed run (the inspection
// state's own field, which a stopped run's snapshot saves and restores).
extern const int& observedRow;
// A step's end has something to check: a breakpoint is set, or the step
// that called Resume is ending.
extern bool stepChecks;
void OnRecordSlow(const Token& t);
void OnStepDoneSlow();
}  // namespace Detail

// True once an Inspect (or a Resume) has run in this controller run.
inline bool Armed() { return Detail::armed; }
// Observation is on: the current component runs in mode 1 or 3 and no
// premise check is being evaluated.
inline bool Observing() {
    if (Detail::quiet > 0 || !Components::HasCurrent()) return false;
    const int m = Components::CurrentComponent().runMode;
    return m == 1 || m == 3;
}

// Controller: start of every controller run (after the output folder is
// prepared); start and end of one run of the current component.
void ResetForRun();
void RunStart(bool resume);
// code: how the run ended (the InterpreterException code, or -1 for an error).
void RunEnd(int code);
// Writes every pending file append (before the worker blocks or ends).
void FlushFiles();

// Interpreter: a record is about to be dispatched; the step is done and the
// position is about to move past the record (not called when it is read again).
inline void OnRecord(const Token& t) {
    // Most records continue the row before them, and nothing is observed
    // for those: that test comes first.
    if (t.row != Detail::observedRow) Detail::OnRecordSlow(t);
}
inline void OnStepDone() {
    if (Detail::stepChecks) Detail::OnStepDoneSlow();
}
// Calls: the call frame reduces (before the callee's name is pushed), the
// callee's name has been pushed, the parameters are bound (row of the list).
void OnCall(const std::wstring& callee);
void OnFunctionStart();
void OnFunctionEntry(int row);
// Variable uses: name as used (table fields dotted), value received or given.
void OnRead(const std::wstring& name, const Token& value);
void OnWrite(const std::wstring& name, const Token& value);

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
// End of a run of an OutInspectSetting (4) or OutSpecification (5) target.
void WriteTemplate(int runMode);

}  // namespace Tools
