/*
 * Walks the records forward from the current position, with a nesting level that opening keywords
 * raise and "end" lowers, and leaves the position on the record that stops it. Running out of
 * records is syntax error 34 at the starting row.
 */
#include "frontend/BlockScan.h"

#include "frontend/Components.h"
#include "support/Errors.h"

static bool Opens(const std::wstring& w) {
    return Eq(w, L"if") || Eq(w, L"for") || Eq(w, L"while") || Eq(w, L"foreach") || Eq(w, L"function");
}

// Scans forward; branches = true also stops on "elseif"/"else" at level 0.
static int Scan(bool branches) {
    const Token start = CurrentRecord();
    int level = 0;
    for (;;) {
        // Advancing first leaves the starting record uncounted, so a scan begun on an "if" stops
        // at that block's own "end".
        Advance(1);
        if (AtEnd()) SyntaxError(34, start.row);
        const Token& t = Components::CurrentRecordRef();
        if (t.kind != Kind::STATEMENT) continue;
        if (Eq(t.text, L"end")) {
            if (level == 0) return 3;
            --level;
        } else if (branches && (Eq(t.text, L"else") || Eq(t.text, L"elseif"))) {
            if (level == 0) return Eq(t.text, L"elseif") ? 1 : 2;
        } else if (Opens(t.text)) {
            ++level;
        }
    }
}

void SkipToEnd() { Scan(false); }
int SkipToBranch() { return Scan(true); }
