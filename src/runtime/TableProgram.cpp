/*
 * Walks a stack program from a base table through its key steps, and ends at the first assignment,
 * read or append. The identifier of the table reached is carried from entry to entry, and the
 * final operation hands it to Tables, which looks the table up afresh. Entries after that
 * operation are not looked at. Both entry points share one loop; the taking one also passes its
 * own entries as writable.
 */
#include "runtime/TableProgram.h"

#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "runtime/TableStore.h"
#include "support/Errors.h"
#include "support/Trace.h"

// movable: the same entries, whose assigned name and value may be moved out
// (the caller deletes the entries the result says were consumed).
static TableProgramResult Run(const StackEntry* program, int n, StackEntry* movable) {
    TableProgramResult r;
    // The dotted path is only written to the trace.
    const bool tracing = TraceOn(3);
    if (n == 0) return r;
    int current = -1;
    std::wstring path;
    for (int i = 0; i < n; ++i) {
        const StackEntry& e = program[static_cast<size_t>(i)];
        switch (e.kind) {
            // The base entry names a variable, whose value's text is the table's identifier;
            // STK_TABLE_NEW_READY carries the identifier itself.
            case STK_TABLE_REF_READY: {
                Field f = ContainerControl::GetVariable(e.token.text);
                if (f.value.kind != Kind::TABLE) SyntaxErrorAtCurrent(11);
                current = TextToInt(f.value.text);
                if (tracing) path = e.token.text + L".";
                r.code = 1;
                break;
            }
            case STK_TABLE_NEW_READY:
                if (e.token.kind != Kind::TABLE) Assert(48);
                current = TextToInt(e.token.text);
                if (tracing) path = e.token.text + L".";
                r.code = 1;
                break;
            case STK_TABLE_NEW_KEY:
            // Both kinds enter the table under an existing key; when the key is missing, only
            // STK_TABLE_NEW_KEY puts a new empty table there.
            case STK_TABLE_KEY: {
                TableLoc loc = Tables::FindTable(current);
                if (!loc) Assert(25);
                const Table& t = loc.Get();
                int k = t.entries.Find(e.token.text);
                if (k >= 0) {
                    const Token v = t.entries.ValueAt(k);
                    // Entering a key needs a table there.
                    if (v.kind != Kind::TABLE) SyntaxErrorAtCurrent(11);
                    current = TextToInt(v.text);
                } else {
                    if (e.kind == STK_TABLE_KEY) SyntaxErrorAtCurrent(18);
                    // These are the steps of TableLoc::Mut taken one by one: pending copies that
                    // may still read this level are filled in before anything changes, and the
                    // write is noted before the parent is touched. The new table goes into the
                    // parent's own array in between, so the parent's index is looked up again.
                    Tables::BeforeWriteAt(loc.level);
                    int id = Tables::NewTableId();
                    TableArray& arr = loc.ArrayMut();
                    Tables::CreateTableIn(arr, id);
                    int parent = arr.IndexOf(current);
                    if (parent < 0) Assert(57);
                    if (loc.cow) ContainerControl::NoteTableWrite(*loc.cow, parent);
                    Table& pt = arr.Mut(parent);
                    pt.SetWhole(Field(e.token.text, Token(Kind::TABLE, IntText(id), e.token.row)));
                    pt.NoteKeyAdded(e.token.text);
                    if (TraceOn(3)) Trace(3, 1, L"SetEntry " + path + e.token.text + L" = {}");
                    current = id;
                }
                if (tracing) path += e.token.text + L".";
                r.code = 1;
                break;
            }
            case STK_ASSIGN: {
                Field field;
                if (movable) {
                    // Here e is the same entry as movable[i], so its text must not be read after
                    // this.
                    field.name = std::move(movable[i].token.text);
                    if (i + 1 < n) field.value = std::move(movable[i + 1].token);
                } else {
                    field.name = e.token.text;
                    if (i + 1 < n) field.value = program[static_cast<size_t>(i + 1)].token;
                }
                // Must run before SetEntry, which takes the field away: a table value is moved,
                // with the tables it names, to where the holder lives.
                Tables::KeepWithHolder(current, field.value);
                Tables::SetEntry(current, std::move(field), path);
                r.code = 2;
                r.consumedFrom = i;
                // For base, key, assign, value this gives consumedFrom 2 and consumedCount 2;
                // without a value entry the count is 1 and an empty Token is stored.
                r.consumedCount = i + 1 < n ? 2 : 1;
                return r;
            }
            case STK_TABLE_READ:
                // A missing key gives an empty Token, still with code 3.
                r.value = Tables::GetEntry(current, e.token.text);
                r.code = 3;
                r.consumedFrom = i;
                r.consumedCount = 1;
                return r;
            case STK_VALUE:
                Tables::KeepWithHolder(current, e.token);
                // The new key is MaxKey plus one: after 7 comes 8.
                Tables::AppendEntry(current, e.token);
                r.code = 4;
                r.consumedFrom = i;
                r.consumedCount = 1;
                return r;
            default:
                Assert(29);
        }
    }
    return r;
}

TableProgramResult RunTableProgram(const std::vector<StackEntry>& program) {
    return Run(program.data(), static_cast<int>(program.size()), nullptr);
}

TableProgramResult RunTableProgramTaking(EntryList& program) {
    return Run(program.begin(), static_cast<int>(program.size()), program.begin());
}
