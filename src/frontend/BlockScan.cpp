#include "frontend/BlockScan.h"

#include "app/Errors.h"
#include "frontend/Components.h"

static bool Opens(const std::wstring& w) {
    return w == L"if" || w == L"for" || w == L"while" || w == L"foreach" || w == L"function";
}

// Scans forward; branches = true also stops on "elseif"/"else" at level 0.
static int Scan(bool branches) {
    const Token start = CurrentRecord();
    int level = 0;
    for (;;) {
        Advance(1);
        if (AtEnd()) SyntaxError(34, start.row);
        const Token& t = Components::CurrentRecordRef();
        if (t.kind != Kind::STATEMENT) continue;
        if (t.text == L"end") {
            if (level == 0) return 3;
            --level;
        } else if (branches && (t.text == L"else" || t.text == L"elseif")) {
            if (level == 0) return t.text == L"elseif" ? 1 : 2;
        } else if (Opens(t.text)) {
            ++level;
        }
    }
}

void SkipToEnd() { Scan(false); }
int SkipToBranch() { return Scan(true); }
