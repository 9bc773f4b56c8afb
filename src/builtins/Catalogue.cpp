// Help: the catalogue of the built-ins (the described rows of the built-in
// table), listed or one entry at a time.
#include "builtins/Catalogue.h"

#include "builtins/Builtins.h"
#include "builtins/Internals.h"
#include "frontend/Components.h"
#include "support/Errors.h"

// Names come out in table order. Rows without a description, such as "..", are passed over here
// and in HelpEntry.
void HelpList() {
    for (const BuiltinEntry* e = Internals::begin(); e != Internals::end(); ++e)
        if (e->description) WriteConsoleLine(e->name);
}

// The name must match exactly, capitals included. A row without a description counts as unknown
// and ends in error 12.
void HelpEntry(const std::wstring& name) {
    static const wchar_t* const labels[] = {L"１", L"２", L"３"};
    for (const BuiltinEntry* e = Internals::begin(); e != Internals::end(); ++e) {
        if (!e->description || e->name != name) continue;
        std::wstring text = L"【" + name + L"】\n";
        text += std::wstring(L"動作　：") + e->description + L"\n";
        if (!e->argumentTypes[0]) {
            text += L"引数０";
        } else {
            // Stops at the first null, so a row's kinds must be filled from the front; the bound
            // of 3 also matches the size of labels.
            for (size_t j = 0; j < 3 && e->argumentTypes[j]; ++j) {
                if (j > 0) text += L"、";
                text += std::wstring(L"引数") + labels[j] + L"：" + e->argumentTypes[j];
            }
        }
        text += L"\n";
        text += std::wstring(L"戻り値：") + e->returnType + L"\n";
        WriteConsoleLine(text);
        return;
    }
    SyntaxErrorAtCurrent(12);
}

namespace Builtins {
Token Help(const StackArray& a) {
    // Index 0 holds the built-in's own name, so a count of 1 means no argument. A nil argument
    // gets the list too.
    if (a.Count() > 1 && a[1].token.kind == Kind::STRING) {
        HelpEntry(a[1].token.text);
    } else {
        HelpList();
    }
    return Token();
}
}  // namespace Builtins
