#include "runtime/ContainerControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frontend/Components.h"
#include "runtime/TableStore.h"
#include "runtime/TextFile.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "support/Trace.h"
#include "support/WindowBridge.h"

// ---- GroupRegistry ----

void GroupRegistry::RegisterGroup(const std::wstring& name) {
    if (!HasGroup(name)) entries.push_back(GroupEntry{name, {}});
}

void GroupRegistry::OpenGroup(const std::wstring& name) {
    if (std::find(activeGroups.begin(), activeGroups.end(), name) == activeGroups.end())
        activeGroups.push_back(name);
}

void GroupRegistry::CloseGroup(const std::wstring& name) {
    activeGroups.erase(std::remove(activeGroups.begin(), activeGroups.end(), name),
                       activeGroups.end());
}

bool GroupRegistry::NeedsRowSlow(int row) const {
    for (const GroupEntry& e : entries) {
        if (std::find(activeGroups.begin(), activeGroups.end(), e.name) == activeGroups.end())
            continue;
        if (e.rows.empty() || (e.rows.back() != row &&
                               std::find(e.rows.begin(), e.rows.end(), row) == e.rows.end()))
            return true;
    }
    return false;
}

void GroupRegistry::RecordRow(int row) {
    for (GroupEntry& e : entries) {
        if (std::find(activeGroups.begin(), activeGroups.end(), e.name) == activeGroups.end())
            continue;
        if (std::find(e.rows.begin(), e.rows.end(), row) == e.rows.end()) e.rows.push_back(row);
    }
}

bool GroupRegistry::HasGroup(const std::wstring& name) const {
    for (const GroupEntry& e : entries)
        if (e.name == name) return true;
    return false;
}

std::vector<int> GroupRegistry::RowsOf(const std::wstring& name) const {
    for (const GroupEntry& e : entries)
        if (e.name == name) return e.rows;
    return {};
}

unsigned long long ContainerControl::namesEpoch = 1;

unsigned long long NextScopeSerial() {
    static unsigned long long next = 0;
    return ++next;
}

// ---- Container ----

Container::Container(const Container& other)
    : componentIndex(other.componentIndex), depth(other.depth) {
    for (const auto& s : other.scopes) scopes.push_back(std::make_unique<Scope>(*s));
}

Container& Container::operator=(const Container& other) {
    if (this != &other) {
        Container copy(other);
        componentIndex = copy.componentIndex;
        depth = copy.depth;
        scopes = std::move(copy.scopes);
    }
    return *this;
}

