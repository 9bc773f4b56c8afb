// Loaded scripts (components), their source records, and the load state the
// tokenizer works on.
#pragma once
#include <string>
#include <vector>

#include "support/Token.h"

// Owning array of source records.
class SrcArray {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const Token& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    void Append(Token t) { items_.push_back(std::move(t)); }
    void Clear() { items_.clear(); }
    void RemoveAt(int index, int count);  // bad index: reported, nothing removed
    void Truncate(int n) { if (n >= 0 && n < Count()) items_.resize(static_cast<size_t>(n)); }
    const std::vector<Token>& Items() const { return items_; }
    std::vector<Token>& Items() { return items_; }

private:
    std::vector<Token> items_;
};

// Run modes of a component (Component::runMode).
namespace RunMode {
enum Value : int {
    Plain = 0,                  // a command-line file, a prompt line, a script started with Run
    Integration = 1,            // inspection, integration: the script under test runs whole, observed
    UnitLoaded = 2,             // inspection, unit: loaded for the unit call, not observed
    UnitCall = 3,               // inspection, unit: the unit call is running, observed
    SettingTemplate = 4,        // target of OutInspectSetting: loaded, not executed
    SpecificationTemplate = 5,  // target of OutSpecification: loaded, not executed
    Settings = 6,               // an inspection settings script
};
// The modes in which the engine's observation hooks report what runs.
inline bool Observed(int m) { return m == Integration || m == UnitCall; }
}  // namespace RunMode

struct Component {
    int runMode = 0;
    int savedRunMode = 0;
    std::wstring filePath;
    SrcArray records;
    int startPosition = 0;
    int parent = -1;
    // Call-name entries below the script run's own "main" (all of them go
    // when the run finishes).
    int callDepth = 0;
    // The value of recordsEpoch when these records were last set: what was
    // decoded from them stands while it is the same.
    unsigned long long recordsVersion = 0;
};

extern std::wstring sourceText;
extern SrcArray loadBuffer;
extern int loadRow;

// The loaded components; the functions below are inline because the
// interpreter calls them for every record it reads.
namespace ComponentsDetail {
extern std::vector<Component> components;
extern int current;
extern const Token nilRecord;
}  // namespace ComponentsDetail

namespace Components {
std::vector<Component>& List();
int Current();
void SetCurrent(int index);
inline bool HasCurrent() {
    // One unsigned compare: a negative index wraps beyond any size.
    return static_cast<size_t>(static_cast<unsigned>(ComponentsDetail::current)) <
           ComponentsDetail::components.size();
}
inline Component& CurrentComponent() {
    return ComponentsDetail::components[static_cast<size_t>(ComponentsDetail::current)];
}
// The record at the current position; a NIL record when the position is off the end.
inline const Token& CurrentRecordRef() {
    if (!HasCurrent()) return ComponentsDetail::nilRecord;
    const Component& c = CurrentComponent();
    if (c.startPosition < 0 || c.startPosition >= c.records.Count()) return ComponentsDetail::nilRecord;
    return c.records[c.startPosition];
}
}  // namespace Components

extern int& currentComponent;

// Counts every change of any component's records (and of the component list),
// so that what was decoded from records can tell it is out of date; the
// component whose records changed takes the new count as its recordsVersion.
extern unsigned long long recordsEpoch;

// Something kept for each record of every component (where a name was found
// last, say), forgotten whenever any component's records change.
template <typename T>
class PerRecord {
public:
    // The entry of record pos of the current component (pos at most its
    // number of records).
    // Inline: the reading asks for every name it reads; the rest is AtSlow.
    T& At(size_t pos) {
        if (epoch_ == recordsEpoch) {
            const size_t comp = static_cast<size_t>(ComponentsDetail::current);
            if (comp < byComponent_.size()) {
                std::vector<T>& entries = byComponent_[comp];
                if (pos < entries.size()) return entries[pos];
            }
        }
        return AtSlow(pos);
    }

private:
    [[gnu::noinline]] T& AtSlow(size_t pos) {
        if (epoch_ != recordsEpoch) {
            byComponent_.clear();
            epoch_ = recordsEpoch;
        }
        const size_t comp = static_cast<size_t>(currentComponent);
        if (byComponent_.size() <= comp) byComponent_.resize(comp + 1);
        std::vector<T>& entries = byComponent_[comp];
        if (entries.size() <= pos)
            entries.resize(static_cast<size_t>(Components::CurrentComponent().records.Count()) + 1);
        return entries[pos];
    }

    unsigned long long epoch_ = ~0ULL;
    std::vector<std::vector<T>> byComponent_;
};

void ResetComponents();
void PushComponent(int runMode, const std::wstring& path);
// Takes the records over; the source is left empty.
void ReplaceRecords(SrcArray&& records);
void AppendRecords(const SrcArray& records);
void TruncateRecords(int n);
inline int GetPosition() { return Components::HasCurrent() ? Components::CurrentComponent().startPosition : 0; }
inline void SetPosition(int n) {
    if (Components::HasCurrent()) Components::CurrentComponent().startPosition = n;
}
inline void Advance(int n) {
    if (Components::HasCurrent()) Components::CurrentComponent().startPosition += n;
}
inline void StepBack() {
    if (Components::HasCurrent()) Components::CurrentComponent().startPosition -= 1;
}
inline bool AtEnd() {
    if (!Components::HasCurrent()) return true;
    const Component& c = Components::CurrentComponent();
    return c.startPosition >= c.records.Count();
}
// An error line at the row of the current record ([-] without one); the
// second form then throws InterpreterSyntaxError.
void ReportErrorAtCurrent(int code);
[[noreturn]] void SyntaxErrorAtCurrent(int code);
Token CurrentRecord();
Token RecordAt(int i);
// Record at position + n, or a NIL record (empty text, row 0) beyond the end.
inline const Token& Peek(int n) {
    if (!Components::HasCurrent()) return ComponentsDetail::nilRecord;
    const Component& c = Components::CurrentComponent();
    long long i = static_cast<long long>(c.startPosition) + n;
    if (i < 0 || i >= c.records.Count()) return ComponentsDetail::nilRecord;
    return c.records[static_cast<int>(i)];
}
int LastRow();
inline int GetRunMode() { return Components::HasCurrent() ? Components::CurrentComponent().runMode : 0; }
void SetRunMode(int m);
bool RunModeIn(const std::vector<int>& modes);
const std::wstring& GetPath();
// The path of component i (empty when there is none); valid until components change.
const std::wstring& GetPathAt(int i);
int FindComponent(const std::wstring& path);
void SelectComponent(const std::wstring& path);
void SaveComponents();
void RestoreComponents();
// A FUNCTION value carries in its aux the identity of the script that defined
// it, so a copy of the value (another variable, an argument, a table field, a
// returned value) still calls into that script. Identities live as long as
// the process: a global FUNCTION outlives the run that defined it.
int ScriptId(const std::wstring& path);
// The path of a script identity; nullptr for 0 or an unknown identity.
const std::wstring* ScriptPath(int id);
