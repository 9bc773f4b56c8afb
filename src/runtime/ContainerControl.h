// The variable store: containers of scopes (one container per running script
// or cross-script call), the globals, the saved top-level scope of every
// script, the call-name stack, and groups.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "runtime/Cow.h"
#include "runtime/Field.h"
#include "runtime/Stack.h"
#include "runtime/Table.h"

struct GroupEntry {
    std::wstring name;
    std::vector<int> rows;
};

class GroupRegistry {
public:
    std::vector<GroupEntry> entries;
    std::vector<std::wstring> activeGroups;

    void RegisterGroup(const std::wstring& name);
    void OpenGroup(const std::wstring& name);
    void CloseGroup(const std::wstring& name);
    // True when RecordRow would change anything. Inline: the interpreter
    // asks on every step, and almost always no group section is open.
    bool NeedsRow(int row) const { return !activeGroups.empty() && NeedsRowSlow(row); }
    void RecordRow(int row);
    bool HasGroup(const std::wstring& name) const;
    std::vector<int> RowsOf(const std::wstring& name) const;

private:
    bool NeedsRowSlow(int row) const;
};

// A number no other scope object has had (copies and reused scopes get a new one).
unsigned long long NextScopeSerial();

struct Scope {
    Cow<FieldArray> vars;
    StackComponent stack;
    Cow<TableArray> tables;
    Cow<GroupRegistry> groups;
    unsigned long long serial = NextScopeSerial();

    Scope() = default;
    Scope(const Scope& o) : vars(o.vars), stack(o.stack), tables(o.tables), groups(o.groups) {}
    Scope& operator=(const Scope& o) {
        vars = o.vars;
        stack = o.stack;
        tables = o.tables;
        groups = o.groups;
        serial = NextScopeSerial();
        return *this;
    }
};

struct Container {
    int componentIndex = -1;
    std::vector<std::unique_ptr<Scope>> scopes;  // stable addresses
    int depth = 0;

    Container() = default;
    Container(const Container& other);
    Container& operator=(const Container& other);
};

struct ScriptScope {
    std::wstring filePath;
    Scope scope;
};

