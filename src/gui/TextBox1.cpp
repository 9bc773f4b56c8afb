/*
 * Builds the one-line prompt and filters its keys before the text control sees them: Up is
 * consumed once a history window is set, while Escape raises the stop flag and is still passed on.
 */
#include "gui/TextBox1.h"

#include "gui/Look.h"
#include "support/Globals.h"

TextBox1::TextBox1(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTE_PROCESS_ENTER) {
    SetFont(QuenloftFont(9));
    SetBackgroundColour(QuenloftBackground());
    SetForegroundColour(QuenloftText());
    Bind(wxEVT_KEY_DOWN, &TextBox1::OnKeyDown, this);
}

void TextBox1::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_UP && history_) {
        history_->SetFocus();
        return;
    }
    if (event.GetKeyCode() == WXK_ESCAPE) stopRequested = true;
    event.Skip();
}
