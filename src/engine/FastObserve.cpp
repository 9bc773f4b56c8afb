// The observer's hooks as the fast paths call them: the reads of an
// expression taken whole, reported record by record as the frames report
// them while reading it token by token.
#include "engine/FastObserve.h"

#include <cstdint>
#include <vector>

#include "engine/Observer.h"
#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "runtime/Field.h"
#include "runtime/TableStore.h"
#include "support/Token.h"

using namespace ContainerControl;

namespace {

// Where the name at each record was found last by these reports.
PerRecord<VarSlot> slots;
// Whether the line from each record on stands on one row (0: not told yet).
PerRecord<uint8_t> lineRows;

const Token noValue;

const std::vector<Token>& Records() { return Components::CurrentComponent().records.Items(); }

// The variable the name at record pos reads (nullptr: undefined).
const Field* VariableAt(const std::vector<Token>& records, int pos) {
    return FindVariableCached(records[static_cast<size_t>(pos)].text, slots.At(static_cast<size_t>(pos)));
}

// The table read whose name is record pos (followed by "[" or "."), up to
// record to: each key given by a name reported as that name's read, then
// the read as NAME.KEY... with the entry's value (what the read frame's
// application reports). Returns the index of the record after the read.
int TableRead(const std::vector<Token>& records, int pos, int to) {
    const Token& base = records[static_cast<size_t>(pos)];
    std::wstring name = base.text;
    const Field* f = VariableAt(records, pos);
    bool found = f && f->value.kind == Kind::TABLE;
    int id = found ? TextToInt(f->value.text) : -1;
    Token value;
    int i = pos + 1;
    while (i + 1 < to) {
        const Token& w = records[static_cast<size_t>(i)];
        const Token* keyText;
        Token keyValue;
        if (IsKeyword(w, L"[")) {
            const Token& key = records[static_cast<size_t>(i + 1)];
            if (key.kind == Kind::TOKEN) {
                const Field* k = VariableAt(records, i + 1);
                keyValue = k ? k->value : noValue;
                Observe::OnRead(key.text, keyValue);
                keyText = &keyValue;
            } else {
                keyText = &key;
            }
            i += 3;
        } else if (IsKeyword(w, L".")) {
            keyText = &records[static_cast<size_t>(i + 1)];
            i += 2;
        } else {
            break;
        }
        name += L'.';
        name += keyText->text;
        if (!found) continue;
        TableLoc loc = Tables::FindTable(id);
        if (!loc) {
            found = false;
            continue;
        }
        const EntryArray& entries = loc.Get().entries;
        const int at = entries.Find(keyText->text);
        const bool more = i < to && (IsKeyword(records[static_cast<size_t>(i)], L"[") || IsKeyword(records[static_cast<size_t>(i)], L"."));
        if (more) {
            // Entering a key: a table there (the fast path read it so).
            if (at < 0 || entries.KindAt(at) != Kind::TABLE) {
                found = false;
                continue;
            }
            int32_t child;
            if (entries.IntegerValueAt(at, child)) id = child;
            else id = TextToInt(entries.ValueAt(at).text);
        } else {
            value = at < 0 ? Token() : entries.ValueAt(at);
        }
    }
    if (found) Observe::OnRead(name, value);
    return i;
}

}  // namespace

namespace Engine {

bool RecordsOnOneRow(int from, int to) {
    if (!Components::HasCurrent()) return false;
    const std::vector<Token>& records = Records();
    if (from < 0 || to < from || to >= static_cast<int>(records.size())) return false;
    const int row = records[static_cast<size_t>(from)].row;
    for (int k = from + 1; k <= to; ++k)
        if (records[static_cast<size_t>(k)].row != row) return false;
    return true;
}

bool LineOnOneRow(int from) {
    if (!Components::HasCurrent()) return false;
    const std::vector<Token>& records = Records();
    const int n = static_cast<int>(records.size());
    if (from < 0 || from >= n) return false;
    // Told once per record: 1 on one row, 2 not.
    uint8_t& known = lineRows.At(static_cast<size_t>(from));
    if (known == 0) {
        known = 2;
        const int row = records[static_cast<size_t>(from)].row;
        for (int k = from; k < n; ++k) {
            const Token& t = records[static_cast<size_t>(k)];
            if (t.row != row) break;
            if (t.kind == Kind::EOL) {
                known = 1;
                break;
            }
        }
    }
    return known == 1;
}

void ObserveReads(int from, int to) {
    const std::vector<Token>& records = Records();
    const int n = static_cast<int>(records.size());
    if (to > n) to = n;
    for (int k = from; k < to; ++k) {
        const Token& t = records[static_cast<size_t>(k)];
        if (t.kind != Kind::TOKEN) continue;
        if (k + 1 < n) {
            const Token& next = records[static_cast<size_t>(k + 1)];
            if (IsKeyword(next, L"[") || IsKeyword(next, L".")) {
                k = TableRead(records, k, to) - 1;
                continue;
            }
        }
        const Field* f = VariableAt(records, k);
        Observe::OnRead(t.text, f ? f->value : noValue);
    }
}

void ObserveKeyReads(int from, int to) {
    const std::vector<Token>& records = Records();
    const int n = static_cast<int>(records.size());
    if (to > n) to = n;
    for (int k = from; k + 1 < to; ++k) {
        if (!IsKeyword(records[static_cast<size_t>(k)], L"[")) continue;
        const Token& key = records[static_cast<size_t>(k + 1)];
        if (key.kind != Kind::TOKEN) continue;
        const Field* f = VariableAt(records, k + 1);
        Observe::OnRead(key.text, f ? f->value : noValue);
    }
}

void ObserveWrite(const std::wstring& name, const Token& value) { Observe::OnWrite(name, value); }

void ObserveNumberWrite(const std::wstring& name, long long number) {
    static Token value(Kind::NUMBER, std::wstring());
    IntTextInto(number, value.text);
    Observe::OnWrite(name, value);
}

}  // namespace Engine