namespace ContainerControl {

// State (process-wide; Reset clears it).
FieldArray& Globals();
TableArray& TempTables();
TableArray& GlobalTables();
std::vector<std::unique_ptr<Container>>& Containers();
std::vector<ScriptScope>& ScriptScopes();
int CurrentContainerIndex();
int CurrentGroup();
void SetCurrentGroup(int g);
inline bool HasContainer();
Container& CurrentContainer();
const std::vector<std::wstring>& CallNames();
const std::vector<int>& CallBaseDepths();

int CurrentDepth();

namespace Detail {
extern std::vector<std::unique_ptr<Container>> containers;
extern int currentContainer;
extern int currentGroup;
extern std::vector<int> callBaseDepths;  // beside each call-name entry: its base depth
}  // namespace Detail
// Inline: the store's paths ask it before every remembered answer.
inline bool HasContainer() {
    // One unsigned compare: a negative index wraps beyond any size.
    return static_cast<size_t>(static_cast<unsigned>(Detail::currentContainer)) < Detail::containers.size();
}
// The running container when no group is being read, else nullptr
// (CurrentGroup, HasContainer and CurrentContainer in one look, inline for
// the fast paths).
inline Container* RunningContainer() {
    if (Detail::currentGroup >= 0 || !HasContainer()) return nullptr;
    return Detail::containers[static_cast<size_t>(Detail::currentContainer)].get();
}
Scope& CurrentScopeSlow();
// The working scope: the top scope of the current container, or the saved
// top level of the group being read. Inline: the interpreter asks on every step.
inline Scope& CurrentScope() {
    if (Detail::currentGroup < 0 && HasContainer()) {
        Container& c = *Detail::containers[static_cast<size_t>(Detail::currentContainer)];
        return *c.scopes[static_cast<size_t>(c.depth)];
    }
    return CurrentScopeSlow();
}
Scope& ScopeAt(int index);
Scope& AddScope();
void DelScope();
// DelScope then AddScope (a loop's body closed and opened again), in place:
// the top scope is emptied as a closed one is and opened again, without
// leaving the container.
void RenewTopScope();
// RenewTopScope in two halves, for a step that runs between the scope's
// closing and its opening again: the running container's top scope emptied
// as DelScope would leave it but kept in place (false, nothing done, where
// RenewTopScope would delete and add), then opened as AddScope would.
bool EmptyTopScopeForRenewal();
void ReopenTopScope();
// What a call's base frame kept in a closed call scope holds, as its caller
// described it: the return position is rewritten by the next call, and the
// caller's path is the path of script `component` while the scripts are
// those of `epoch`. component -1: no frame kept.
struct KeptCallFrame {
    int component = -1;
    unsigned long long epoch = 0;
};
// AddScope for a call whose parameters (all different names) are bound in
// the new scope: it holds them in order, with the values given (moved from;
// nil past count), as appending each to an empty scope would. kept: where
// the scope is one DelCallScope closed with its call's base frame, its stack
// holds that frame alone and kept describes it; otherwise the stack is empty
// and kept->component is -1 (without kept, the stack is always empty).
Scope& AddCallScope(const std::vector<const Token*>& parameters, std::vector<Token>& values, int count,
                    KeptCallFrame* kept = nullptr);
// DelScope for a call's scope: its variables are kept for the next
// AddCallScope with the same parameter names. frame: where given and the
// scope's stack holds one frame of two entries (the call's base frame), the
// frame is kept with it, described by frame.
void DelCallScope(const KeptCallFrame* frame = nullptr);
void AddContainer(int componentIndex);
void RemoveContainer();
void SaveScriptScope(int componentIndex);
// Before the table at index of a scope's tables is written: the saved top
// level keeps the table as it was.
void NoteTableWrite(const Cow<TableArray>& tables, int index);
// Before a table leaves a scope's tables (the positions move).
void NoteTableLeaving(const Cow<TableArray>& tables);
void Reset();

Field GetVariable(const std::wstring& name);
// What an expression sees when it reads the name (ResolveValue of GetVariable).
Token ReadVariable(const std::wstring& name);
// The visible field of a bare name in place (no copy), or nullptr when the
// name is undefined or qualified (use GetVariable for qualified names).
const Field* FindVariable(const std::wstring& name);
int LookupLocal(const std::wstring& name, Field& out);
int LookupGlobal(const std::wstring& name, Field& out);
// Stores into an existing variable; error 29 when there is none.
void AssignVariable(const Field& field, int row);
// The same; the value's text is taken from field.
void AssignVariable(Field&& field, int row);
// local NAME = value in the current scope (the value's tables move there).
void DeclareLocal(const Field& field, int row);
// FieldArray::SetTraced on scope s's variables: every change of a scope's
// variables by name goes through here (the saved top level may need the old field).
int SetInScope(Scope& s, const Field& field, int row);
// The same, taking the field's texts.
int SetInScope(Scope& s, Field&& field, int row);
// global NAME = value.
void DeclareGlobal(const Field& field, int row);

// Counts every change that can change which variable a bare name reads or
// assigns: a name declared anywhere, a scope that held variables closed, a
// container or a call entered or left, the store reset or restored. (Values
// changing, or empty scopes opening and closing, change nothing.)
extern unsigned long long namesEpoch;
inline void NoteNamesChanged() { ++namesEpoch; }
// Where a bare name was found, kept by its reader (a decoded record).
struct VarSlot {
    unsigned long long epoch = 0;
    const Container* container = nullptr;
    int level = 0;  // the scope level; -1: a global; -2: nowhere
    int index = 0;
    int globals = 0;  // how many globals there were (a name found nowhere)
    // Found in an own scope of the running call: its level above the call's
    // base, or -1. Such an answer is checked in place at the next read (the
    // field still there, no scope above it holding the name), so it outlives
    // calls, returns and parameters bound elsewhere, which change the epoch.
    int own = -1;
    // Found below the base as the running call's own name (a function that
    // calls itself): the answer is the field at its definition level, so it
    // is checked there at the next read.
    bool callee = false;
    // Found below the base as any other name, by the search from the running
    // call's definition level down: checked in place at the next read too.
    bool outer = false;
};
// FindVariable, looked up again only when something that can change its
// answer happened since the slot was filled.
const Field* FindVariableRemembered(const std::wstring& name, VarSlot& slot);
// FindVariableRemembered for a slot found in an own scope of the running
// call (c its container) below its innermost one: checked in place where
// the scopes above it hold no variables (the blocks of loops and branches
// inside the call usually hold none).
const Field* FindOwnBelowBlocks(const Container& c, const std::wstring& name, VarSlot& slot);
// The same; the usual answer (a slot in a scope of the running container,
// nothing changed since) is checked inline, since most reads of a loop end
// there.
[[gnu::always_inline]] inline const Field* FindVariableCached(const std::wstring& name, VarSlot& slot) {
#ifndef QUENLOFT_CHECK_REMEMBERED
    if (Detail::currentGroup < 0 && HasContainer()) {
        const Container& c = *Detail::containers[static_cast<size_t>(Detail::currentContainer)];
        if (slot.epoch == namesEpoch && slot.level >= 0 && slot.container == &c && slot.level <= c.depth) {
            const FieldArray& vars = c.scopes[static_cast<size_t>(slot.level)]->vars.get();
            if (slot.index < vars.Count()) {
                const Field& f = vars[slot.index];
                if (SameName(f.name, name)) return &f;
            }
        } else if (slot.own >= 0 && !Detail::callBaseDepths.empty() &&
                   Detail::callBaseDepths.back() + slot.own == c.depth) {
            // A running call's own name found in its innermost scope: no
            // scope above it can hold the name, so the field at the slot is
            // the answer while it has the name (FindVariableRemembered's
            // check of such a slot, inline: a call reads its parameters
            // after every call and return changed the epoch).
            const FieldArray& vars = c.scopes[static_cast<size_t>(c.depth)]->vars.get();
            if (slot.index < vars.Count()) {
                const Field& f = vars[slot.index];
                if (SameName(f.name, name)) {
                    slot.epoch = namesEpoch;
                    slot.container = &c;
                    slot.level = c.depth;
                    return &f;
                }
            }
        } else if (slot.own >= 0 && !Detail::callBaseDepths.empty()) {
            return FindOwnBelowBlocks(c, name, slot);
        }
    }
#else
    // Checked: the same check of an own slot (its answer compared with a search).
    if (Detail::currentGroup < 0 && HasContainer() && slot.epoch != namesEpoch && slot.own >= 0 &&
        !Detail::callBaseDepths.empty())
        return FindOwnBelowBlocks(*Detail::containers[static_cast<size_t>(Detail::currentContainer)], name, slot);
#endif
    return FindVariableRemembered(name, slot);
}
// FindVariableCached for a call's callee: a running call's read of its own
// name (a recursion) is checked first where the call's definition level is
// known, without the store's general path.
const Field* FindCalleeCached(const std::wstring& name, VarSlot& slot);
// AssignVariable (taking the field's text), the same way.
void AssignVariableCached(Field&& field, int row, VarSlot& slot);
// NAME = number, the number computed: its text written straight into the
// variable, exactly what AssignVariableCached would store. Only where the
// slot is valid and the variable is not a file: false, changing nothing,
// otherwise.
bool StoreNumberCached(const std::wstring& name, long long number, int row, VarSlot& slot);
// Where StoreNumberCached would write NAME's number: the scope, the index
// and the field (for a reader to recognise it), found with the same checks
// and without writing. A chain of statements keeps a number there aside as
// an integer and writes it once, by FlushNumber, when the chain ends.
struct NumberPlace {
    Scope* scope = nullptr;
    int index = 0;
    const Field* field = nullptr;
};
bool NumberPlaceCached(const std::wstring& name, VarSlot& slot, NumberPlace& place);
// Counts the top level's saves at block openings (a number held aside
// across one must leave the saved top level as an eager save would have).
extern unsigned long long topLevelSaves;
// The number held aside at place written as StoreNumberCached writes it.
// heldAtSave: the top level was last saved while the number was held, its
// value then `saved`: the field first takes that value as the save saw it
// (no old value kept for it), and the final one is stored only where it
// was written since (written).
void FlushNumber(const NumberPlace& place, long long number, bool heldAtSave, long long saved, bool written);
// NAME = NAME .. tail with both texts: appends to the variable in place,
// exactly what AssignVariableCached would store (kind and the rest of the
// field unchanged). Only where the slot is valid and names the field read
// (read, found by the reader of NAME): false, changing nothing, otherwise.
bool AppendInPlace(const std::wstring& name, const std::wstring& tail, VarSlot& slot, const Field* read);

void PushCall(const std::wstring& name);
// The same, the call's definition level known (from KnownDefinitionLevel).
void PushCall(const std::wstring& name, int definitionLevel);
// The definition level a call of the name slot was just read for would have
// if it were entered now (its base the next scope), where the slot's answer
// tells it; -2 (to be found when first needed) otherwise.
int KnownDefinitionLevel(const VarSlot& slot);
void PopCall();
int CallDepth();
// Splits at "::", setting currentGroup for each qualifier; returns the bare name.
std::wstring ResolveQualifiedName(const std::wstring& name, std::wstring& qualifier);
int FindGroup(const std::wstring& name);
std::vector<int> GroupRows(const std::wstring& name);
bool IsVisible(const Token& value, const std::wstring& qualifier);

void SaveState();
void RestoreState();
bool HasSavedState();
// Forgets the saved state (after it was restored for good).
void DiscardSavedState();
FieldArray CollectVariables();

// Trace dump of the current container's scopes.
void DumpScopes(int level);

}  // namespace ContainerControl
