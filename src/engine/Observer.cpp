// The observer the engine reports to, and the flags its hook sites test.
#include "engine/Observer.h"

namespace {

// Stands in until the tools install theirs; never called while not armed.
class NoObserver final : public Observer {
public:
    void RecordRead(const Token&) override {}
    void StepDone() override {}
    void Call(const std::wstring&) override {}
    void FunctionStart() override {}
    void FunctionEntry(int) override {}
    bool QuietEntry(const std::wstring&) override { return true; }
    void Read(const std::wstring&, const Token&) override {}
    void Write(const std::wstring&, const Token&) override {}
    bool Observing() override { return false; }
    void FlushFiles() override {}
};

NoObserver noObserver;
const int noRow = 0;

}  // namespace

namespace Observe {

namespace Detail {
bool armed = false;
bool stepChecks = false;
const int* observedRow = &noRow;
Observer* observer = &noObserver;
}  // namespace Detail

void Install(Observer* observer, const int* observedRow) {
    Detail::observer = observer ? observer : &noObserver;
    Detail::observedRow = observedRow ? observedRow : &noRow;
}

}  // namespace Observe