namespace ContainerControl {

namespace Detail {
std::vector<std::unique_ptr<Container>> containers;
int currentContainer = -1;
int currentGroup = -1;
std::vector<int> callBaseDepths;
}  // namespace Detail
using Detail::callBaseDepths;
using Detail::containers;
using Detail::currentContainer;
using Detail::currentGroup;

namespace {
FieldArray globals;
std::vector<ScriptScope> scriptScopes;
std::vector<std::wstring> callNames;
// Texts of call names popped, their storage kept for the next calls' names
// (a name longer than the inline length then allocates nothing per call).
std::vector<std::wstring> spareNames;
// Beside each call entry: the highest level below its base whose scope holds
// a variable named like the callee (its definition level), once found, and
// what makes that answer still true: the container and the scope object at
// the base. The levels below a running call's base cannot gain or lose a name
// while its base scope stays (names are declared only in the innermost
// scope), so the answer holds as long as that scope is the same object.
struct CallInfo {
    int defLevel = kUnknownLevel;
    const Container* container = nullptr;
    unsigned long long baseSerial = 0;
    static constexpr int kUnknownLevel = -2;
};
std::vector<CallInfo> callInfo;
TableArray tempTables;
TableArray globalTables;
// Closed scopes, emptied, kept for the next block to open.
std::vector<std::unique_ptr<Scope>> scopePool;

std::unique_ptr<Scope> NewScope() {
    if (scopePool.empty()) return std::make_unique<Scope>();
    std::unique_ptr<Scope> s = std::move(scopePool.back());
    scopePool.pop_back();
    s->serial = NextScopeSerial();
    return s;
}

// A closed scope's tables go: an array no saved copy shares is emptied in
// place (the next scope keeps it and its room).
inline void DropTables(Scope& s) {
    if (TableArray* tables = s.tables.Unique()) {
        if (tables->Count() > 0) tables->Clear();
    } else {
        s.tables.Reset();
    }
}

// A closed scope emptied for its next use.
[[gnu::always_inline]] inline void EmptyScope(Scope& s) {
    // Variables no saved copy shares are emptied in place: the next scope
    // taken from the pool stores its variables without allocating.
    if (FieldArray* vars = s.vars.Unique()) {
        if (!vars->Empty()) vars->Clear();
    } else {
        s.vars.Reset();
    }
    DropTables(s);
    s.groups.Reset();
    s.stack.Clear();
}

void Recycle(std::unique_ptr<Scope> s) {
    EmptyScope(*s);
    if (scopePool.size() < 64) scopePool.push_back(std::move(s));
}

// Scopes of calls closed by DelCallScope with their variables kept whole
// (no copy shares them): the next call with parameters of the same names
// takes one and overwrites the values, instead of emptying the fields there
// and appending them again here. The first parkedCount slots hold them.
constexpr int kParkedMax = 8;
std::unique_ptr<Scope> parkedScopes[kParkedMax];
int parkedCount = 0;
// Beside each parked scope: the base frame its stack still holds, if any.
KeptCallFrame parkedFrames[kParkedMax];

// The saved top level of the running script, kept lazily. Saving the top
// level at every block opening used to share its variables with the saved
// copy, so that the next write to a top-level variable copied the array (and
// its chunk) again, once per loop pass. Instead the saved copy's variables
// are described by the live top-level scope plus what changed since the
// save: how many variables it had then, and the old field of each variable
// written since. The copy is rebuilt from that only when something reads it
// (a cross-script call, a group lookup, an inspection's saved state, the
// tools); the tables and groups are still shared at the save (cheap: they
// keep their own old versions).
struct LazyTopLevel {
    Scope* scope = nullptr;  // the live top-level scope; nullptr: none pending
    int script = -1;         // its entry in scriptScopes
    int count = 0;           // how many variables it had at the save
    // The old value of each variable written since, in order of first write:
    // the first undoSize entries (the others keep their storage for reuse, so
    // a loop's passes allocate nothing here). A write changes only a value.
    // An entry made by an append keeps only the old length (prefix): the old
    // text is still the start of the live one until another kind of write,
    // which copies it out first.
    struct Undo {
        int index = 0;
        Token old;
        bool prefix = false;
        size_t length = 0;
    };
    std::vector<Undo> undo;
    size_t undoSize = 0;
    std::vector<int> logged;  // by index below count: its undo entry + 1, or 0
    // The tables the same way: how many the array had at the save, and the
    // table object of each position written since, kept as it was (the live
    // array splits it on that write). Positions move only when a table
    // leaves the array, which writes the saved copy out first.
    int tableCount = 0;
    std::vector<std::pair<int, std::shared_ptr<Table>>> tableUndo;
    std::vector<uint8_t> tableLogged;  // by position below tableCount
#ifdef QUENLOFT_CHECK_REMEMBERED
    Cow<FieldArray> eager;  // the variables as an eager save would have kept them
    Cow<TableArray> eagerTables;
#endif
} lazy;

// A new entry of the log for the field at index (seen: its place in the
// log, set here), with old's kind, row and aux; its text is the caller's.
inline LazyTopLevel::Undo& NewUndo(int& seen, int index, const Token& old, bool prefix) {
    if (lazy.undoSize == lazy.undo.size()) lazy.undo.emplace_back();
    seen = static_cast<int>(++lazy.undoSize);
    LazyTopLevel::Undo& u = lazy.undo[lazy.undoSize - 1];
    u.index = index;
    u.old.row = old.row;
    u.old.aux = old.aux;
    u.old.kind = old.kind;
    u.prefix = prefix;
    return u;
}

// Before a variable of scope s at index is changed: keeps its old field when
// s is the top level saved lazily and the field existed at the save.
// append: the write only appends to the text.
inline void NoteVarWrite(const Scope& s, int index, bool append = false) {
    if (&s != lazy.scope || index < 0 || index >= lazy.count) return;
    int& seen = lazy.logged[static_cast<size_t>(index)];
    const Token& old = s.vars.get()[index].value;
    if (seen) {
        LazyTopLevel::Undo& u = lazy.undo[static_cast<size_t>(seen - 1)];
        if (u.prefix && !append) {
            u.old.text.assign(old.text, 0, u.length);
            u.prefix = false;
        }
        return;
    }
    LazyTopLevel::Undo& u = NewUndo(seen, index, old, append);
    if (append) u.length = old.text.size();
    else AssignText(u.old.text, old.text);
}

// The same for a write that replaces the whole text of value, the live
// field of scope s at index: the old text moves into the log instead of
// being copied, and value keeps the log's spare storage, which the caller
// overwrites.
inline void NoteVarOverwrite(const Scope& s, int index, Token& value) {
    if (&s != lazy.scope || index < 0 || index >= lazy.count) return;
    int& seen = lazy.logged[static_cast<size_t>(index)];
    if (seen) {
        NoteVarWrite(s, index);
        return;
    }
    NewUndo(seen, index, value, false).old.text.swap(value.text);
}

// The saved variables rebuilt: the live ones, without those added since the
// save, with the old field of each written since.
Cow<FieldArray> RebuiltTopLevelVars() {
    Cow<FieldArray> vars = lazy.scope->vars;
    if (lazy.undoSize > 0 || vars->Count() != lazy.count) {
        FieldArray& v = vars.mut();
        v.Truncate(lazy.count);
        for (size_t k = 0; k < lazy.undoSize; ++k) {
            const LazyTopLevel::Undo& u = lazy.undo[k];
            Token& value = v.At(u.index).value;
            if (u.prefix) {
                // The live text (copied by At) still starts with the old one.
                value.row = u.old.row;
                value.aux = u.old.aux;
                value.kind = u.old.kind;
                value.text.resize(u.length);
            } else {
                value = u.old;
            }
        }
    }
#ifdef QUENLOFT_CHECK_REMEMBERED
    const FieldArray& a = vars.get();
    const FieldArray& b = lazy.eager.get();
    bool same = a.Count() == b.Count();
    for (int i = 0; same && i < a.Count(); ++i) {
        const Field& x = a[i];
        const Field& y = b[i];
        same = x.name == y.name && x.source == y.source && x.value.row == y.value.row &&
               x.value.aux == y.value.aux && x.value.kind == y.value.kind &&
               x.value.text == y.value.text;
    }
    if (!same) {
        std::fprintf(stderr, "a lazily saved top level differs from the eager save\n");
        std::abort();
    }
#endif
    return vars;
}

// The saved tables rebuilt: the live array's first tables, each written
// since replaced by its object as it was at the save.
Cow<TableArray> RebuiltTopLevelTables() {
    const TableArray& live = lazy.scope->tables.get();
    TableArray saved;
    std::vector<std::shared_ptr<Table>> kept(static_cast<size_t>(lazy.tableCount));
    for (auto& u : lazy.tableUndo) kept[static_cast<size_t>(u.first)] = u.second;
    for (int i = 0; i < lazy.tableCount; ++i) {
        std::shared_ptr<Table>& k = kept[static_cast<size_t>(i)];
        saved.AppendTaken(k ? std::move(k) : live.Share(i));
    }
#ifdef QUENLOFT_CHECK_REMEMBERED
    const TableArray& e = lazy.eagerTables.get();
    bool same = e.Count() == saved.Count();
    for (int i = 0; same && i < e.Count(); ++i) {
        const Table& a = saved[i];
        const Table& b = e[i];
        same = a.id == b.id && a.entries.Count() == b.entries.Count();
        for (int k = 0; same && k < a.entries.Count(); ++k) {
            const Field& x = a.entries[k];
            const Field& y = b.entries[k];
            same = x.name == y.name && x.value.kind == y.value.kind && x.value.text == y.value.text &&
                   x.value.row == y.value.row && x.value.aux == y.value.aux;
        }
    }
    if (!same) {
        std::fprintf(stderr, "a lazily saved top level's tables differ from the eager save\n");
        std::abort();
    }
#endif
    return Cow<TableArray>(std::move(saved));
}

// The log emptied for a new save. A table object the log alone holds, of a
// table written since the last save, is kept as the new save's old version
// of the table at its place (nothing written since), so that a loop writing
// a table once per pass does not split it at every pass (the log stays as
// long as the tables written between two saves).
void ClearTableLog() {
    const TableArray& live = lazy.scope->tables.get();
    size_t kept = 0;
    for (auto& u : lazy.tableUndo) {
        const size_t at = static_cast<size_t>(u.first);
        if (u.first < live.Count() && u.second.use_count() == 1 && u.second->WrittenSinceTaken() &&
            u.second->RestartAsOldVersionOf(live.Share(u.first))) {
            if (&u != &lazy.tableUndo[kept]) lazy.tableUndo[kept] = std::move(u);
            ++kept;
            continue;
        }
        lazy.tableLogged[at] = 0;
    }
    lazy.tableUndo.resize(kept);
}

// Nothing pending any more (the live scope goes, or the entry is replaced).
void DropLazy() {
    lazy.scope = nullptr;
    lazy.script = -1;
    lazy.count = 0;
    lazy.undo.clear();
    lazy.undoSize = 0;
    lazy.logged.clear();
    lazy.tableCount = 0;
    lazy.tableUndo.clear();
    lazy.tableLogged.clear();
#ifdef QUENLOFT_CHECK_REMEMBERED
    lazy.eager.Reset();
    lazy.eagerTables.Reset();
#endif
}

// The pending save written into its entry, for a reader.
void MaterializeLazy() {
    if (!lazy.scope) return;
    Scope& saved = scriptScopes[static_cast<size_t>(lazy.script)].scope;
    saved.vars = RebuiltTopLevelVars();
    saved.tables = RebuiltTopLevelTables();
    DropLazy();
}

struct SavedState {
    std::vector<Container> containers;
    std::vector<ScriptScope> scriptScopes;
    std::vector<std::wstring> callNames;
    std::vector<int> callBaseDepths;
    int currentContainer = -1;
    int currentGroup = -1;
} saved;

// Restores currentGroup when a resolution ends, normally or by an error.
struct GroupGuard {
    int old;
    GroupGuard() : old(currentGroup) {}
    ~GroupGuard() { currentGroup = old; }
};

int FindScriptScope(const std::wstring& path) {
    for (size_t i = 0; i < scriptScopes.size(); ++i)
        if (scriptScopes[i].filePath == path) return static_cast<int>(i);
    return -1;
}
}  // namespace

FieldArray& Globals() { return globals; }
TableArray& TempTables() { return tempTables; }
TableArray& GlobalTables() { return globalTables; }
std::vector<std::unique_ptr<Container>>& Containers() { return containers; }
std::vector<ScriptScope>& ScriptScopes() {
    MaterializeLazy();
    return scriptScopes;
}
int CurrentContainerIndex() { return currentContainer; }
int CurrentGroup() { return currentGroup; }
void SetCurrentGroup(int g) { currentGroup = g; }
Container& CurrentContainer() {
    if (!HasContainer()) Assert(55);
    return *containers[static_cast<size_t>(currentContainer)];
}
const std::vector<std::wstring>& CallNames() { return callNames; }
const std::vector<int>& CallBaseDepths() { return callBaseDepths; }

int CurrentDepth() {
    if (currentGroup >= 0) return 0;
    return CurrentContainer().depth;
}

Scope& ScopeAt(int index) {
    if (currentGroup >= 0 && currentGroup < static_cast<int>(scriptScopes.size())) {
        if (currentGroup == lazy.script) MaterializeLazy();
        ScriptScope& ss = scriptScopes[static_cast<size_t>(currentGroup)];
        int ci = FindComponent(ss.filePath);
        for (auto& c : containers) {
            if (c->componentIndex == ci && ci >= 0) {
                if (index >= 0 && index < static_cast<int>(c->scopes.size()))
                    return *c->scopes[static_cast<size_t>(index)];
                break;
            }
        }
        return ss.scope;
    }
    Container& c = CurrentContainer();
    if (index < 0 || index >= static_cast<int>(c.scopes.size())) Assert(55);
    return *c.scopes[static_cast<size_t>(index)];
}

Scope& CurrentScopeSlow() { return ScopeAt(CurrentDepth()); }

void DumpScopes(int level) {
    if (!TraceOn(level) || !HasContainer()) return;
    Container& c = CurrentContainer();
    for (size_t i = 0; i < c.scopes.size(); ++i) {
        const Scope& s = *c.scopes[i];
        TraceText::Begin(2);
        TraceText::PutUtf8("scope ");
        TraceText::PutInt(static_cast<long long>(i));
        TraceText::PutUtf8(":");
        for (const Field& f : s.vars->Items()) TraceText::PutNameValue(f.name, f.value.text);
        TraceText::End();
    }
}

// The top level of container c saved at a block opening (see LazyTopLevel).
[[gnu::always_inline]] static inline void SaveTopLevelLazily(Container& c) {
    ++topLevelSaves;
    Scope& top = *c.scopes[0];
    if (lazy.scope != &top) {
        MaterializeLazy();
        const std::wstring& path = GetPathAt(c.componentIndex);
        int i = FindScriptScope(path);
        if (i < 0) {
            scriptScopes.push_back(ScriptScope{path, Scope()});
            i = static_cast<int>(scriptScopes.size()) - 1;
        }
        lazy.scope = &top;
        lazy.script = i;
        // The old copies are not kept: they would make the next write copy.
        scriptScopes[static_cast<size_t>(i)].scope.vars.Reset();
        scriptScopes[static_cast<size_t>(i)].scope.tables.Reset();
    } else {
        for (size_t k = 0; k < lazy.undoSize; ++k) lazy.logged[static_cast<size_t>(lazy.undo[k].index)] = 0;
#ifdef QUENLOFT_CHECK_REMEMBERED
        // Every re-save checks the rebuilt state of the previous one.
        (void)RebuiltTopLevelVars();
        (void)RebuiltTopLevelTables();
#endif
        lazy.undoSize = 0;
        ClearTableLog();
    }
    lazy.count = top.vars->Count();
    lazy.logged.resize(static_cast<size_t>(lazy.count), 0);
    lazy.tableCount = top.tables->Count();
    lazy.tableLogged.resize(static_cast<size_t>(lazy.tableCount), 0);
#ifdef QUENLOFT_CHECK_REMEMBERED
    lazy.eager = top.vars;
    lazy.eagerTables = top.tables;
#endif
    Scope& dst = scriptScopes[static_cast<size_t>(lazy.script)].scope;
    // Shared already (a loop saving at every pass): left as they are.
    if (!dst.groups.SharesWith(top.groups)) dst.groups = top.groups;
    dst.stack.Clear();
}

void NoteTableWrite(const Cow<TableArray>& tables, int index) {
    if (!lazy.scope || &tables != &lazy.scope->tables || index < 0 || index >= lazy.tableCount) return;
    uint8_t& seen = lazy.tableLogged[static_cast<size_t>(index)];
    if (seen) return;
    seen = 1;
    lazy.tableUndo.emplace_back(index, tables.get().Share(index));
}

void NoteTableLeaving(const Cow<TableArray>& tables) {
    if (lazy.scope && &tables == &lazy.scope->tables) MaterializeLazy();
}

Scope& AddScope() {
    if (TraceOn(3)) Trace(3, 1, L"ContainerControl::AddScope()");
    Container& c = HasContainer() ? *containers[static_cast<size_t>(currentContainer)] : CurrentContainer();
    // The top level saved is that of the script this container runs.
    if (currentGroup < 0 && c.depth == 0) SaveTopLevelLazily(c);
    else if (currentGroup >= 0) SaveScriptScope(c.componentIndex);
    c.scopes.push_back(NewScope());
    c.depth += 1;
    ++stackEpoch;
    if (TraceOn(3)) {
        Trace(3, 1, L"ContainerControl::AddScope() end");
        DumpScopes(3);
    }
    return CurrentScope();
}

void DelScope() {
    if (TraceOn(3)) Trace(3, 1, L"ContainerControl::DelScope()");
    Container& c = HasContainer() ? *containers[static_cast<size_t>(currentContainer)] : CurrentContainer();
    if (c.scopes.size() <= 1) {
        ReportBadIndex("ScopeArray");
    } else {
        if (!c.scopes.back()->vars->Empty()) NoteNamesChanged();
        Recycle(std::move(c.scopes.back()));
        c.scopes.pop_back();
        c.depth -= 1;
        ++stackEpoch;
    }
    if (TraceOn(3)) {
        Trace(3, 1, L"ContainerControl::DelScope() end");
        DumpScopes(3);
    }
}

[[gnu::always_inline]] static inline bool EmptyTopScopeInPlace() {
    Container* running = RunningContainer();
    if (!running || TraceOn(3) || running->scopes.size() <= 1 ||
        static_cast<size_t>(running->depth) + 1 != running->scopes.size())
        return false;
    // DelScope: the scope's names go, and it is emptied (the pool would
    // hand this emptied object back to the AddScope that follows).
    Scope& s = *running->scopes.back();
    if (!s.vars->Empty()) NoteNamesChanged();
    EmptyScope(s);
    ++stackEpoch;
    return true;
}

[[gnu::always_inline]] static inline void ReopenTopScopeInPlace() {
    Container& c = *RunningContainer();
    // AddScope: the top level saved when the block opens on it, a new serial.
    if (c.depth == 1) SaveTopLevelLazily(c);
    c.scopes.back()->serial = NextScopeSerial();
    ++stackEpoch;
}

bool EmptyTopScopeForRenewal() { return EmptyTopScopeInPlace(); }

void ReopenTopScope() { ReopenTopScopeInPlace(); }

void RenewTopScope() {
    if (!EmptyTopScopeInPlace()) {
        DelScope();
        AddScope();
        return;
    }
    ReopenTopScopeInPlace();
}

// The parameters appended in order to the empty variables of a new scope.
static void AppendParameters(FieldArray& vars, const std::vector<const Token*>& parameters,
                             std::vector<Token>& values, int count) {
    static Field bound;
    for (size_t k = 0; k < parameters.size(); ++k) {
        AssignText(bound.name, parameters[k]->text);
        if (k < static_cast<size_t>(count)) bound.value = std::move(values[k]);
        else bound.value = Token();
        vars.Append(std::move(bound));
    }
}

Scope& AddCallScope(const std::vector<const Token*>& parameters, std::vector<Token>& values, int count,
                    KeptCallFrame* kept) {
    const size_t n = parameters.size();
    if (kept) kept->component = -1;
    Container* running = parkedCount > 0 && !TraceOn(3) ? RunningContainer() : nullptr;
    // AddScope with a parked scope, where it would save nothing.
    if (running && running->depth > 0) {
        Container& c = *running;
        std::unique_ptr<Scope>& parked = parkedScopes[--parkedCount];
        parked->serial = NextScopeSerial();
        const KeptCallFrame& frame = parkedFrames[parkedCount];
        if (frame.component >= 0) {
            if (kept) *kept = frame;
            else parked->stack.Clear();
        }
        FieldArray& vars = parked->vars.mut();
        bool same = static_cast<size_t>(vars.Count()) == n;
        for (size_t k = 0; same && k < n; ++k) {
            const Field& f = vars[static_cast<int>(k)];
            same = SameName(f.name, parameters[k]->text) && f.source.empty();
        }
        if (same) {
            // The fields the appends would make (same names, no source):
            // their values replaced whole.
            for (size_t k = 0; k < n; ++k) {
                Token& value = vars.At(static_cast<int>(k)).value;
                if (k < static_cast<size_t>(count)) value = std::move(values[k]);
                else value = Token();
            }
        } else {
            vars.Clear();
            AppendParameters(vars, parameters, values, count);
        }
        // (emplace_back() and a move: AddScope's push_back stays its own.)
        c.scopes.emplace_back();
        c.scopes.back() = std::move(parked);
        c.depth += 1;
        ++stackEpoch;
        if (n > 0) NoteNamesChanged();
        return *c.scopes.back();
    }
    Scope& scope = AddScope();
    if (n > 0) {
        AppendParameters(scope.vars.mut(), parameters, values, count);
        NoteNamesChanged();
    }
    return scope;
}

void DelCallScope(const KeptCallFrame* frame) {
    Container* running = parkedCount < kParkedMax && !TraceOn(3) ? RunningContainer() : nullptr;
    if (running && running->scopes.size() > 1) {
        Container& c = *running;
        std::unique_ptr<Scope>& top = c.scopes.back();
        if (!top->vars->Empty() && top->vars.Unique()) {
            // DelScope, the scope parked instead of emptied into the pool
            // (its call's base frame left in it where described).
            NoteNamesChanged();
            DropTables(*top);
            top->groups.Reset();
            KeptCallFrame& kept = parkedFrames[parkedCount];
            if (frame && top->stack.FrameCount() == 1 && top->stack.Top().Count() == 2) {
                kept = *frame;
            } else {
                kept.component = -1;
                top->stack.Clear();
            }
            parkedScopes[parkedCount++] = std::move(top);
            c.scopes.pop_back();
            c.depth -= 1;
            ++stackEpoch;
            return;
        }
    }
    DelScope();
}

void AddContainer(int componentIndex) {
    // Another container does not see the scopes the pending copies live in.
    Tables::ResolvePendingCopies();
    NoteNamesChanged();
    auto c = std::make_unique<Container>();
    c->componentIndex = componentIndex;
    int ss = FindScriptScope(GetPathAt(componentIndex));
    if (ss >= 0 && ss == lazy.script) MaterializeLazy();
    if (ss >= 0) {
        auto s = std::make_unique<Scope>();
        const Scope& src = scriptScopes[static_cast<size_t>(ss)].scope;
        s->vars = src.vars;
        s->tables = src.tables;
        s->groups = src.groups;
        c->scopes.push_back(std::move(s));
    } else {
        c->scopes.push_back(std::make_unique<Scope>());
    }
    c->depth = 0;
    containers.push_back(std::move(c));
    currentContainer += 1;
    ++tablePlacesEpoch;  // a new container, its top level's tables with it
}

void RemoveContainer() {
    NoteNamesChanged();
    if (currentContainer < 0 || currentContainer >= static_cast<int>(containers.size())) {
        ReportBadIndex("ContainerArray");
        return;
    }
    const Container& gone = *containers[static_cast<size_t>(currentContainer)];
    if (!gone.scopes.empty() && gone.scopes[0].get() == lazy.scope) MaterializeLazy();
    containers.erase(containers.begin() + currentContainer);
    currentContainer -= 1;
    ++tablePlacesEpoch;
}

void SaveScriptScope(int componentIndex) {
    const std::wstring& path = GetPathAt(componentIndex);
    int i = FindScriptScope(path);
    if (i < 0) {
        scriptScopes.push_back(ScriptScope{path, Scope()});
        i = static_cast<int>(scriptScopes.size()) - 1;
    }
    const Scope& top = ScopeAt(0);
    Scope& dst = scriptScopes[static_cast<size_t>(i)].scope;
    if (&top == &dst) return;
    // This save replaces a pending one of the same entry.
    if (i == lazy.script) DropLazy();
    dst.vars = top.vars;
    dst.tables = top.tables;
    dst.groups = top.groups;
    dst.stack.Clear();
}

void Reset() {
    NoteNamesChanged();
    DropLazy();
    containers.clear();
    ++tablePlacesEpoch;
    scriptScopes.clear();
    callNames.clear();
    callBaseDepths.clear();
    callInfo.clear();
    for (std::unique_ptr<Scope>& p : parkedScopes) p.reset();
    parkedCount = 0;
    globals.Clear();
    tempTables.Clear();
    globalTables.Clear();
    TableIds::ForgetHandedOut();
    currentContainer = -1;
    currentGroup = -1;
}

// Whether vars holds a field named name (any position). Scopes hold a few
// names: those are compared in place, without hashing the name.
[[gnu::always_inline]] static inline bool Holds(const FieldArray& vars, const std::wstring& name) {
    if (!vars.MayHold(FieldArray::NameBit(name))) return false;
    const int n = vars.Count();
    if (n > 8) return vars.Find(name) >= 0;
    for (int i = 0; i < n; ++i)
        if (SameName(vars[i].name, name)) return true;
    return false;
}

// The entry's record still describes the running state.
static bool CallInfoHolds(size_t k, const Container& c) {
    const CallInfo& info = callInfo[k];
    const int base = callBaseDepths[k];
    return info.container == &c && base >= 0 && base <= c.depth &&
           c.scopes[static_cast<size_t>(base)]->serial == info.baseSerial;
}

// Highest level below call k's base whose scope holds a variable named like
// its callee, or -1. Walks back through the calls below it: the scopes of
// each are searched until a call of the same name whose answer is known,
// which is then the answer. A recursion therefore looks at its caller's own
// scopes only, whatever its depth.
static int DefinitionLevel(size_t k, const Container& c) {
    CallInfo& info = callInfo[k];
    if (info.defLevel != CallInfo::kUnknownLevel) return info.defLevel;
    const std::wstring& callee = callNames[k];
    int level = callBaseDepths[k] - 1;
    auto holds = [&](int l) { return Holds(c.scopes[static_cast<size_t>(l)]->vars.get(), callee); };
    for (size_t j = k; j-- > 0;) {
        const int bj = callBaseDepths[j];
        if (bj > level + 1 || !CallInfoHolds(j, c)) break;
        for (; level >= bj; --level)
            if (holds(level)) return info.defLevel = level;
        if (callInfo[j].defLevel != CallInfo::kUnknownLevel && callNames[j] == callee)
            return info.defLevel = callInfo[j].defLevel;
    }
    for (; level >= 0; --level)
        if (holds(level)) return info.defLevel = level;
    return info.defLevel = -1;
}

// The scoping rule: a body sees its own scopes (from its base depth up), then
// skips its callers' scopes until the one holding its definition (a field
// named like the callee), and everything below that. Returns the field in
// place and its index, or nullptr.
static const Field* FindLocalScan(const std::wstring& name, int& index, int* foundLevel);

static const Field* FindLocalFast(const std::wstring& name, int& index, int* foundLevel) {
    const int start = CurrentDepth();
    const int base = callBaseDepths.empty() ? 0 : callBaseDepths.back();
    const std::wstring* callee = callNames.empty() ? nullptr : &callNames.back();
    if (currentGroup < 0 && callee && start >= base && callInfo.size() == callNames.size()) {
        const Container& c = CurrentContainer();
        const size_t k = callNames.size() - 1;
        if (CallInfoHolds(k, c)) {
            bool reached = false;
            for (int level = start; level >= base; --level) {
                const FieldArray& vars = c.scopes[static_cast<size_t>(level)]->vars.get();
                if (vars.Empty()) continue;
                index = vars.Find(name);
                if (index >= 0) {
                    if (foundLevel) *foundLevel = level;
                    return &vars[index];
                }
                // Only the search below the base needs to know whether an own
                // scope holds the callee's name (not found here when it is
                // the name looked up).
                if (!reached && !SameName(name, *callee) && vars.Find(*callee) >= 0) reached = true;
            }
            // Below the base: everything from the definition level down.
            for (int level = reached ? base - 1 : DefinitionLevel(k, c); level >= 0; --level) {
                const FieldArray& vars = c.scopes[static_cast<size_t>(level)]->vars.get();
                index = vars.Find(name);
                if (index >= 0) {
                    if (foundLevel) *foundLevel = level;
                    return &vars[index];
                }
            }
            index = -1;
            return nullptr;
        }
    }
    return FindLocalScan(name, index, foundLevel);
}

// The scoping rule walked level by level, without remembered levels.
static const Field* FindLocalScan(const std::wstring& name, int& index, int* foundLevel) {
    const int start = CurrentDepth();
    const int base = callBaseDepths.empty() ? 0 : callBaseDepths.back();
    const std::wstring* callee = callNames.empty() ? nullptr : &callNames.back();
    bool reached = false;
    Container* plain = currentGroup < 0 ? &CurrentContainer() : nullptr;
    for (int level = start; level >= 0; --level) {
        const FieldArray& vars =
            plain ? plain->scopes[static_cast<size_t>(level)]->vars.get() : ScopeAt(level).vars.get();
        if (vars.Empty()) continue;
        if (!reached && callee && vars.Find(*callee) >= 0) reached = true;
        if (level >= base || reached || currentGroup >= 0) {
            index = vars.Find(name);
            if (index >= 0) {
                if (foundLevel) *foundLevel = level;
                return &vars[index];
            }
        }
    }
    index = -1;
    return nullptr;
}

static const Field* FindLocal(const std::wstring& name, int& index, int* foundLevel = nullptr) {
#ifdef QUENLOFT_CHECK_REMEMBERED
    int checkIndex;
    const Field* expected = FindLocalScan(name, checkIndex, nullptr);
    const Field* found = FindLocalFast(name, index, foundLevel);
    if (found != expected) {
        std::fprintf(stderr, "a remembered definition level gave another variable\n");
        std::abort();
    }
    return found;
#else
    return FindLocalFast(name, index, foundLevel);
#endif
}

int LookupLocal(const std::wstring& name, Field& out) {
    int index;
    if (const Field* f = FindLocal(name, index)) out = *f;
    return index;
}

int LookupGlobal(const std::wstring& name, Field& out) {
    int i = globals.Find(name);
    if (i >= 0) out = globals[i];
    return i;
}

// Bare names: found in place, no copies of the field.
static const Field* FindBare(const std::wstring& name) {
    int index;
    if (const Field* f = FindLocal(name, index)) return f;
    int g = globals.Find(name);
    return g >= 0 ? &globals[g] : nullptr;
}

const Field* FindVariable(const std::wstring& name) {
    if (NameHasQualifier(name)) return nullptr;
    return FindBare(name);
}

// Where remembered answers are checked: the same answer found afresh. A
// macro, so that the fresh lookup is not even evaluated in ordinary builds.
#ifdef QUENLOFT_CHECK_REMEMBERED
static void CheckRememberedField(const Field* remembered, const Field* fresh) {
    if (remembered != fresh) {
        std::fprintf(stderr, "a remembered variable slot gave another variable\n");
        std::abort();
    }
}
#define CheckRemembered(remembered, fresh) CheckRememberedField((remembered), (fresh))
// The field of that name in the nearest scope of container c, as an
// assignment finds it.
static const Field* NearestInContainer(const Container& c, const std::wstring& name) {
    for (int level = c.depth; level >= 0; --level) {
        const FieldArray& v = c.scopes[static_cast<size_t>(level)]->vars.get();
        const int i = v.Find(name);
        if (i >= 0) return &v[i];
    }
    return nullptr;
}
#else
#define CheckRemembered(remembered, fresh) ((void)0)
#endif

// The field a slot found in an own scope of a call names, checked in place
// for the running call (whose own scopes start at base): a bare name reads
// the nearest own scope holding it before anything below the base, and a
// scope holds a name at most once, so the field at the slot is the answer
// when it still has the name and no scope above it holds the name. The slot
// is then valid again for this epoch. nullptr when that does not hold.
static const Field* OwnScopeField(const Container& c, int base, const std::wstring& name, VarSlot& slot) {
    const int level = base + slot.own;
    if (base < 0 || level > c.depth) return nullptr;
    const FieldArray& vars = c.scopes[static_cast<size_t>(level)]->vars.get();
    if (slot.index < 0 || slot.index >= vars.Count() || !SameName(vars[slot.index].name, name)) return nullptr;
    for (int above = level + 1; above <= c.depth; ++above) {
        const FieldArray& v = c.scopes[static_cast<size_t>(above)]->vars.get();
        if (!v.Empty() && v.Find(name) >= 0) return nullptr;
    }
    slot.epoch = namesEpoch;
    slot.container = &c;
    slot.level = level;
    slot.globals = globals.Count();
    return &vars[slot.index];
}

// The field at the slot's level and index when it bears the name, the slot
// then remembered as checked now; nullptr otherwise.
[[gnu::always_inline]] static inline const Field* NamedFieldAtSlot(const Container& c, const std::wstring& name,
                                                                    VarSlot& slot) {
    const FieldArray& vars = c.scopes[static_cast<size_t>(slot.level)]->vars.get();
    if (slot.index < 0 || slot.index >= vars.Count() || !SameName(vars[slot.index].name, name)) return nullptr;
    slot.epoch = namesEpoch;
    slot.container = &c;
    slot.globals = globals.Count();
    return &vars[slot.index];
}

// The field a slot found for the running call's own name below its base
// names, checked in place: with no own scope holding the name, a body reads
// its own name at its definition level (the highest level below the base
// holding it), so the field at the slot is the answer when it is there, at
// that level, with the name. nullptr when that does not hold.
static const Field* CalleeField(const Container& c, int base, const std::wstring& name, VarSlot& slot) {
    if (callNames.empty() || callInfo.size() != callNames.size() || c.depth < base ||
        !SameName(name, callNames.back()))
        return nullptr;
    const size_t k = callNames.size() - 1;
    if (!CallInfoHolds(k, c)) return nullptr;
    for (int level = c.depth; level >= base; --level)
        if (Holds(c.scopes[static_cast<size_t>(level)]->vars.get(), name)) return nullptr;
    if (slot.level < 0 || slot.level >= base || DefinitionLevel(k, c) != slot.level) return nullptr;
    return NamedFieldAtSlot(c, name, slot);
}

// CalleeField where the running call's definition level is known already
// (a call entered with it, or found before): the same conditions, with
// nothing searched but the call's own scopes. nullptr where they do not all
// hold (CalleeField then decides).
[[gnu::always_inline]] static inline const Field* KnownCalleeField(const Container& c, const std::wstring& name,
                                                                    VarSlot& slot) {
    const size_t n = callNames.size();
    if (callInfo.size() != n) return nullptr;
    const CallInfo& info = callInfo[n - 1];
    const int base = callBaseDepths[n - 1];
    if (info.defLevel != slot.level || slot.level < 0 || slot.level >= base || info.container != &c ||
        base > c.depth || c.scopes[static_cast<size_t>(base)]->serial != info.baseSerial ||
        !SameName(name, callNames[n - 1]))
        return nullptr;
    for (int level = c.depth; level >= base; --level) {
        // (An untouched holder holds no variable.)
        const FieldArray* vars = c.scopes[static_cast<size_t>(level)]->vars.Peek();
        if (vars && Holds(*vars, name)) return nullptr;
    }
    return NamedFieldAtSlot(c, name, slot);
}

// A name the running call read below its base last time (slot.outer): the
// search for it starts at the call's definition level when no own scope
// holds the callee's name, and finds the field at the slot first when no
// own scope holds the name, nor a level between the slot's and the
// definition level. The definition level is known (callInfo) for a call
// entered with it. nullptr where that does not all hold.
[[gnu::noinline]] static const Field* KnownOuterField(const Container& c, const std::wstring& name, VarSlot& slot) {
    const size_t n = callNames.size();
    if (callInfo.size() != n) return nullptr;
    const CallInfo& info = callInfo[n - 1];
    const int base = callBaseDepths[n - 1];
    if (info.container != &c || info.defLevel < 0 || slot.level < 0 || slot.level > info.defLevel ||
        info.defLevel >= base || base > c.depth || c.scopes[static_cast<size_t>(base)]->serial != info.baseSerial)
        return nullptr;
    const std::wstring& callee = callNames[n - 1];
    for (int level = c.depth; level >= base; --level) {
        const FieldArray* vars = c.scopes[static_cast<size_t>(level)]->vars.Peek();
        if (vars && (Holds(*vars, name) || Holds(*vars, callee))) return nullptr;
    }
    for (int level = info.defLevel; level > slot.level; --level)
        if (Holds(c.scopes[static_cast<size_t>(level)]->vars.get(), name)) return nullptr;
    const Field* f = NamedFieldAtSlot(c, name, slot);
    if (f) CheckRemembered(f, FindVariable(name));
    return f;
}

// The slot's answer checked in place for a running call, or found afresh
// (and remembered): the part of FindVariableCached off its usual path, kept
// apart so that the remembered answer's check stays small.
[[gnu::noinline]] static const Field* FindVariableAgain(const Container& c, const std::wstring& name,
                                                        VarSlot& slot) {
    const int base = callBaseDepths.empty() ? 0 : callBaseDepths.back();
    if (slot.own >= 0) {
        if (const Field* f = OwnScopeField(c, base, name, slot)) {
            CheckRemembered(f, FindVariable(name));
            return f;
        }
    }
    if (slot.callee) {
        if (const Field* f = CalleeField(c, base, name, slot)) {
            CheckRemembered(f, FindVariable(name));
            return f;
        }
    }
    if (slot.outer) {
        if (const Field* f = KnownOuterField(c, name, slot)) return f;
    }
    slot.epoch = 0;
    slot.own = -1;
    slot.callee = false;
    slot.outer = false;
    if (NameHasQualifier(name)) return nullptr;
    int index, level = 0;
    const Field* f = FindLocal(name, index, &level);
    if (!f) {
        index = globals.Find(name);
        level = index >= 0 ? -1 : -2;
        f = index >= 0 ? &globals[index] : nullptr;
    }
    slot.epoch = namesEpoch;
    slot.container = &c;
    slot.level = level;
    slot.index = index;
    slot.globals = globals.Count();
    if (level >= base) slot.own = level - base;
    else if (level >= 0 && !callNames.empty() && SameName(name, callNames.back())) slot.callee = true;
    else if (level >= 0 && !callNames.empty()) slot.outer = true;
    return f;
}

// A slot found in an own scope of a call, after the epoch moved: the check
// of OwnScopeField without the rest of FindVariableAgain (a recursion reads
// each name once per call, after other calls changed the epoch). Out of line,
// so that the check of a slot still valid stays small.
[[gnu::noinline]] static const Field* OwnSlotField(const Container& c, const std::wstring& name, VarSlot& slot) {
    const int level = callBaseDepths.back() + slot.own;
    if (level <= c.depth) {
        const FieldArray& vars = c.scopes[static_cast<size_t>(level)]->vars.get();
        if (slot.index < vars.Count() && SameName(vars[slot.index].name, name)) {
            int above = level + 1;
            while (above <= c.depth && !Holds(c.scopes[static_cast<size_t>(above)]->vars.get(), name)) ++above;
            if (above > c.depth) {
                slot.epoch = namesEpoch;
                slot.container = &c;
                slot.level = level;
                CheckRemembered(&vars[slot.index], FindVariable(name));
                return &vars[slot.index];
            }
        }
    }
    return FindVariableAgain(c, name, slot);
}

[[gnu::noinline]] const Field* FindOwnBelowBlocks(const Container& c, const std::wstring& name, VarSlot& slot) {
    const int level = callBaseDepths.back() + slot.own;
    int above = level + 1;
    while (above <= c.depth && c.scopes[static_cast<size_t>(above)]->vars->Empty()) ++above;
    if (level <= c.depth && above > c.depth) {
        const FieldArray& vars = c.scopes[static_cast<size_t>(level)]->vars.get();
        if (slot.index < vars.Count() && SameName(vars[slot.index].name, name)) {
            slot.epoch = namesEpoch;
            slot.container = &c;
            slot.level = level;
            CheckRemembered(&vars[slot.index], FindVariable(name));
            return &vars[slot.index];
        }
    }
    return FindVariableRemembered(name, slot);
}

const Field* FindVariableRemembered(const std::wstring& name, VarSlot& slot) {
    if (currentGroup >= 0 || !HasContainer()) return FindVariable(name);
    const Container& c = *containers[static_cast<size_t>(currentContainer)];
    if (slot.epoch == namesEpoch && slot.container == &c) {
        if (slot.level == -2 && globals.Count() == slot.globals) {
            CheckRemembered(nullptr, FindVariable(name));
            return nullptr;
        }
        const FieldArray* vars = nullptr;
        if (slot.level == -1) vars = &globals;
        else if (slot.level >= 0 && slot.level <= c.depth) vars = &c.scopes[static_cast<size_t>(slot.level)]->vars.get();
        if (vars && slot.index < vars->Count() && SameName((*vars)[slot.index].name, name)) {
            CheckRemembered(&(*vars)[slot.index], FindVariable(name));
            return &(*vars)[slot.index];
        }
    } else if (!callBaseDepths.empty()) {
        if (slot.own >= 0) return OwnSlotField(c, name, slot);
        // A function calling itself reads its own name on every call.
        if (slot.callee) {
            const Field* f = KnownCalleeField(c, name, slot);
            if (!f) f = CalleeField(c, callBaseDepths.back(), name, slot);
            if (f) {
                CheckRemembered(f, FindVariable(name));
                return f;
            }
        }
    }
    return FindVariableAgain(c, name, slot);
}

const Field* FindCalleeCached(const std::wstring& name, VarSlot& slot) {
    if (slot.callee && currentGroup < 0 && HasContainer() && !callBaseDepths.empty()) {
        const Container& c = *containers[static_cast<size_t>(currentContainer)];
        if (const Field* f = KnownCalleeField(c, name, slot)) {
            CheckRemembered(f, FindVariable(name));
            return f;
        }
    }
    return FindVariableCached(name, slot);
}

Token ReadVariable(const std::wstring& name) {
    if (!NameHasQualifier(name)) {
        const Field* f = FindBare(name);
        if (!f) return Token();
        return ResolveValue(*f);
    }
    return ResolveValue(GetVariable(name));
}

Field GetVariable(const std::wstring& name) {
    GroupGuard guard;
    std::wstring qualifier;
    std::wstring bare = ResolveQualifiedName(name, qualifier);
    Field result;
    if (LookupLocal(bare, result) < 0 && LookupGlobal(bare, result) < 0) {
        return Field(bare, Token());
    }
    if (!IsVisible(result.value, qualifier)) {
        result.value = Token();
        result.source.clear();
    }
    return result;
}

// movable: the caller's own copy of the value text, taken instead of copied.
static void StoreInScope(Scope& s, int index, const Field& field, int row,
                         std::wstring* movable = nullptr) {
    const Field& stored = s.vars.get()[index];
    if (stored.value.kind == Kind::FILE) {
        WriteTextFile(stored.value.text, field.value.text, false);
        return;
    }
    if (field.value.kind == Kind::TABLE)
        Tables::MoveTableTree(s.tables.mut(), TextToInt(field.value.text));
    // The stored field keeps its row, aux and source; only kind and text
    // change (and a FUNCTION value's script identity, which lives in aux).
    NoteVarWrite(s, index);
    Field& target = s.vars.mut().At(index);
    target.value.kind = field.value.kind;
    if (field.value.kind == Kind::FUNCTION) target.value.aux = field.value.aux;
    if (movable) target.value.text.swap(*movable);
    else target.value.text = field.value.text;
    if (TraceOn(3))
        Trace(3, 1, L"FieldArray::SetTraced() " + target.name + L" = " + target.value.text + L" [" +
                        KindName(target.value.kind) + L"] row " + IntText(row));
}

// movable: as for StoreInScope.
static void Assign(const Field& field, int row, std::wstring* movable) {
    if (!NameHasQualifier(field.name)) {
        // Bare name: the nearest variable of that name, then the global.
        for (int level = CurrentDepth(); level >= 0; --level) {
            Scope& s = ScopeAt(level);
            int i = s.vars.get().Find(field.name);
            if (i >= 0) {
                StoreInScope(s, i, field, row, movable);
                return;
            }
        }
    }
    GroupGuard guard;
    std::wstring qualifier;
    std::wstring bare = ResolveQualifiedName(field.name, qualifier);
    for (int level = CurrentDepth(); level >= 0; --level) {
        Scope& s = ScopeAt(level);
        int i = s.vars.get().Find(bare);
        if (i < 0) continue;
        if (!IsVisible(s.vars.get()[i].value, qualifier)) continue;
        StoreInScope(s, i, field, row);
        return;
    }
    int g = globals.Find(bare);
    if (g >= 0 && IsVisible(globals[g].value, qualifier)) {
        const Field& stored = globals[g];
        if (stored.value.kind == Kind::TEXTBOX) {
            if (WindowBridge* w = Window()) w->SetTextBoxValue(stored.value.text, field.value.text);
            return;
        }
        if (field.value.kind == Kind::TABLE)
            Tables::MoveTableTree(globalTables, TextToInt(field.value.text));
        globals.SetTraced(Field(bare, field.value, field.source), row);
        return;
    }
    SyntaxErrorAtCurrent(29);
}

void AssignVariable(const Field& field, int row) { Assign(field, row, nullptr); }

void AssignVariableCached(Field&& field, int row, VarSlot& slot) {
    if (currentGroup < 0 && HasContainer()) {
        Container& c = *containers[static_cast<size_t>(currentContainer)];
        if (slot.epoch == namesEpoch && slot.container == &c && slot.level >= 0 && slot.level <= c.depth) {
            Scope& s = *c.scopes[static_cast<size_t>(slot.level)];
            if (slot.index < s.vars->Count() && SameName(s.vars.get()[slot.index].name, field.name)) {
                CheckRemembered(&s.vars.get()[slot.index], NearestInContainer(c, field.name));
                StoreInScope(s, slot.index, field, row, &field.value.text);
                return;
            }
        }
        const int base = callBaseDepths.empty() ? 0 : callBaseDepths.back();
        if (slot.own >= 0 && OwnScopeField(c, base, field.name, slot)) {
            // Assign takes the nearest scope holding the name, as a read does.
            StoreInScope(*c.scopes[static_cast<size_t>(slot.level)], slot.index, field, row, &field.value.text);
            return;
        }
        slot.epoch = 0;
        slot.own = -1;
        if (!NameHasQualifier(field.name)) {
            // The nearest variable of that name, as Assign finds it.
            for (int level = c.depth; level >= 0; --level) {
                Scope& s = *c.scopes[static_cast<size_t>(level)];
                const int i = s.vars.get().Find(field.name);
                if (i >= 0) {
                    slot.epoch = namesEpoch;
                    slot.container = &c;
                    slot.level = level;
                    slot.index = i;
                    if (level >= base) slot.own = level - base;
                    StoreInScope(s, i, field, row, &field.value.text);
                    return;
                }
            }
        }
    }
    Assign(field, row, &field.value.text);
}

// The scope of NAME's variable from the two remembered answers
// AssignVariableCached takes without a search (slot.index its field), or
// nullptr where neither holds.
static Scope* RememberedScope(const std::wstring& name, VarSlot& slot) {
    Container* running = RunningContainer();
    if (!running) return nullptr;
    Container& c = *running;
    if (slot.epoch == namesEpoch && slot.container == &c && slot.level >= 0 && slot.level <= c.depth) {
        const FieldArray& vars = c.scopes[static_cast<size_t>(slot.level)]->vars.get();
        if (slot.index >= vars.Count() || !SameName(vars[slot.index].name, name)) return nullptr;
        CheckRemembered(&vars[slot.index], NearestInContainer(c, name));
    } else {
        const int base = callBaseDepths.empty() ? 0 : callBaseDepths.back();
        if (slot.own < 0 || !OwnScopeField(c, base, name, slot)) return nullptr;
    }
    return c.scopes[static_cast<size_t>(slot.level)].get();
}

bool StoreNumberCached(const std::wstring& name, long long number, int row, VarSlot& slot) {
    Scope* found = RememberedScope(name, slot);
    if (!found) return false;
    Scope& s = *found;
    // A file variable writes its file: StoreInScope does that.
    if (s.vars.get()[slot.index].value.kind == Kind::FILE) return false;
    // What StoreInScope stores for a NUMBER: kind and text, the rest kept.
    Field& target = s.vars.mut().At(slot.index);
    NoteVarOverwrite(s, slot.index, target.value);
    target.value.kind = Kind::NUMBER;
    IntTextInto(number, target.value.text);
    if (TraceOn(3))
        Trace(3, 1, L"FieldArray::SetTraced() " + target.name + L" = " + target.value.text + L" [" +
                        KindName(target.value.kind) + L"] row " + IntText(row));
    return true;
}

unsigned long long topLevelSaves = 0;

bool NumberPlaceCached(const std::wstring& name, VarSlot& slot, NumberPlace& place) {
    Scope* found = RememberedScope(name, slot);
    if (!found) return false;
    Scope& s = *found;
    const Field& f = s.vars.get()[slot.index];
    if (f.value.kind == Kind::FILE) return false;
    place.scope = &s;
    place.index = slot.index;
    place.field = &f;
    return true;
}

void FlushNumber(const NumberPlace& place, long long number, bool heldAtSave, long long saved, bool written) {
    Scope& s = *place.scope;
    if (heldAtSave && &s == lazy.scope && place.index < lazy.count) {
        // The live field as the save saw it; nothing written since the save.
        Field& target = s.vars.mut().At(place.index);
        target.value.kind = Kind::NUMBER;
        IntTextInto(saved, target.value.text);
#ifdef QUENLOFT_CHECK_REMEMBERED
        if (place.index < lazy.eager->Count()) {
            Token& v = lazy.eager.mut().At(place.index).value;
            v.kind = Kind::NUMBER;
            IntTextInto(saved, v.text);
        }
#endif
        if (!written) return;
    }
    Field& target = s.vars.mut().At(place.index);
    NoteVarOverwrite(s, place.index, target.value);
    target.value.kind = Kind::NUMBER;
    IntTextInto(number, target.value.text);
}

bool AppendInPlace(const std::wstring& name, const std::wstring& tail, VarSlot& slot, const Field* read) {
    if (currentGroup >= 0 || !HasContainer() || !read) return false;
    Container& c = *containers[static_cast<size_t>(currentContainer)];
    if (slot.epoch != namesEpoch || slot.container != &c || slot.level < 0 || slot.level > c.depth)
        return false;
    Scope& s = *c.scopes[static_cast<size_t>(slot.level)];
    if (slot.index >= s.vars->Count()) return false;
    const Field& stored = s.vars.get()[slot.index];
    if (&stored != read || stored.name != name || stored.value.kind != Kind::STRING) return false;
    CheckRemembered(&stored, NearestInContainer(c, name));
    NoteVarWrite(s, slot.index, true);
    Token& value = s.vars.mut().At(slot.index).value;
    value.text.append(tail);
    return true;
}

// The value's text moves into a local variable (long texts are not copied).
void AssignVariable(Field&& field, int row) { Assign(field, row, &field.value.text); }

int SetInScope(Scope& s, const Field& field, int row) {
    if (&s == lazy.scope) NoteVarWrite(s, s.vars->Find(field.name));
    return s.vars.mut().SetTraced(field, row);
}

int SetInScope(Scope& s, Field&& field, int row) {
    if (&s == lazy.scope) NoteVarWrite(s, s.vars->Find(field.name));
    return s.vars.mut().SetTraced(std::move(field), row);
}

void DeclareLocal(const Field& field, int row) {
    NoteNamesChanged();
    Scope& s = CurrentScope();
    if (field.value.kind == Kind::TABLE)
        Tables::MoveTableTree(s.tables.mut(), TextToInt(field.value.text));
    Field f = field;
    f.value.row = row;
    SetInScope(s, std::move(f), row);
}

void DeclareGlobal(const Field& field, int row) {
    NoteNamesChanged();
    if (field.value.kind == Kind::TABLE)
        Tables::MoveTableTree(globalTables, TextToInt(field.value.text));
    Field f = field;
    f.value.row = row;
    globals.SetTraced(f, row);
}

int KnownDefinitionLevel(const VarSlot& slot) {
    if (!RunningContainer()) return CallInfo::kUnknownLevel;
    const Container& c = *RunningContainer();
    if (slot.epoch != namesEpoch || slot.container != &c || slot.level < 0 || slot.level > c.depth)
        return CallInfo::kUnknownLevel;
    // Found in an own scope (or with no call running): the nearest scope
    // holding the name, so no scope above it does. Found as the running
    // call's own name: its definition level, with no own scope holding it.
    if (callBaseDepths.empty() || slot.level >= callBaseDepths.back() || slot.callee) return slot.level;
    return CallInfo::kUnknownLevel;
}

// The entries beside a call name just pushed: its base depth and what is
// known of its definition level.
[[gnu::always_inline]] static inline void PushCallInfo(int definitionLevel) {
    CallInfo info;
    info.defLevel = definitionLevel;
    int base = 0;
    if (currentGroup < 0) {
        // The running container (CurrentContainer reports a missing one).
        const Container& c = HasContainer() ? *containers[static_cast<size_t>(currentContainer)] : CurrentContainer();
        base = c.depth;
        info.container = &c;
        info.baseSerial = c.scopes[static_cast<size_t>(base)]->serial;
    }
    callBaseDepths.push_back(base);
    if (callInfo.size() != callNames.size() - 1) callInfo.resize(callNames.size() - 1);
    callInfo.push_back(info);
}

void PushCall(const std::wstring& name) {
    NoteNamesChanged();
    callNames.push_back(name);
    PushCallInfo(CallInfo::kUnknownLevel);
}

void PushCall(const std::wstring& name, int definitionLevel) {
    NoteNamesChanged();
    if (name.size() > TextStorage::kInline && !spareNames.empty()) {
        callNames.push_back(std::move(spareNames.back()));
        spareNames.pop_back();
        AssignText(callNames.back(), name);
    } else {
        callNames.push_back(name);
    }
    PushCallInfo(definitionLevel);
}

void PopCall() {
    NoteNamesChanged();
    if (!callNames.empty()) {
        std::wstring& gone = callNames.back();
        if (gone.capacity() > TextStorage::kInline && spareNames.size() < 8) spareNames.push_back(std::move(gone));
        callNames.pop_back();
    }
    if (!callBaseDepths.empty()) callBaseDepths.pop_back();
    if (callInfo.size() > callNames.size()) callInfo.resize(callNames.size());
}

int CallDepth() { return static_cast<int>(callNames.size()); }

std::wstring ResolveQualifiedName(const std::wstring& name, std::wstring& qualifier) {
    qualifier.clear();
    size_t at = name.find(L"::");
    if (at == std::wstring::npos) return name;
    size_t start = 0;
    for (;;) {
        size_t sep = name.find(L"::", start);
        if (sep == std::wstring::npos) return name.substr(start);
        std::wstring part = name.substr(start, sep - start);
        currentGroup = FindGroup(part);
        qualifier = part;
        start = sep + 2;
    }
}

int FindGroup(const std::wstring& name) {
    for (size_t i = 0; i < scriptScopes.size(); ++i)
        if (scriptScopes[i].scope.groups->HasGroup(name)) return static_cast<int>(i);
    // A group declared by the running script whose top level has not been
    // saved yet: save it now (a shared snapshot) so the group can be found.
    if (HasContainer()) {
        Container& c = CurrentContainer();
        if (!c.scopes.empty() && c.scopes[0]->groups->HasGroup(name)) {
            const int saved = currentGroup;
            currentGroup = -1;
            SaveScriptScope(c.componentIndex);
            currentGroup = saved;
            for (size_t i = 0; i < scriptScopes.size(); ++i)
                if (scriptScopes[i].scope.groups->HasGroup(name)) return static_cast<int>(i);
        }
    }
    SyntaxErrorAtCurrent(40);
}

std::vector<int> GroupRows(const std::wstring& name) {
    for (int level = CurrentDepth(); level >= 0; --level) {
        std::vector<int> rows = ScopeAt(level).groups->RowsOf(name);
        if (!rows.empty()) return rows;
    }
    return {};
}

bool IsVisible(const Token& value, const std::wstring& qualifier) {
    if (qualifier.empty()) return true;
    std::vector<int> rows = GroupRows(qualifier);
    return std::find(rows.begin(), rows.end(), value.row) != rows.end();
}

void SaveState() {
    Tables::ResolvePendingCopies();
    MaterializeLazy();
    saved.containers.clear();
    for (const auto& c : containers) saved.containers.push_back(*c);
    saved.scriptScopes = scriptScopes;
    saved.callNames = callNames;
    saved.callBaseDepths = callBaseDepths;
    saved.currentContainer = currentContainer;
    saved.currentGroup = currentGroup;
}

void RestoreState() {
    NoteNamesChanged();
    // The restored entries were saved whole; the live scopes are replaced.
    DropLazy();
    containers.clear();
    ++tablePlacesEpoch;
    for (const auto& c : saved.containers) containers.push_back(std::make_unique<Container>(c));
    scriptScopes = saved.scriptScopes;
    callNames = saved.callNames;
    callBaseDepths = saved.callBaseDepths;
    // The restored containers are new objects: no remembered level holds.
    callInfo.assign(callNames.size(), CallInfo());
    currentContainer = saved.currentContainer;
    currentGroup = saved.currentGroup;
}

bool HasSavedState() { return !saved.containers.empty(); }

void DiscardSavedState() { saved = SavedState(); }

FieldArray CollectVariables() {
    FieldArray out;
    auto walk = [&](const Container& c, int from) {
        for (int level = from; level >= 0; --level) {
            if (level >= static_cast<int>(c.scopes.size())) continue;
            for (const Field& f : c.scopes[static_cast<size_t>(level)]->vars->Items())
                out.Append(f);
        }
    };
    if (HasSavedState()) {
        int ci = saved.currentContainer;
        if (ci >= 0 && ci < static_cast<int>(saved.containers.size()))
            walk(saved.containers[static_cast<size_t>(ci)],
                 saved.containers[static_cast<size_t>(ci)].depth);
    } else if (HasContainer()) {
        walk(CurrentContainer(), CurrentDepth());
    }
    for (const Field& f : globals.Items()) out.Append(f);
    return out;
}

}  // namespace ContainerControl
