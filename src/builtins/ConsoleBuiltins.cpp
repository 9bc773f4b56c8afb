// Built-ins that draw on the console: Textout, Location, TextoutClear, Layout
// and LayoutClear, and the TEXTBOX variables that a layout's boxes get.

#include "builtins/Builtins.h"
#include "console/ConsoleState.h"
#include "console/LayoutText.h"
#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "runtime/TableStore.h"
#include "runtime/TextFile.h"
#include "support/Errors.h"
#include "support/WindowBridge.h"

using namespace ContainerControl;

namespace {

// Without a window there is nothing to redraw, so the console state changes but no refresh is
// asked for.
void Refresh() {
    if (WindowBridge* w = Window()) w->RefreshConsole();
}

// Looks at the direct entries only; a box inside a nested table does not count. An unknown table
// id gives false.
bool HoldsTextBox(int tableId) {
    TableLoc loc = Tables::FindTable(tableId);
    if (!loc) return false;
    for (const Field& f : loc.Get().entries.Items())
        if (f.value.kind == Kind::TEXTBOX) return true;
    return false;
}

// Makes the variables of the boxes: the first box of a name is a TEXTBOX
// global; a second one turns the name into a table of the boxes' values.
void RegisterBoxes(const std::vector<LayoutBox>& boxes, int row) {
    for (const LayoutBox& box : boxes) {
        const Token value(Kind::TEXTBOX, box.windowName);
        // For three boxes named b, index 0 declares b as a TEXTBOX global, index 1 replaces it
        // with a table holding keys "0" and "1", and index 2 adds key "2" to that table.
        if (box.index == 0) {
            DeclareGlobal(Field(box.name, value), row);
            continue;
        }
        FieldArray& globals = Globals();
        const int g = globals.Find(box.name);
        // Index 1 starts a fresh table even if the name already holds one. The test g < 0 must
        // come before globals[g], which would otherwise be read at a negative index.
        if (box.index == 1 || g < 0 || globals[g].value.kind != Kind::TABLE) {
            const int id = Tables::NewTableId();
            Tables::CreateTableIn(GlobalTables(), id);
            // The first box was declared as a plain global, so its value is rebuilt here under key
            // "0".
            Tables::SetEntry(id, Field(L"0", Token(Kind::TEXTBOX, box.name + L"[0]")));
            Tables::SetEntry(id, Field(IntText(box.index), value));
            Token table(Kind::TABLE, IntText(id));
            table.row = row;
            if (g >= 0) globals.At(g).value = table;
            else globals.Append(Field(box.name, table));
        } else {
            Tables::SetEntry(TextToInt(globals[g].value.text), Field(IntText(box.index), value));
        }
    }
}

}  // namespace

void RemoveTextBoxVariables() {
    FieldArray& globals = Globals();
    // Runs from the end so that a removal does not shift the variables still to be visited.
    for (int i = globals.Count() - 1; i >= 0; --i) {
        const Token& v = globals[i].value;
        if (v.kind == Kind::TEXTBOX) {
            globals.RemoveAt(i);
        } else if (v.kind == Kind::TABLE && HoldsTextBox(TextToInt(v.text))) {
            // v refers to the element that the next line removes, so the table index has to be
            // found first.
            const int index = GlobalTables().IndexOf(TextToInt(v.text));
            globals.RemoveAt(i);
            if (index >= 0) GlobalTables().RemoveAt(index);
        }
    }
}

namespace Builtins {

Token Textout(const StackArray& a) {
    Console::Textout(a[1].token.text);
    Refresh();
    return Token();
}

Token Location(const StackArray& a) {
    Console::Location(TextToInt(a[1].token.text), TextToInt(a[2].token.text));
    return Token();
}

Token TextoutClear() {
    Console::ClearTextout();
    Refresh();
    return Token();
}

Token Layout(const StackArray& a) {
    const Token& path = a[1].token;
    // Throws when the file is missing, before the present boxes and variables are touched.
    RequireFile(path);
    const std::wstring text = ReadTextFile(path.text);
    RemoveTextBoxVariables();
    WindowBridge* w = Window();
    if (w) w->RemoveTextBoxes();
    LayoutResult result = LayoutText::Process(text);
    if (result.errorCode != 0) SyntaxErrorAtCurrent(result.errorCode);
    RegisterBoxes(result.boxes, path.row);
    // Only the widgets depend on a window; the variables and the layout text are set without one
    // too.
    if (w)
        for (const LayoutBox& b : result.boxes) w->CreateTextBox(b.windowName, b.x, b.y, b.width, b.height, b.multiLine);
    Console::SetLayoutText(result.text);
    Refresh();
    return Token();
}

Token LayoutClear() {
    if (WindowBridge* w = Window()) w->RemoveTextBoxes();
    Console::SetLayoutText(std::wstring());
    Refresh();
    RemoveTextBoxVariables();
    return Token();
}

}  // namespace Builtins
