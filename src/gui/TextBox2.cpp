/*
 * Builds the history box and hands the focus to the input window when Down has no line left to
 * move to; other keys keep their normal editing effect.
 */
#include "gui/TextBox2.h"

#include "gui/Look.h"

TextBox2::TextBox2(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTE_MULTILINE) {
    SetFont(QuenloftFont(9));
    SetBackgroundColour(QuenloftBackground());
    SetForegroundColour(QuenloftText());
    Bind(wxEVT_KEY_DOWN, &TextBox2::OnKeyDown, this);
}

void TextBox2::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_DOWN && input_) {
        long from = 0, to = 0, column = 0, caretLine = 0, lastLine = 0;
        GetSelection(&from, &to);
        // With a selection, its start decides the line, not its end.
        PositionToXY(from, &column, &caretLine);
        PositionToXY(GetLastPosition(), &column, &lastLine);
        if (caretLine == lastLine) {
            input_->SetFocus();
            return;
        }
    }
    event.Skip();
}
