/*
 * Keeps the list of loaded scripts and the index of the current one, on which the record, path and
 * run mode functions work. An index outside the list means there is no current script, and the
 * readers then answer with a nil record, 0 or an empty path. Functions that change records or the
 * list raise recordsEpoch, which makes data cached per record expire, so a change made directly
 * through List() must raise it too. Script identities are kept apart from the list and survive a
 * reset.
 */
#include "frontend/Components.h"

#include "support/Errors.h"

std::wstring sourceText;
SrcArray loadBuffer;
int loadRow = 0;

namespace ComponentsDetail {
std::vector<Component> components;
int current = -1;
const Token nilRecord{};
}  // namespace ComponentsDetail
using ComponentsDetail::components;
using ComponentsDetail::current;
using ComponentsDetail::nilRecord;

namespace {
std::vector<Component> savedComponents;
int savedCurrent = -1;
}  // namespace

// Another name for the same variable, not a copy: a write to either one shows in both.
int& currentComponent = current;
unsigned long long recordsEpoch = 0;

void SrcArray::RemoveAt(int index, int count) {
    if (index < 0 || index >= Count()) {
        ReportBadIndex("SrcArray");
        return;
    }
    int end = index + count;
    // A negative or too large count removes everything from index on: with 5 records, index 3 and
    // count 4, end becomes 5 and records 3 and 4 go.
    if (count < 0 || end > Count()) end = Count();
    items_.erase(items_.begin() + index, items_.begin() + end);
}

namespace Components {
std::vector<Component>& List() { return components; }
int Current() { return current; }
void SetCurrent(int index) { current = index; }
}  // namespace Components

using Components::CurrentComponent;
using Components::HasCurrent;

void ResetComponents() {
    ++recordsEpoch;
    components.clear();
    current = -1;
}

void PushComponent(int runMode, const std::wstring& path) {
    ++recordsEpoch;
    Component c;
    c.runMode = runMode;
    c.filePath = path;
    // Must be read before current moves to the new component; the first one after a reset gets -1.
    c.parent = current;
    c.recordsVersion = recordsEpoch;
    components.push_back(std::move(c));
    current = static_cast<int>(components.size()) - 1;
}

void ReplaceRecords(SrcArray&& records) {
    ++recordsEpoch;
    if (HasCurrent()) {
        CurrentComponent().records = std::move(records);
        CurrentComponent().recordsVersion = recordsEpoch;
    }
    // Leaves the source empty in both cases: without a current component the records are dropped.
    // The component's position is not reset here.
    records.Clear();
}

void AppendRecords(const SrcArray& records) {
    ++recordsEpoch;
    if (!HasCurrent()) return;
    CurrentComponent().recordsVersion = recordsEpoch;
    auto& dst = CurrentComponent().records.Items();
    // The argument must not be the current component's own array, since a vector cannot insert a
    // range of itself.
    dst.insert(dst.end(), records.Items().begin(), records.Items().end());
}

void TruncateRecords(int n) {
    ++recordsEpoch;
    if (HasCurrent()) {
        CurrentComponent().records.Truncate(n);
        CurrentComponent().recordsVersion = recordsEpoch;
    }
}


Token CurrentRecord() { return Components::CurrentRecordRef(); }

void ReportErrorAtCurrent(int code) {
    ReportError(code, Components::HasCurrent() ? Components::CurrentRecordRef().row : 0);
}

void SyntaxErrorAtCurrent(int code) {
    ReportErrorAtCurrent(code);
    throw InterpreterSyntaxError{};
}

Token RecordAt(int i) {
    if (!HasCurrent()) return nilRecord;
    const Component& c = CurrentComponent();
    if (i < 0 || i >= c.records.Count()) return nilRecord;
    return c.records[i];
}


int LastRow() {
    if (!HasCurrent()) return 0;
    const Component& c = CurrentComponent();
    return c.records.Count() ? c.records[c.records.Count() - 1].row : 0;
}

void SetRunMode(int m) { if (HasCurrent()) CurrentComponent().runMode = m; }

bool RunModeIn(const std::vector<int>& modes) {
    int m = GetRunMode();
    for (int x : modes)
        if (x == m) return true;
    return false;
}

const std::wstring& GetPath() {
    // Static, so that the returned reference stays valid when there is no component.
    static const std::wstring none;
    return HasCurrent() ? CurrentComponent().filePath : none;
}

const std::wstring& GetPathAt(int i) {
    static const std::wstring none;
    if (i < 0 || i >= static_cast<int>(components.size())) return none;
    return components[static_cast<size_t>(i)].filePath;
}

int FindComponent(const std::wstring& path) {
    // Searches from the back, so when a path was loaded twice the latest component wins.
    for (int i = static_cast<int>(components.size()) - 1; i >= 0; --i)
        if (components[static_cast<size_t>(i)].filePath == path) return i;
    return -1;
}

// An unknown path gives -1, which leaves no component current.
void SelectComponent(const std::wstring& path) { current = FindComponent(path); }

namespace {
std::vector<std::wstring> scriptPaths;  // identity - 1 -> path
}

int ScriptId(const std::wstring& path) {
    for (size_t i = 0; i < scriptPaths.size(); ++i)
        if (scriptPaths[i] == path) return static_cast<int>(i) + 1;
    // Identities are positions plus one, which keeps 0 free for "none". Entries are never removed
    // or moved, so an identity keeps its meaning; the same path gets its old number back.
    scriptPaths.push_back(path);
    return static_cast<int>(scriptPaths.size());
}

const std::wstring* ScriptPath(int id) {
    if (id <= 0 || id > static_cast<int>(scriptPaths.size())) return nullptr;
    // The pointer goes into the vector, so a later ScriptId call that adds a path can invalidate
    // it.
    return &scriptPaths[static_cast<size_t>(id) - 1];
}

void SaveComponents() {
    // There is one saved copy, so a second save replaces the first.
    savedComponents = components;
    savedCurrent = current;
}

void RestoreComponents() {
    ++recordsEpoch;
    components = savedComponents;
    // Copies of the records: nothing decoded from the old ones applies.
    for (Component& c : components) c.recordsVersion = recordsEpoch;
    current = savedCurrent;
    // The saved state is used up here: restoring again without a new save gives an empty list and
    // no current component.
    savedComponents.clear();
    savedCurrent = -1;
}
