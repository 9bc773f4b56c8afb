// What the engine reports while a run is observed (run modes 1 and 3): the
// records it reads, the steps it ends, calls and variable uses. The
// verification tools implement Observer and install it; each hook site tests
// Observe::Armed() first, so a run in which no inspection was started pays
// one test per site.
#pragma once
#include <string>

#include "support/Token.h"

class Observer {
public:
    // A record is about to be dispatched whose row differs from the row
    // observed last.
    virtual void RecordRead(const Token& t) = 0;
    // The step is done and the position is about to move past its record;
    // called only while step checks are on (SetStepChecks).
    virtual void StepDone() = 0;
    // The call frame reduces (before the callee's name is pushed), the
    // callee's name has been pushed, the parameters are bound (row of the list).
    virtual void Call(const std::wstring& callee) = 0;
    virtual void FunctionStart() = 0;
    virtual void FunctionEntry(int row) = 0;
    // Whether FunctionEntry for the function callee, called now, would only
    // report (no unit interception, no premise run): a call taken in one
    // step may then report its entry after binding its parameters there.
    virtual bool QuietEntry(const std::wstring& callee) = 0;
    // Variable uses: name as used (table fields dotted), value given or received.
    virtual void Read(const std::wstring& name, const Token& value) = 0;
    virtual void Write(const std::wstring& name, const Token& value) = 0;
    // The current component runs observed right now.
    virtual bool Observing() = 0;
    // Writes every file append the observer holds back (before a built-in
    // looks at files, runs a program or waits).
    virtual void FlushFiles() = 0;

protected:
    ~Observer() = default;
};

namespace Observe {

// Read inline by the hooks the interpreter calls for every record.
namespace Detail {
extern bool armed;
extern bool stepChecks;
extern const int* observedRow;
extern Observer* observer;
}  // namespace Detail

// The observer and the row it observed last (a field of its own, which a
// stopped run's snapshot saves and restores).
void Install(Observer* observer, const int* observedRow);
// Armed: an inspection (or a Resume) has started in this controller run;
// until then no hook is called.
inline void SetArmed(bool on) { Detail::armed = on; }
inline bool Armed() { return Detail::armed; }
// Step checks: a step's end has something to check (a breakpoint is set, or
// the step that called Resume is ending).
inline void SetStepChecks(bool on) { Detail::stepChecks = on; }
inline bool StepChecks() { return Detail::stepChecks; }

// The hooks; each call site tests Armed() first.
inline void OnRecord(const Token& t) {
    // Most records continue the row before them, and nothing is observed
    // for those: that test comes first.
    if (t.row != *Detail::observedRow) Detail::observer->RecordRead(t);
}
inline void OnStepDone() {
    if (Detail::stepChecks) Detail::observer->StepDone();
}
inline void OnCall(const std::wstring& callee) { Detail::observer->Call(callee); }
inline void OnFunctionStart() { Detail::observer->FunctionStart(); }
inline void OnFunctionEntry(int row) { Detail::observer->FunctionEntry(row); }
inline bool QuietEntry(const std::wstring& callee) { return Detail::observer->QuietEntry(callee); }
inline void OnRead(const std::wstring& name, const Token& value) { Detail::observer->Read(name, value); }
inline void OnWrite(const std::wstring& name, const Token& value) { Detail::observer->Write(name, value); }
inline bool Observing() { return Detail::observer->Observing(); }
inline void FlushFiles() { Detail::observer->FlushFiles(); }

}  // namespace Observe
